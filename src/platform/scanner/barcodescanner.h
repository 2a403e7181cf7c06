#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// What one camera scan gave.
struct ScanResult
{
    enum class Kind {
        Text,            // a barcode was read: `text`
        Nothing,         // the platform answered without a text
        Cancelled,       // the user pressed the cancel button
        PlatformFailure, // no camera, or the camera failed
        OtherFailure,    // anything else (a scan already open, ...): `error`
    };

    Kind kind = Kind::Nothing;
    QString text;
    QString error;

    static ScanResult ofText(const QString &text) { return {Kind::Text, text, {}}; }
    static ScanResult of(Kind kind, const QString &error = {}) { return {kind, {}, error}; }
};

// How the scan window looks and reads.
struct ScanOptions
{
    QString cancelText = QStringLiteral("Annuler");
    QColor lineColour = QColor(0x00, 0x3f, 0xa2);
    bool showFlash = true;
    // Barcodes only: QR codes and other matrix codes are not read.
    bool barcodesOnly = true;
};

// The camera barcode scanner: one scan at a time, ended by the first
// barcode read, the cancel button or a failure. In the program it is a
// window over the camera (Qt Multimedia) whose frames go through
// BarcodeDecoder; a test installs a handler that answers instead, so no
// test needs a camera.
//
//     BarcodeScanner::scan(this, this, [this](const ScanResult &r) { ... });
class BarcodeScanner
{
public:
    using Done = std::function<void(const ScanResult &)>;
    // What a test answers for one scan; it sees the options asked for.
    using Handler = std::function<ScanResult(const ScanOptions &)>;

    BarcodeScanner() = delete;

    // Starts one scan; `done` runs once with its result on a later turn of
    // the event loop, unless `context` is gone by then.
    static void scan(QWidget *parent, QObject *context, Done done, const ScanOptions &options = {});

    // Whether the machine has a camera the scanner could use.
    static bool hasCamera();

    static void setHandler(Handler handler);
    static void resetHandler();
};
