#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPixmap>

#include <memory>

class AllUser;

// The rows of the contacts page: the contact records themselves, so a
// contact changed elsewhere shows its new texts once the model is refreshed.
class ContactListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TelephoneRole = Qt::UserRole + 1, // `telephone` as stored
        BadgeRole,                        // "C", "F" or "A" by `role`
    };

    explicit ContactListModel(QObject *parent = nullptr);

    // Shows these records, in this order.
    void setContacts(QList<std::shared_ptr<AllUser>> contacts);
    // Reads the same records again (their texts may have changed).
    void refresh();
    std::shared_ptr<AllUser> contact(int row) const;

    // The badge of a contact's role.
    static QString badge(const QString &role);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<std::shared_ptr<AllUser>> m_contacts;
    // Decoded pictures by row; a picture is decoded once per reset.
    mutable QHash<int, QPixmap> m_pictures;
};
