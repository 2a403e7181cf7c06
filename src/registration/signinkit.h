#pragma once

#include <QColor>
#include <QString>

struct HttpResponse;
class QFrame;
class QLabel;
class QLineEdit;
class QWidget;

// View pieces the sign-in screens share.
namespace SignInKit {

inline const QColor blue{0xFF003FA2};
inline const QString phoneMask = QStringLiteral("00 000 00 00");

// A red message under a field, hidden while empty; named `name`. It is
// always as tall as its wrapped text needs at its width: a page short of
// room scrolls rather than cut it.
QLabel *errorLabel(const QString &name, QWidget *parent);
void showError(QLabel *label, const QString &message);
// Scrolls the page holding `label` (its nearest scroll area), once laid
// out, so that the label shows whole.
void reveal(QLabel *label);

// A caption above a field.
QLabel *caption(const QString &text, QWidget *parent);

// A text field with hidden characters, no suggestions and no autocorrection.
QLineEdit *passwordEdit(const QString &name, QWidget *parent);

// The phone field behind the fixed "(+221)": the mask, at most 12
// characters. Returns the row holding both; `edit` gets the field.
QWidget *phoneRow(const QString &name, QLineEdit **edit, QWidget *parent);

// The white card that holds a form's fields.
QFrame *card(const QString &name, QWidget *parent);

// Why a request brought nothing to act on, as the sign-in screens say it:
// no answer came (not sent, cut, too late); the service refused the request
// (a 4xx, 429 aside); or it failed (a 5xx, a 429, or an answer that is not
// its own, such as a front server's page).
enum class Stop { NoAnswer, Refused, ServiceFailed };
Stop stopOf(const HttpResponse &response);

} // namespace SignInKit
