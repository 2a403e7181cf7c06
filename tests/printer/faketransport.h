/*
 * Stands in for a printer transport. It counts discovery, stop and disconnect calls, records each
 * connection request and each byte block sent while connected, and settles a pending connection
 * either on the next event-loop turn or when a test calls answer(). Send results always arrive on
 * a later turn, so the screen's handlers run from the event loop.
 */
#pragma once

#include "platform/printer/printertransport.h"

#include <QList>
#include <QTimer>

// A transport that records what it is asked and answers connections as the
// test says (at once when `autoAnswer` holds, else through answer()). A
// Bluetooth fake reports its link like the real one, through statusChanged().
class FakeTransport : public PrinterTransport
{
    Q_OBJECT

public:
    explicit FakeTransport(PrinterType type, QObject *parent = nullptr)
        : PrinterTransport(parent)
        , m_type(type)
    {
    }

    PrinterType type() const override { return m_type; }

    void startDiscovery(bool lowEnergy) override
    {
        ++discoveries;
        lastLowEnergy = lowEnergy;
    }
    void stopDiscovery() override { ++stops; }

    void connectPrinter(const BluetoothPrinter &printer, std::function<void(bool)> done) override
    {
        connects.append(printer);
        m_pending = std::move(done);
        if (autoAnswer) {
            // The lambda reads connectOk when the timer fires, not when the request is made.
            QTimer::singleShot(0, this, [this] { answer(connectOk); });
        }
    }

    void answer(bool ok)
    {
        m_connected = ok;
        if (m_type == PrinterType::Bluetooth) {
            emit statusChanged(ok ? PrinterStatus::Connected : PrinterStatus::None);
        }
        // exchange clears the callback first, so a second answer() reaches no one.
        if (auto done = std::exchange(m_pending, nullptr)) {
            done(ok);
        }
    }

    void send(const QByteArray &bytes) override
    {
        if (m_connected) {
            sent.append(bytes);
        }
        // sendFinished reports failure when nothing is connected, one event-loop turn later.
        const bool ok = m_connected;
        QTimer::singleShot(0, this, [this, ok] { emit sendFinished(ok); });
    }

    void disconnectPrinter() override
    {
        ++disconnects;
        m_connected = false;
        if (m_type == PrinterType::Bluetooth) {
            emit statusChanged(PrinterStatus::None);
        }
    }

    bool autoAnswer = true;
    bool connectOk = true;
    int discoveries = 0;
    int stops = 0;
    int disconnects = 0;
    bool lastLowEnergy = false;
    QList<BluetoothPrinter> connects;
    QList<QByteArray> sent;

private:
    PrinterType m_type;
    bool m_connected = false;
    std::function<void(bool)> m_pending;
};
