#pragma once

#include <QString>

#include <stdexcept>

// Thrown by the store's decoding and by programming errors (a box looked up
// before it was opened, an object put into two boxes). The message is the
// program's own text, such as "Not enough bytes available.".
class BoxError : public std::runtime_error
{
public:
    enum class Kind {
        Other,
        // A box needs repair and its backup copy could not be written: the
        // disk is full (or will not take more); the box file is unchanged.
        DiskFull,
    };

    explicit BoxError(const QString &message, Kind kind = Kind::Other)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_kind(kind)
    {
    }
    const QString &message() const { return m_message; }
    Kind kind() const { return m_kind; }

private:
    QString m_message;
    Kind m_kind;
};
