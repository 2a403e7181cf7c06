#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLineEdit;

// Groups the digits of an amount field by three with blanks while the
// cashier types: 12345 shows "12 345". Bound to one QLineEdit, whose typed
// text first loses everything but the digits 0 to 9.
class ThousandsSeparatorInputFormatter : public QObject
{
    Q_OBJECT

public:
    // A field's text with its caret (the selection collapsed there).
    struct Value {
        QString text;
        int caret = 0;
        friend bool operator==(const Value &, const Value &) = default;
    };

    // Binds to `field` and lives as its child.
    explicit ThousandsSeparatorInputFormatter(QLineEdit *field);

    // `oldValue` is the previous grouped text, `newValue` the digits-only text after an edit.
    static Value formatEditUpdate(const Value &oldValue, const Value &newValue);
    // The digits-only filter the amount fields run before the formatter.
    static Value digitsOnly(const Value &value);

private:
    void onTextEdited(const QString &text);

    QPointer<QLineEdit> m_field;
    QString m_previous; // what the field showed before the edit being handled
    bool m_applying = false;
};
