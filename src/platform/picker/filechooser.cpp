/*
 * Opens the platform file dialog for one existing png, jpg or jpeg file, or takes a test handler's
 * answer when one is installed. Either way the path goes through finish(), which drops the answer
 * when the context object is gone or no callback was given. It then goes through fileAt(), which
 * turns a path with another suffix, or one that is not a readable file, into nullopt. The handler
 * stays in a function-local static until resetHandler().
 */
#include "platform/picker/filechooser.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {
FileChooser::Handler &testHandler()
{
    static FileChooser::Handler handler;
    return handler;
}

bool isPicture(const QString &path)
{
    // Case does not matter: "Shot.JPG" passes, while "shot.gif" and a name with no suffix do not.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"png" || suffix == u"jpg" || suffix == u"jpeg";
}

std::optional<PickedFile> fileAt(const std::optional<QString> &path)
{
    if (!path || path->isEmpty() || !isPicture(*path)) {
        return std::nullopt;
    }
    const QFileInfo info(*path);
    if (!info.isFile() || !info.isReadable()) {
        return std::nullopt;
    }
    return PickedFile{info.absoluteFilePath(), info.size()};
}
} // namespace

QByteArray PickedFile::readAll() const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

QString FileChooser::imageFilter()
{
    return QStringLiteral("Images (*.png *.jpg *.jpeg)");
}

void FileChooser::pickImage(QWidget *parent, QObject *context, Done done)
{
    QPointer<QObject> guard(context);
    auto finish = [guard, hasContext = context != nullptr, done = std::move(done)](const std::optional<QString> &path) {
        if ((hasContext && !guard) || !done) {
            return;
        }
        done(fileAt(path));
    };

    if (const Handler &handler = testHandler()) {
        // Answered on the next turn, as the real dialog would be.
        const std::optional<QString> path = handler();
        QTimer::singleShot(0, context ? context : qApp, [finish, path] { finish(path); });
        return;
    }

    auto *dialog = new QFileDialog(parent, QStringLiteral("Choisir une image"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(imageFilter());
    // Set on fileSelected so that the finished signal that follows does not answer a second time;
    // a dialog closed without a choice answers nullopt once.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [finish, answered](const QString &path) {
        *answered = true;
        finish(path);
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [finish, answered](int) {
        if (!*answered) {
            *answered = true;
            finish(std::nullopt);
        }
    });
    dialog->open();
}

void FileChooser::setHandler(Handler handler)
{
    testHandler() = std::move(handler);
}

void FileChooser::resetHandler()
{
    testHandler() = {};
}
