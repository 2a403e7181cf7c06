/*
 * Runs one camera scan at a time: an installed test handler answers first, otherwise a
 * ScannerWindow is opened and its scanned signal forwarded. Every result, early refusals included,
 * goes through finish, which drops it when the caller's context object has been destroyed or no
 * callback was given.
 */
#include "platform/scanner/barcodescanner.h"

#include "platform/scanner/scannerwindow.h"

#include <QCameraDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {
BarcodeScanner::Handler &testHandler()
{
    static BarcodeScanner::Handler handler;
    return handler;
}

// The scan window on view, if any: one scan at a time.
QPointer<ScannerWindow> &openWindow()
{
    static QPointer<ScannerWindow> window;
    return window;
}
} // namespace

bool BarcodeScanner::hasCamera()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

void BarcodeScanner::scan(QWidget *parent, QObject *context, Done done, const ScanOptions &options)
{
    QPointer<QObject> guard(context);
    // hasContext tells a null context, which always delivers, apart from a context that existed
    // and is now gone, which the QPointer then reports as null.
    auto finish = [guard, hasContext = context != nullptr, done = std::move(done)](const ScanResult &result) {
        if ((hasContext && !guard) || !done) {
            return;
        }
        done(result);
    };
    // Every answer comes on a later turn, as the camera's would.
    auto later = [context, finish](const ScanResult &result) {
        // With no context, the timer is tied to the application object.
        QTimer::singleShot(0, context ? context : qApp, [finish, result] { finish(result); });
    };

    if (const Handler &handler = testHandler()) {
        later(handler(options));
        return;
    }
    // openWindow is a QPointer, so it reads null again once the window is destroyed, and the next
    // scan may open.
    if (openWindow()) {
        later(ScanResult::of(ScanResult::Kind::OtherFailure, QStringLiteral("a scan is already open")));
        return;
    }
    if (!hasCamera()) {
        later(ScanResult::of(ScanResult::Kind::PlatformFailure, QStringLiteral("no camera")));
        return;
    }

    auto *window = new ScannerWindow(options, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QString error;
    if (!window->start(&error)) {
        // start failed before the window was recorded or shown, so it is deleted here directly.
        delete window;
        later(ScanResult::of(ScanResult::Kind::PlatformFailure, error));
        return;
    }
    openWindow() = window;
    QObject::connect(window, &ScannerWindow::scanned, window, [finish](const ScanResult &result) { finish(result); });
    window->open();
}

void BarcodeScanner::setHandler(Handler handler)
{
    testHandler() = std::move(handler);
}

void BarcodeScanner::resetHandler()
{
    testHandler() = {};
}
