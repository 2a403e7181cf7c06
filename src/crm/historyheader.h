#pragma once

#include <QWidget>

class AllUser;
class QLabel;
class QPushButton;

// The title bar of a contact's history: a back arrow that closes the page's
// route, the name over the phone, the picture in a ringed circle and the
// "Modifier" button (its clicked signal is left to the page).
class HistoryHeader : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryHeader(QWidget *parent = nullptr);

    // Shows the contact's texts and picture as they are now.
    void showContact(const AllUser &contact);
    QPushButton *modifierButton() const { return m_modifierButton; }

private:
    QLabel *m_nomLabel;
    QLabel *m_telephoneLabel;
    QLabel *m_pictureLabel;
    QPushButton *m_modifierButton;
};
