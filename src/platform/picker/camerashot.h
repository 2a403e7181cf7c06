#pragma once

#include <QDialog>
#include <QString>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QPushButton;
class QTemporaryDir;
class QVideoWidget;

// The camera's view with "Prendre" and "Annuler": one still, saved as the
// camera gives it into a private folder of the temporary directory.
// Finished with taken(path) or cancelled(), exactly once.
class CameraShot : public QDialog
{
    Q_OBJECT

public:
    explicit CameraShot(QWidget *parent = nullptr);
    ~CameraShot() override;

    // Starts the camera; false (and `error`) when there is none or it cannot start.
    bool start(QString *error);

signals:
    void taken(const QString &path);
    void cancelled();

protected:
    void reject() override;

private:
    void take();
    void finish(const QString &path);

    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QImageCapture *m_capture = nullptr;
    QVideoWidget *m_preview = nullptr;
    QPushButton *m_take = nullptr;
    bool m_done = false;
};
