#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

class QFont;
class QLabel;
class QPushButton;
class QWidget;

// Small building blocks the screens built in code share.
namespace ViewKit {

// A label in `font`, named `name` unless that is empty.
QLabel *label(const QString &text, const QFont &font, const QString &name, QWidget *parent);

// A button that keeps the keyboard focus where it is (a scanner types into
// the search field) and shows the pointing hand.
QPushButton *flatButton(const QString &text, const QString &name, QWidget *parent);

// The picture scaled to cover `size`, cropped to it, corners rounded;
// transparent when the picture cannot be read.
QPixmap coverPixmap(const QString &path, const QSize &size, int radius);

// Takes a widget out of the view at once but deletes it later: it may be
// the very button whose click is being handled.
void retire(QWidget *widget);

// Fills the widget's background with `colour`.
void fillBackground(QWidget *widget, const QColor &colour);

} // namespace ViewKit
