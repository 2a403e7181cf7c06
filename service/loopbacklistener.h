#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

// A TCP socket listening on 127.0.0.1 that hands over each accepted
// descriptor. It stands in for QTcpServer, whose socket engine keeps the
// first error it saw: once a round of accepting has ended on EAGAIN, running
// out of descriptors reads as that same temporary error, and the server
// retries at once for as long as the shortage lasts, a core at full load.
//
// When accepting fails (out of descriptors, or of kernel memory) the listener
// stops for a pause that doubles while it keeps failing, and reports the
// shortage once. Connections wait in the kernel's queue meanwhile, as they
// do while the owner holds accepting off (setHeld).
class LoopbackListener : public QObject
{
    Q_OBJECT

public:
    explicit LoopbackListener(QObject *parent = nullptr);
    ~LoopbackListener() override;

    // Listens on 127.0.0.1:port; 0 picks a free port.
    bool listen(quint16 port);
    void close();
    bool isListening() const { return m_fd >= 0; }
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }

    // The first pause after a failed accept, and the longest one.
    void setPauses(int firstMs, int maxMs);
    // While held, nothing is accepted.
    void setHeld(bool held);
    bool isPaused() const { return m_retry.isActive(); }

signals:
    // A connection, already non-blocking; the receiver owns the descriptor.
    void accepted(int descriptor);
    // Accepting failed and stopped for a while: once per shortage.
    void acceptPaused(const QString &error);

private:
    void acceptPending();
    void updateNotifier();

    int m_fd = -1;
    quint16 m_port = 0;
    QString m_error;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_retry;
    int m_firstPauseMs = 100;
    int m_maxPauseMs = 2000;
    int m_nextPauseMs = 100;
    bool m_failing = false; // a shortage was reported and has not ended
    bool m_held = false;
};
