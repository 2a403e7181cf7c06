#pragma once

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class AllUser;
class ContactListModel;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QToolButton;

// The contacts page: the shop's customers and suppliers in two tabs, one
// search field that filters the tab on view, and a row per contact that
// opens his history in a dialog. Each tab keeps the list last computed for
// it; the page itself writes nothing.
class Customer : public QWidget
{
    Q_OBJECT

public:
    explicit Customer(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void getShop();
    void rebuild();
    void selectTab(int tab);
    void search(const QString &text);
    void openRow(const QModelIndex &index);
    void ShowdialogsClient(const std::shared_ptr<AllUser> &contact);
    void Showdialogs(const std::shared_ptr<AllUser> &contact);
    void showHistory(QWidget *page);

    // State.
    int selectedTab = 0;
    QList<std::shared_ptr<AllUser>> customers;
    QList<std::shared_ptr<AllUser>> suppliers;
    std::optional<QString> typebise;

    // View.
    QToolButton *m_backButton = nullptr;
    QPushButton *m_clientsTab = nullptr;
    QPushButton *m_fournisseursTab = nullptr;
    QLineEdit *m_searchLineEdit = nullptr;
    QListView *m_contactsListView = nullptr;
    QLabel *m_emptyLabel = nullptr;
    ContactListModel *m_model = nullptr;
};
