#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// A labelled text field of the credit and expense forms, with an optional
// suffix at its right and its validator's message under it.
class LabelledField : public QWidget
{
    Q_OBJECT

public:
    // `name` is the field's objectName ("montantLineEdit"); the message label
    // takes the same name ending in "MessageLabel".
    LabelledField(const QString &label, const QString &name, const QString &suffix = {}, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QString text() const;
    // Shows `message` under the field; an empty one hides it.
    void setMessage(const QString &message);
    QString message() const;

private:
    QLineEdit *m_edit;
    QLabel *m_message;
};
