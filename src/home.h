#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class NavBarItem;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The signed-in user's main screen: a coloured sidebar (brand, five entries,
// logout) beside the page on view. The pages are chosen from the preferences
// `typebise` and `role`; the manager entries 4 and 5 show only for a user
// whose team record's role is "Gerant". Only the page on view exists: it is
// made afresh each time its entry is chosen. While a replacement of the
// boxes by a download is unfinished (PendingReplacement), a line above the
// page asks for a synchronisation before selling.
class Home : public QWidget
{
    Q_OBJECT

public:
    explicit Home(QWidget *parent = nullptr);

    static constexpr int pageCount = 5;
    using PageFactory = QWidget *(*)();
    // One of the four page lists, in entry order.
    using PageList = std::array<PageFactory, pageCount>;

    QWidget *pageOnView() const { return m_page; }
    int pageIndex() const { return page; }
    QColor sidebarColor() const { return m_sidebarColor; }

    // Shown above the page while a replacement of the boxes is unfinished.
    static QString incompleteText();
    // What the band says while the note of the changes on their way, at
    // `path`, cannot be read: two lines, the path ending the second (shown
    // elided in its middle when the band is too narrow for it).
    static QString unreadableNoteText(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitUnreadableNote();
    void getRole();
    void onPageChanged(int index);
    void onEntryTapped(int index);
    void rebuild();
    bool restaurant() const; // typebise "5"
    bool owner() const;      // role "4"
    const PageList &pageList() const;

    // State.
    int page = 0;
    std::array<bool, pageCount> selected{true, false, false, false, false};
    QString role;
    QString uid;
    QString typebise;
    PageList shopManagerPages;
    PageList shopPages;
    PageList restoManagerPages;
    PageList restoPages;

    // View.
    QWidget *m_sidebar = nullptr;
    QList<NavBarItem *> m_entries;
    NavBarItem *m_logout = nullptr;
    QVBoxLayout *m_pageArea = nullptr;
    QLabel *m_incomplete = nullptr;
    QLabel *m_unreadableNote = nullptr;
    QString m_unreadablePath; // null while the note can be read
    QPointer<QWidget> m_page;
    PageFactory m_pageFactory = nullptr; // what m_page was made by
    QColor m_sidebarColor;
};
