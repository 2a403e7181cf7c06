#pragma once

#include "models/alluser.h"
#include "platform/picker/filechooser.h"

#include <QMetaType>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The contact editor: changes one contact record in place (role within its
// family, name, phone, e-mail, picture) and, for staff, blocks or activates
// the member. Each write stores the record under its own box key first, then
// sends the change (queued unless the service acknowledges it) and closes
// the editor with the record as its result.
//
//     EditUser::open(contact, this, [this](const std::shared_ptr<AllUser> &edited) {
//         if (edited) { ... }   // null: closed by a tap outside, nothing saved
//         rebuild();
//     });
class EditUser : public QWidget
{
    Q_OBJECT

public:
    explicit EditUser(std::shared_ptr<AllUser> client, QWidget *parent = nullptr);

    // Shows the editor for `client` in a page dialog clear of the shell's
    // sidebar. `closed` runs once the dialog has closed (unless `context` is
    // gone): with the record when the editor closed itself (back arrow, after
    // a save, a block or an activation), with null after a tap outside.
    static EditUser *open(const std::shared_ptr<AllUser> &client, QObject *context,
                          std::function<void(const std::shared_ptr<AllUser> &)> closed);
    // The record a closed editor's dialog gave back, or null.
    static std::shared_ptr<AllUser> resultOf(const QVariant &result);

    // The phone field's check: the message, or a null QString when accepted.
    static QString telephoneError(const QString &telephone);

    QString upidText() const { return upid; }
    QSize sizeHint() const override;

private:
    void ProviderList();
    void rebuild();
    bool validate();
    void saveForm();
    void mettreAJour();
    void pressBlock();
    void choosePicture();
    void updateUser();
    void bloquer(const QString &actif);
    void closeWithRecord();

    std::shared_ptr<AllUser> client;

    // State.
    QString upid;
    QString chosenRole;
    std::optional<QString> name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<PickedFile> chosenPicture;
    bool busy = false;

    // View.
    QLabel *m_titleLabel = nullptr;
    QLabel *m_pictureLabel = nullptr;
    QComboBox *m_roleComboBox = nullptr;
    QLabel *m_roleErrorLabel = nullptr;
    QLineEdit *m_nomLineEdit = nullptr;
    QLineEdit *m_telephoneLineEdit = nullptr;
    QLabel *m_telephoneErrorLabel = nullptr;
    QLineEdit *m_emailLineEdit = nullptr;
    QPushButton *m_bloquerButton = nullptr;
    QPushButton *m_updateButton = nullptr;
    QWidget *m_bloquerBusy = nullptr;
    QWidget *m_updateBusy = nullptr;
};

Q_DECLARE_METATYPE(std::shared_ptr<AllUser>)
