/*
 * Builds the pieces of the product forms: a captioned line edit with a hidden red message under
 * it, a captioned combo box, the round picture frame with its camera button, and a primary button.
 * formStyleSheet styles them as one set, by object name and by the role property that FormField
 * and primaryButton set. The sheet therefore has to be applied on an ancestor of these widgets.
 * FormField holds raw pointers into its box, and the widgets belong to their Qt parents.
 */
#include "product/formfield.h"

#include "common/appfonts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QVBoxLayout>

namespace {
// Grey medium caption shown above each field.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(AppFonts::poppinsFont(13, QFont::Medium));
    label->setStyleSheet(QStringLiteral("color: #555555;"));
    return label;
}
} // namespace

FormField FormField::text(const QString &captionText, const QString &name, QWidget *parent)
{
    FormField field;
    field.box = new QWidget(parent);
    auto *column = new QVBoxLayout(field.box);
    column->setContentsMargins(0, 0, 0, 2);
    column->setSpacing(3);
    column->addWidget(caption(captionText, field.box));
    field.edit = new QLineEdit(field.box);
    field.edit->setObjectName(name);
    field.edit->setPlaceholderText(captionText);
    field.edit->setFont(AppFonts::poppinsFont(15));
    column->addWidget(field.edit);
    field.message = new QLabel(field.box);
    // The message label's name follows the edit's: "nomLineEdit" gives "nomMessageLabel", and a
    // name without "LineEdit" is kept as it is.
    field.message->setObjectName(QString(name).replace(QStringLiteral("LineEdit"), QStringLiteral("MessageLabel")));
    field.message->setProperty("role", QStringLiteral("message"));
    // Hidden until setMessage gets a non-empty text, so an empty message takes no room in the
    // layout.
    field.message->hide();
    column->addWidget(field.message);
    return field;
}

void FormField::setMessage(const QString &text) const
{
    message->setText(text);
    message->setVisible(!text.isEmpty());
}

bool FormField::requireText(const QString &text) const
{
    // Only an empty text fails; a field of blanks passes.
    const bool ok = !edit->text().isEmpty();
    setMessage(ok ? QString() : text);
    return ok;
}

QComboBox *formChoice(const QString &captionText, const QString &name, const QStringList &entries, QWidget *parent,
                      QWidget **box)
{
    *box = new QWidget(parent);
    auto *column = new QVBoxLayout(*box);
    column->setContentsMargins(0, 0, 0, 2);
    column->setSpacing(3);
    column->addWidget(caption(captionText, *box));
    auto *combo = new QComboBox(*box);
    combo->setObjectName(name);
    combo->addItems(entries);
    combo->setFont(AppFonts::poppinsFont(15));
    column->addWidget(combo);
    return combo;
}

QString formStyleSheet(const QString &rootName)
{
    return QStringLiteral(
               "#%1 { background: white; border-radius: 12px; }"
               " QLineEdit, QComboBox { border: 1px solid #BDBDBD; border-radius: 6px; padding: 8px; font-size: 15px; }"
               " QLineEdit:focus { border-color: #003FA2; }"
               " QLabel[role=\"message\"] { color: #D32F2F; font-size: 12px; }"
               " QPushButton[role=\"primary\"] { background: #003FA2; color: white; border: none; border-radius: 8px;"
               " min-height: 44px; }")
        .arg(rootName);
}

QLabel *pictureFrame(QWidget *parent, QPushButton **camera)
{
    auto *frame = new QLabel(parent);
    frame->setObjectName(QStringLiteral("pictureLabel"));
    frame->setFixedSize(106, 106);
    frame->setAlignment(Qt::AlignCenter);
    // A 53px radius on a 106px square draws the frame as a circle.
    frame->setStyleSheet(QStringLiteral("#pictureLabel { border: 3px solid #003FA2; border-radius: 53px; }"));
    *camera = new QPushButton(QString(QChar(0xF030)), frame); // camera
    (*camera)->setObjectName(QStringLiteral("cameraButton"));
    QFont icon(AppFonts::icons());
    icon.setPixelSize(13);
    icon.setWeight(QFont::Black);
    (*camera)->setFont(icon);
    (*camera)->setCursor(Qt::PointingHandCursor);
    (*camera)->setFixedSize(28, 28);
    (*camera)->setStyleSheet(
        QStringLiteral("QPushButton { background: white; color: #003FA2; border: 1px solid #D0D0D0; border-radius: 8px; }"));
    (*camera)->move(106 - 28, 106 - 28);
    // The 28px camera button sits at (78, 78), the lower right corner of the frame.
    return frame;
}

QPushButton *primaryButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    // The role property picks the blue primary rule of formStyleSheet.
    button->setProperty("role", QStringLiteral("primary"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    auto *inner = new QHBoxLayout(button);
    inner->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(text, button);
    label->setObjectName(name + QStringLiteral("Label"));
    label->setFont(AppFonts::poppinsFont(15, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color: white;"));
    // The label lets clicks through, so the button itself receives them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(label, 0, Qt::AlignCenter);
    return button;
}
