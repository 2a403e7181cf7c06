#pragma once

#include <QColor>
#include <QPushButton>

class BusyIndicator;
class QLabel;

// A form's action button that shows a small white progress circle in place
// of its text while a recording runs.
class BusyButton : public QPushButton
{
    Q_OBJECT

public:
    BusyButton(const QString &text, const QString &name, const QColor &colour, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QString label() const;

private:
    QLabel *m_label;
    BusyIndicator *m_indicator;
    bool m_busy = false;
};
