#pragma once

#include <QString>

#include <stdexcept>

// Thrown by the store's decoding and by programming errors (a box looked up
// before it was opened, an object put into two boxes). The message is the
// program's own text, such as "Not enough bytes available.".
class BoxError : public std::runtime_error
{
public:
    explicit BoxError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
