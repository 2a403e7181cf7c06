#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLineEdit;

// Lays the digits typed into a field over a mask such as "00 000 00 00":
// each "0" takes one digit, every other mask character is written in by
// the formatter as the digits reach it. Anything but the digits 0 to 9 is
// dropped, and digits beyond the mask are refused. Bound to one QLineEdit.
class MaskTextInputFormatter : public QObject
{
    Q_OBJECT

public:
    MaskTextInputFormatter(const QString &mask, QLineEdit *field);

    // The masked form of the digits of `text` ("771234567" -> "77 123 45 67").
    static QString apply(const QString &mask, const QString &text);

    QString mask() const { return m_mask; }

private:
    void onTextEdited(const QString &text);

    QString m_mask;
    QPointer<QLineEdit> m_field;
};
