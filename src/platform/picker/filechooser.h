#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// A picture file the user chose: where it is and how large it was when chosen.
struct PickedFile {
    QString path;
    qint64 size = 0;

    // The file's bytes as they are now; empty when it cannot be read.
    QByteArray readAll() const;
};

// The file chooser for one picture (png, jpg or jpeg). In the program it is
// the platform's file dialog, opened window-modal with open() so the event
// loop keeps running; a test installs a handler that answers with a path
// (or nothing, for a cancel) instead.
class FileChooser
{
public:
    // What a test answers: a file's path, or std::nullopt for a cancel.
    using Handler = std::function<std::optional<QString>()>;
    using Done = std::function<void(const std::optional<PickedFile> &)>;

    FileChooser() = delete;

    // Asks for one picture; `done` runs with the file, or std::nullopt when
    // the user cancelled or the path names no readable file. Nothing runs
    // when `context` is gone by then.
    static void pickImage(QWidget *parent, QObject *context, Done done);

    // The name filter of the dialog.
    static QString imageFilter();

    static void setHandler(Handler handler);
    static void resetHandler();
};
