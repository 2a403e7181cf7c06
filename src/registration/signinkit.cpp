#include "registration/signinkit.h"

#include "common/appfonts.h"
#include "common/masktextinputformatter.h"
#include "platform/net/httpresponse.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Keeps a word-wrapped label's minimum height at what its text needs at its
// width: the layouts above it do not all ask for the height for a width, and
// one short of room would give it a line or two of four.
void fitHeight(QLabel *label)
{
    if (!label->wordWrap() || label->width() <= 0) {
        return;
    }
    // A label's height for a width is never below its minimum height: ask
    // it without the one set here, or it could never shrink.
    const int before = label->minimumHeight();
    label->setMinimumHeight(0);
    const int needed = label->text().isEmpty() ? 0 : label->heightForWidth(label->width());
    label->setMinimumHeight(needed >= 0 ? needed : before);
}

class FitHeight : public QObject
{
public:
    explicit FitHeight(QLabel *label)
        : QObject(label)
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            fitHeight(static_cast<QLabel *>(watched));
        }
        return false;
    }
};

} // namespace

QLabel *SignInKit::errorLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(u"color: #D32F2F;"_s);
    label->setFont(AppFonts::poppinsFont(12));
    label->setWordWrap(true);
    label->hide();
    new FitHeight(label);
    return label;
}

void SignInKit::showError(QLabel *label, const QString &message)
{
    label->setText(message);
    fitHeight(label);
    label->setVisible(!message.isEmpty());
}

void SignInKit::reveal(QLabel *label)
{
    // Once the layouts have placed the label at its new height.
    QTimer::singleShot(0, label, [label] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!label->isVisible()) {
            return;
        }
        for (QWidget *w = label->parentWidget(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                area->ensureWidgetVisible(label, 0, 0);
                return;
            }
        }
    });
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

SignInKit::Stop SignInKit::stopOf(const HttpResponse &response)
{
    if (!response.answered()) {
        return Stop::NoAnswer;
    }
    // A 429 asks to come back later: the request itself was fine.
    if (response.status >= 400 && response.status < 500 && response.status != 429) {
        return Stop::Refused;
    }
    return Stop::ServiceFailed;
}
