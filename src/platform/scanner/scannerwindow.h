#pragma once

#include "platform/scanner/barcodescanner.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>

class QCamera;
class QMediaCaptureSession;
class QPushButton;
class QVideoFrame;
class QVideoSink;

// The camera's view with a scan line, a flash toggle and a cancel button.
// Frames are decoded a few times a second; the first barcode read ends the
// scan. Finished with finished(result) exactly once, then closes.
class ScannerWindow : public QDialog
{
    Q_OBJECT

public:
    ScannerWindow(const ScanOptions &options, QWidget *parent = nullptr);
    ~ScannerWindow() override;

    // Starts the camera; false (and `error`) when there is none or it cannot start.
    bool start(QString *error);

signals:
    void scanned(const ScanResult &result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void reject() override;

private:
    void onFrame(const QVideoFrame &frame);
    void finish(const ScanResult &result);
    void toggleFlash();

    ScanOptions m_options;
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QVideoSink *m_sink = nullptr;
    QPushButton *m_flash = nullptr;
    QImage m_frame;
    QElapsedTimer m_sinceDecode;
    bool m_done = false;
};
