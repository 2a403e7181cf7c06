#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The program's message boxes. They are drawn inside the window as dialogs
// of the navigator; a test installs a handler that answers them instead.
class Alerts
{
public:
    struct Alert {
        QString text;
        QStringList buttons;   // raised buttons, left to right
        QString title;         // empty on most alerts
        bool warningIcon = false;
        bool dismissible = true; // a tap outside closes it
        QColor buttonColour;   // invalid: the accent blue
    };

    // What a test answers: the index of the pressed button, or -1 for a tap outside.
    using Handler = std::function<int(const Alert &)>;

    // Shows `alert`; once it is answered `done` runs with the button index
    // (-1: closed by a tap outside), unless `context` is gone by then.
    // Returns the dialog shown, which Navigator::closeDialog() takes away
    // (null when a test's handler answered it, or with no window).
    static QWidget *show(const Alert &alert, QObject *context = nullptr, std::function<void(int)> done = {});

    // "Désolé vous n'êtes pas connecté à internet!" with one amber button "Sortir".
    static Alert noInternetAlert();
    static void noInternet(QObject *context = nullptr, std::function<void()> done = {});

    // Told while something waits for the session's running work (a sale
    // being recorded, a change on its way, a download).
    static QString waitText() { return QStringLiteral("Une opération est en cours, patientez."); }

    static void setHandler(Handler handler);
    static void resetHandler();
};
