/*
 * Serves a list of shared contact records to a view. Each row gives the name as display text, the
 * phone, a role badge, and an oval picture that is decoded on first request and cached by row
 * number. setContacts swaps in a new list and refresh keeps the same one. Both drop the picture
 * cache inside a model reset, so views re-ask every row and pictures are redrawn from the records'
 * current avatars.
 */
#include "crm/contactlistmodel.h"

#include "crm/contactpicture.h"
#include "models/alluser.h"

using namespace Qt::StringLiterals;

namespace {
const QSize pictureSize(60, 30);
} // namespace

ContactListModel::ContactListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ContactListModel::setContacts(QList<std::shared_ptr<AllUser>> contacts)
{
    beginResetModel();
    m_contacts = std::move(contacts);
    // The cache is keyed by row number, so it must be dropped whenever the rows may have changed.
    m_pictures.clear();
    endResetModel();
}

void ContactListModel::refresh()
{
    beginResetModel();
    m_pictures.clear();
    endResetModel();
}

std::shared_ptr<AllUser> ContactListModel::contact(int row) const
{
    // A row outside the list returns a null pointer instead of asserting.
    return row >= 0 && row < m_contacts.size() ? m_contacts.at(row) : nullptr;
}

QString ContactListModel::badge(const QString &role)
{
    // "1" gives "C" and "2" gives "F"; any other role, including an empty one, gives "A".
    if (role == u"1") {
        return u"C"_s;
    }
    if (role == u"2") {
        return u"F"_s;
    }
    return u"A"_s;
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    // As a flat list, only the invisible root has children.
    return parent.isValid() ? 0 : int(m_contacts.size());
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or one that has a parent, gets an empty QVariant before any record is
    // touched.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QVariant();
    }
    const AllUser &user = *m_contacts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return user.nom;
    case TelephoneRole:
        return user.telephone;
    case BadgeRole:
        return badge(user.role);
    case Qt::DecorationRole: {
        // data() is const, so the cache is mutable; a row's picture is built at most once between
        // resets.
        auto it = m_pictures.constFind(index.row());
        if (it == m_pictures.cend()) {
            // pictureSize is 60×30, the same rectangle ContactRowDelegate draws into, so the
            // pixmap is painted unscaled.
            it = m_pictures.insert(index.row(), ContactPicture::oval(ContactPicture::image(user.avatar), pictureSize,
                                                                     ContactPicture::Fit::Stretch));
        }
        return *it;
    }
    default:
        return QVariant();
    }
}
