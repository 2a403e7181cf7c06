/*
 * A modal dialog that feeds the chosen camera through a capture session into a video sink; each
 * frame is kept for painting and, at most once every 250 ms, decoded by BarcodeDecoder. start must
 * be called before the dialog is shown. A read barcode, the cancel button or a camera error each
 * go through finish, whose m_done flag makes scanned fire once, stops the camera and rejects the
 * dialog.
 */
#include "platform/scanner/scannerwindow.h"

#include "platform/scanner/barcodedecoder.h"

#include <QCamera>
#include <QCameraDevice>
#include <QHBoxLayout>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace {
// Decoding every frame would starve the interface thread.
constexpr qint64 kDecodeIntervalMs = 250;

// Prefers the first back-facing camera; otherwise the system default, which is a null device when
// there is none.
QCameraDevice rearCamera()
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    for (const QCameraDevice &camera : cameras) {
        if (camera.position() == QCameraDevice::BackFace) {
            return camera;
        }
    }
    return QMediaDevices::defaultVideoInput();
}
} // namespace

ScannerWindow::ScannerWindow(const ScanOptions &options, QWidget *parent)
    : QDialog(parent)
    , m_options(options)
{
    setObjectName(QStringLiteral("scannerDialog"));
    setWindowTitle(QStringLiteral("Scanner"));
    setModal(true);
    resize(640, 480);

    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    m_flash = new QPushButton(QStringLiteral("Flash"), this);
    m_flash->setObjectName(QStringLiteral("flashButton"));
    m_flash->setCheckable(true);
    m_flash->setVisible(options.showFlash);
    connect(m_flash, &QPushButton::clicked, this, &ScannerWindow::toggleFlash);
    auto *cancel = new QPushButton(options.cancelText, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // The cancel button goes through the overridden reject, so it ends the scan the same way the
    // Escape key does.
    connect(cancel, &QPushButton::clicked, this, &ScannerWindow::reject);
    row->addWidget(m_flash);
    row->addStretch(1);
    row->addWidget(cancel);
    column->addLayout(row);
}

ScannerWindow::~ScannerWindow()
{
    if (m_camera) {
        m_camera->stop();
    }
}

bool ScannerWindow::start(QString *error)
{
    const QCameraDevice device = rearCamera();
    if (device.isNull()) {
        *error = QStringLiteral("no camera");
        return false;
    }
    m_camera = new QCamera(device, this);
    m_session = new QMediaCaptureSession(this);
    m_sink = new QVideoSink(this);
    m_session->setCamera(m_camera);
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &ScannerWindow::onFrame);
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &text) {
        finish(ScanResult::of(ScanResult::Kind::PlatformFailure, text));
    });
    // The flash button is enabled only when the camera supports torch or flash; when showFlash is
    // set it stays visible but disabled otherwise.
    m_flash->setEnabled(m_camera->isTorchModeSupported(QCamera::TorchOn)
                        || m_camera->isFlashModeSupported(QCamera::FlashOn));
    m_camera->start();
    if (m_camera->error() != QCamera::NoError) {
        *error = m_camera->errorString();
        return false;
    }
    // The decode clock starts here, so the first decode comes at least 250 ms after start.
    m_sinceDecode.start();
    return true;
}

void ScannerWindow::toggleFlash()
{
    if (!m_camera) {
        return;
    }
    const bool on = m_flash->isChecked();
    // The torch is preferred when supported; the flash mode is used only as the alternative.
    if (m_camera->isTorchModeSupported(QCamera::TorchOn)) {
        m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
    } else {
        m_camera->setFlashMode(on ? QCamera::FlashOn : QCamera::FlashOff);
    }
}

void ScannerWindow::onFrame(const QVideoFrame &frame)
{
    if (m_done) {
        return;
    }
    // Every frame is converted and repainted, even between decodes, so the view stays live.
    m_frame = frame.toImage();
    update();
    // At 30 frames a second, frames come about 33 ms apart, so roughly one frame in eight is
    // decoded.
    if (m_sinceDecode.elapsed() < kDecodeIntervalMs) {
        return;
    }
    m_sinceDecode.restart();
    const QString text = BarcodeDecoder::decode(m_frame);
    if (!text.isNull()) {
        finish(ScanResult::ofText(text));
    }
}

void ScannerWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) {
        // A 1280x720 frame in a 640x480 window scales to 640x360 and is placed at x 0, y 60, with
        // black bands above and below.
        const QSize scaled = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.drawImage(target, m_frame);
    }
    // The scan line across the middle.
    painter.fillRect(QRect(width() / 10, height() / 2 - 1, width() * 8 / 10, 3), m_options.lineColour);
}

void ScannerWindow::reject()
{
    finish(ScanResult::of(ScanResult::Kind::Cancelled));
}

void ScannerWindow::finish(const ScanResult &result)
{
    // A second ending, such as a camera error after a barcode was read, is ignored.
    if (m_done) {
        return;
    }
    m_done = true;
    if (m_camera) {
        m_camera->stop();
    }
    emit scanned(result);
    // The base class reject is called, because the override only calls finish.
    QDialog::reject();
}
