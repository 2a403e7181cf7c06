#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// One field of the catalogue's forms: its caption, the input and the
// message a failed check shows under it.
struct FormField
{
    QWidget *box = nullptr;
    QLineEdit *edit = nullptr;
    QLabel *message = nullptr;

    // A text field named `name` ("nomLineEdit"); its message label takes the
    // name with "MessageLabel" for "LineEdit".
    static FormField text(const QString &caption, const QString &name, QWidget *parent);
    // Shows `text` under the field, or hides the message when it is empty.
    void setMessage(const QString &text) const;
    // Checks that the field is not empty; shows `message` when it is.
    bool requireText(const QString &message) const;
};

// A drop-down field with its caption, named `name`.
QComboBox *formChoice(const QString &caption, const QString &name, const QStringList &entries, QWidget *parent,
                      QWidget **box);

// The stylesheet the catalogue's forms share (white card, blue button).
QString formStyleSheet(const QString &rootName);

class QPushButton;

// The round picture frame of the forms (100 across, blue border) with the
// small camera button at its lower right.
QLabel *pictureFrame(QWidget *parent, QPushButton **camera);
// The primary button of a form ("Ajouter", "Mettre à jour").
QPushButton *primaryButton(const QString &text, const QString &name, QWidget *parent);
