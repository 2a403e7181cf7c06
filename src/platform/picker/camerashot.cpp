/*
 * A modal dialog that shows the rear camera's preview, or the default camera's when none faces
 * back, and captures one still to a file. start() builds the camera, capture session and image
 * capture and wires their signals. take() captures to a timestamped JPEG in PictureFolder. Every
 * ending goes through finish(), which a flag limits to one signal before the dialog closes: a
 * saved image, a capture or camera error, Annuler, or closing the dialog.
 */
#include "platform/picker/camerashot.h"

#include "common/clock.h"
#include "platform/picker/picturefolder.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {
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

CameraShot::CameraShot(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("cameraDialog"));
    setWindowTitle(QStringLiteral("Caméra"));
    setModal(true);
    resize(640, 520);
    auto *column = new QVBoxLayout(this);
    m_preview = new QVideoWidget(this);
    column->addWidget(m_preview, 1);
    auto *row = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Annuler"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, &CameraShot::reject);
    m_take = new QPushButton(QStringLiteral("Prendre"), this);
    m_take->setObjectName(QStringLiteral("takeButton"));
    // Stays off until the capture reports readyForCaptureChanged(true) after start().
    m_take->setEnabled(false);
    connect(m_take, &QPushButton::clicked, this, &CameraShot::take);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(m_take);
    column->addLayout(row);
}

CameraShot::~CameraShot()
{
    if (m_camera) {
        m_camera->stop();
    }
}

bool CameraShot::start(QString *error)
{
    const QCameraDevice device = rearCamera();
    if (device.isNull()) {
        *error = QStringLiteral("no camera");
        return false;
    }
    // Parented to the dialog, so they are deleted with it; the destructor stops the camera first.
    m_camera = new QCamera(device, this);
    m_session = new QMediaCaptureSession(this);
    m_capture = new QImageCapture(this);
    m_session->setCamera(m_camera);
    m_session->setImageCapture(m_capture);
    m_session->setVideoOutput(m_preview);
    connect(m_capture, &QImageCapture::readyForCaptureChanged, m_take, &QPushButton::setEnabled);
    connect(m_capture, &QImageCapture::imageSaved, this, [this](int, const QString &path) { finish(path); });
    connect(m_capture, &QImageCapture::errorOccurred, this, [this](int, QImageCapture::Error, const QString &text) {
        qDebug().noquote() << "camera still not taken:" << text;
        finish({});
    });
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &text) {
        qDebug().noquote() << "camera failed:" << text;
        finish({});
    });
    m_camera->start();
    // Only a start that fails at once shows here; a later failure arrives through errorOccurred
    // and ends the dialog as a cancel.
    if (m_camera->error() != QCamera::NoError) {
        *error = m_camera->errorString();
        return false;
    }
    return true;
}

void CameraShot::take()
{
    if (!m_capture || !m_capture->isReadyForCapture()) {
        return;
    }
    // Disabled at once so that a second click cannot start another capture before this one ends.
    m_take->setEnabled(false);
    const QString folder = PictureFolder::path();
    if (folder.isNull()) {
        qDebug().noquote() << "camera still not taken: no picture folder";
        finish({});
        return;
    }
    // Named after Clock::nowMs(), so stills taken at least a millisecond apart get different
    // names.
    const QString name = QStringLiteral("photo-%1.jpg").arg(Clock::nowMs());
    m_capture->captureToFile(QDir(folder).filePath(name));
}

void CameraShot::reject()
{
    finish({});
}

void CameraShot::finish(const QString &path)
{
    // Guards against a second ending, such as a camera error arriving after a still was saved.
    if (m_done) {
        return;
    }
    m_done = true;
    if (m_camera) {
        m_camera->stop();
    }
    if (path.isEmpty()) {
        emit cancelled();
    } else {
        emit taken(path);
    }
    // Calls the base close directly, because this class's reject() would come back into finish().
    QDialog::reject();
}
