/*
 * Gets one photo from the gallery through FileChooser, from a CameraShot dialog, or from a test
 * handler when one is set. Every answer ends in finish(). It skips the callback when the context
 * has died or none was given. Otherwise it makes a PickedFile only when the path names an existing
 * readable file. Unlike the chooser's check, any suffix passes here.
 */
#include "platform/picker/photopicker.h"

#include "platform/picker/camerashot.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {
PhotoPicker::Handler &testHandler()
{
    static PhotoPicker::Handler handler;
    return handler;
}

std::optional<PickedFile> fileAt(const std::optional<QString> &path)
{
    if (!path || path->isEmpty()) {
        return std::nullopt;
    }
    const QFileInfo info(*path);
    if (!info.isFile() || !info.isReadable()) {
        return std::nullopt;
    }
    return PickedFile{info.absoluteFilePath(), info.size()};
}
} // namespace

void PhotoPicker::pickPhoto(QWidget *parent, PhotoSource source, QObject *context, Done done)
{
    QPointer<QObject> guard(context);
    auto finish = [guard, hasContext = context != nullptr, done = std::move(done)](const std::optional<QString> &path) {
        if ((hasContext && !guard) || !done) {
            return;
        }
        done(fileAt(path));
    };
    // Used where there is no dialog to wait for, so that done still runs on a later turn and not
    // inside pickPhoto().
    auto later = [context, finish](const std::optional<QString> &path) {
        QTimer::singleShot(0, context ? context : qApp, [finish, path] { finish(path); });
    };

    if (const Handler &handler = testHandler()) {
        later(handler(source));
        return;
    }
    if (source == PhotoSource::Gallery) {
        FileChooser::pickImage(parent, context, [finish](const std::optional<PickedFile> &file) {
            // The chooser has already checked the file; finish() checks it again by its path.
            finish(file ? std::optional<QString>(file->path) : std::nullopt);
        });
        return;
    }

    auto *shot = new CameraShot(parent);
    shot->setAttribute(Qt::WA_DeleteOnClose);
    QString error;
    if (!shot->start(&error)) {
        // Deleted at once because it was never shown; the failure answers like a cancel.
        delete shot;
        qDebug().noquote() << "camera not opened:" << error;
        later(std::nullopt);
        return;
    }
    QObject::connect(shot, &CameraShot::taken, shot, [finish](const QString &path) { finish(path); });
    QObject::connect(shot, &CameraShot::cancelled, shot, [finish] { finish(std::nullopt); });
    shot->open();
}

void PhotoPicker::setHandler(Handler handler)
{
    testHandler() = std::move(handler);
}

void PhotoPicker::resetHandler()
{
    testHandler() = {};
}
