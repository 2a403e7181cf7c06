#pragma once

#include "platform/picker/filechooser.h"

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

// Where a photo comes from.
enum class PhotoSource { Gallery, Camera };

// The photo picker: a picture from the gallery (the file chooser) or a still
// from the camera (rear camera preferred), returned as a file, never resized
// or recompressed; nothing when the user cancels. A camera that is missing
// or fails is reported on the console and answers nothing, like a cancel.
// A test installs a handler that answers with a path instead.
//
//     PhotoPicker::pickPhoto(this, PhotoSource::Camera, this,
//                            [this](const std::optional<PickedFile> &photo) { ... });
class PhotoPicker
{
public:
    // What a test answers for a pick from `source`: a file's path, or
    // std::nullopt for a cancel.
    using Handler = std::function<std::optional<QString>(PhotoSource source)>;
    using Done = std::function<void(const std::optional<PickedFile> &)>;

    PhotoPicker() = delete;

    // `done` runs once, on a later turn of the event loop, unless `context`
    // is gone by then.
    static void pickPhoto(QWidget *parent, PhotoSource source, QObject *context, Done done);

    static void setHandler(Handler handler);
    static void resetHandler();
};
