#include "registration/signinkit.h"

#include "common/appfonts.h"
#include "common/masktextinputformatter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

QLabel *SignInKit::errorLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(u"color: #D32F2F;"_s);
    label->setFont(AppFonts::poppinsFont(12));
    label->setWordWrap(true);
    label->hide();
    return label;
}

void SignInKit::showError(QLabel *label, const QString &message)
{
    label->setText(message);
    label->setVisible(!message.isEmpty());
}

QLabel *SignInKit::caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(AppFonts::poppinsFont(13, QFont::Medium));
    return label;
}

QLineEdit *SignInKit::passwordEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                              | Qt::ImhNoAutoUppercase);
    edit->setMinimumHeight(40);
    return edit;
}

QWidget *SignInKit::phoneRow(const QString &name, QLineEdit **edit, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *prefix = new QLabel(u"(+221)"_s, row);
    prefix->setObjectName(u"prefixLabel"_s);
    prefix->setFont(AppFonts::poppinsFont(14, QFont::Medium));
    auto *field = new QLineEdit(row);
    field->setObjectName(name);
    field->setMaxLength(12);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setMinimumHeight(40);
    new MaskTextInputFormatter(phoneMask, field);
    layout->addWidget(prefix);
    layout->addWidget(field, 1);
    *edit = field;
    return row;
}

QFrame *SignInKit::card(const QString &name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(u"#%1 { background: white; border-radius: 12px; }"_s.arg(name));
    return frame;
}
