#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

class BusyIndicator;
class QFont;
class QLayout;
class QLabel;
class QMargins;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// Small building blocks the screens built in code share.
namespace ViewKit {

// A label in `font`, named `name` unless that is empty.
QLabel *label(const QString &text, const QFont &font, const QString &name, QWidget *parent);

// A button that keeps the keyboard focus where it is (a scanner types into
// the search field) and shows the pointing hand.
QPushButton *flatButton(const QString &text, const QString &name, QWidget *parent);

// Draws `widget` faded while it is disabled, however it is styled: a style
// sheet's colours and a button's pictures otherwise stay as when it acts.
// The fade is a graphics effect, and a widget holds only one: a widget that
// already has an effect keeps it and is refused (false, with a warning);
// an effect set later replaces the fade and is left alone from then on.
bool fadeWhenDisabled(QWidget *widget);

// A button whose white text stands in a label, with a white progress ring
// of `ringSize` beside it, both centred: a screen shows one or the other
// while the button's work runs. The label is named `labelName`.
struct BusyLabelButton
{
    QPushButton *button;
    QLabel *label;
    BusyIndicator *busy;
};
BusyLabelButton busyLabelButton(const QString &text, const QString &name, const QString &labelName, int ringSize,
                                QWidget *parent);

// "Fermer": closes `dialog` where the navigator shows it.
QPushButton *closeDialogButton(QWidget *dialog);

// The picture scaled to cover `size`, cropped to it, corners rounded;
// transparent when the picture cannot be read.
QPixmap coverPixmap(const QString &path, const QSize &size, int radius);

// Takes a widget out of the view at once but deletes it later: it may be
// the very button whose click is being handled.
void retire(QWidget *widget);

// Empties `layout` but for its last `keep` items (a closing stretch); the
// widgets leave through retire().
void clearLayout(QLayout *layout, int keep = 0);

// Fills the widget's background with `colour`.
void fillBackground(QWidget *widget, const QColor &colour);

// A frameless scroll area named `name` whose white content holds a column
// with `margins` and no spacing, for the lists a screen rebuilds.
struct ScrollColumn
{
    QScrollArea *area;
    QWidget *content;
    QVBoxLayout *column;
};
ScrollColumn scrollColumn(const QString &name, const QMargins &margins, QWidget *parent);

} // namespace ViewKit
