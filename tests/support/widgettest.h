#pragma once

#include "models/allupdate.h"
#include "models/boxes.h"
#include "platform/net/jsontext.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

// One-line helpers for the tests that drive screens: find a widget by its
// name, press it, type into it, and read what was queued for the service.

// The child of `parent` named `name`; a missing one ends the run, since
// every check after it would only fail on a null pointer.
template <typename T> T *child(const QObject *parent, const QString &name)
{
    T *found = parent ? parent->findChild<T *>(name) : nullptr;
    if (!found) {
        qFatal("no %s", qPrintable(name));
    }
    return found;
}

// Redrawn rows and tiles go with deleteLater(): flush them so that a
// lookup by name finds only what is on view.
inline void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Clicks the middle of `widget`, then lets the redraw it caused settle.
inline void tap(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
}

// Clicks the button named `name` inside `parent`.
inline void click(QWidget *parent, const QString &name)
{
    QTest::mouseClick(child<QAbstractButton>(parent, name), Qt::LeftButton);
}

// Replaces the whole text of a field by typing, as a cashier would.
inline void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The changes waiting to be sent, oldest first.
inline std::vector<std::shared_ptr<AllUpdate>> queued()
{
    return Boxes::getUpdates()->records<AllUpdate>();
}

// The keys of a map in the order it holds them.
inline QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys << QString::fromStdString(it.key());
    }
    return keys;
}
