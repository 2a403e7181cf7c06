/*
 * Builds and refreshes the page of one product. The constructor lays out the title bar with
 * "Modifier", the round picture, a price card with the barcode and "Imprimer", the "Ajouter du
 * stock" button, and a stack holding either the "Pas de stock!" label or the history table. It
 * ends in getRole, which reads the stored role and calls rebuild. rebuild fills every widget from
 * the held record, rereads the stock entries from Boxes and hands them to buildContent, which
 * picks the stack page and fills the table. Both dialogs call rebuild when they close; the editor
 * does so only when it hands back a record, which then becomes the page's record.
 */
#include "product/product.h"

#include "common/appfonts.h"
#include "common/barcodeview.h"
#include "common/flie.h"
#include "common/viewkit.h"
#include "common/xalisformat.h"
#include "models/allproduct.h"
#include "models/allstock.h"
#include "models/alluser.h"
#include "models/boxes.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "store/box.h"
#include "platform/prefs/preferences.h"
#include "product/addeur.h"
#include "product/editproduct.h"
#include "product/productpicture.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int kPicture = 100;

// Called once per history row by buildContent. Each call walks the user records from the start and
// stops at the first one whose uid matches.
QString supplierName(const QString &provider)
{
    // The first contact of that id; a dash when there is none.
    for (const auto &user : Boxes::getUsers()->records<AllUser>()) {
        if (user->uid == provider) {
            return user->nom;
        }
    }
    return QStringLiteral("—");
}

// The object name is what the page stylesheet's #modifierButton, #imprimerButton and
// #ajouterStockButton rules select on, so the name must stay in step with those rules.
QPushButton *textButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppFonts::poppinsFont(14, QFont::DemiBold));
    return button;
}
} // namespace

Product::Product(std::shared_ptr<AllProduct> productArg, QWidget *parent)
    : QWidget(parent)
    , product(std::move(productArg))
    , m_titleBar(new TitleBar(QString(), true, this))
{
    setObjectName(QStringLiteral("productWidget"));
    ViewKit::fillBackground(this, Qt::white);
    // These rules match by object name only: the names given through textButton and "prixCard"
    // below. Renaming either side drops the style.
    setStyleSheet(QStringLiteral(
        "#modifierButton { color: #003FA2; background: transparent; border: none; padding: 6px 12px; }"
        " #imprimerButton, #ajouterStockButton { background: #003FA2; color: white; border: none; border-radius: 8px;"
        " padding: 6px 14px; }"
        " #prixCard { background: #F4F6FB; border-radius: 12px; }"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 12, 0);
    top->addWidget(m_titleBar, 1);
    auto *modifier = textButton(QStringLiteral("Modifier"), QStringLiteral("modifierButton"), this);
    // The lambda reads the product member at click time, so after an edit the editor opens on the
    // newest record, not the one the page was built with.
    connect(modifier, &QPushButton::clicked, this, [this] { ShowdialogsEdit(product); });
    top->addWidget(modifier);
    column->addLayout(top);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("pictureLabel"));
    m_picture->setFixedSize(kPicture, kPicture);
    column->addWidget(m_picture, 0, Qt::AlignHCenter);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("prixCard"));
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(20, 12, 20, 12);
    auto *left = new QVBoxLayout;
    left->addWidget(ViewKit::label(QStringLiteral("Prix"), AppFonts::poppinsFont(14), QString(), card));
    m_prix = ViewKit::label(QString(), AppFonts::merriweatherFont(18), QStringLiteral("prixLabel"), card);
    left->addWidget(m_prix);
    cardRow->addLayout(left);
    cardRow->addStretch(1);
    auto *right = new QVBoxLayout;
    m_barcode = new BarcodeView(QString(), card);
    m_barcode->setFixedSize(120, 30);
    QFont small = AppFonts::poppinsFont(8);
    m_barcode->setFont(small);
    right->addWidget(m_barcode, 0, Qt::AlignHCenter);
    auto *imprimer = textButton(QStringLiteral("Imprimer"), QStringLiteral("imprimerButton"), card);
    connect(imprimer, &QPushButton::clicked, this, &Product::showLabels);
    right->addWidget(imprimer, 0, Qt::AlignHCenter);
    cardRow->addLayout(right);
    auto *cardBox = new QHBoxLayout;
    cardBox->setContentsMargins(16, 0, 16, 0);
    cardBox->addWidget(card);
    column->addLayout(cardBox);

    m_addStock = textButton(QStringLiteral("Ajouter du stock"), QStringLiteral("ajouterStockButton"), this);
    connect(m_addStock, &QPushButton::clicked, this, [this] { ShowdialogStock(product); });
    column->addWidget(m_addStock, 0, Qt::AlignHCenter);

    m_history = new QStackedWidget(this);
    m_noStock = ViewKit::label(QStringLiteral("Pas de stock!"), AppFonts::poppinsFont(16), QStringLiteral("noStockLabel"),
                               m_history);
    m_noStock->setAlignment(Qt::AlignCenter);
    m_table = new QTableWidget(0, 4, m_history);
    m_table->setObjectName(QStringLiteral("historyTableWidget"));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_history->addWidget(m_noStock);
    m_history->addWidget(m_table);
    column->addWidget(m_history, 1);

    // This must come after every widget above exists, because rebuild writes to each of them.
    getRole();
}

void Product::getRole()
{
    role = Preferences::instance().getString(QStringLiteral("role"));
    rebuild();
}

void Product::rebuild()
{
    m_titleBar->setTitle(product->nom.toUpper());
    m_picture->setPixmap(ProductPicture::ofImage(product->image, kPicture, QStringLiteral(":/images/default.svg")));
    m_prix->setText(XalisFormat::format(product->prix) + QStringLiteral("f"));
    m_barcode->setText(product->upcean);
    // Only the role "4" shows the button. An absent role (nullopt) or any other value hides it.
    m_addStock->setVisible(role && *role == u"4");

    // The history is read afresh at every build: a receipt just recorded shows last.
    QList<std::shared_ptr<AllStock>> entries;
    // Each stock entry is a variant. Only entries holding an AllStock record are kept, in the
    // order getStock gives them; any other alternative is skipped.
    for (const Boxes::StockEntry &entry : Boxes::getStock(product->pid)) {
        if (const auto *stock = std::get_if<std::shared_ptr<AllStock>>(&entry)) {
            entries.append(*stock);
        }
    }
    buildContent(entries);
}

void Product::buildContent(const QList<std::shared_ptr<AllStock>> &entries)
{
    // The cast gives both branches of ?: the type QWidget*. An empty list shows the label page;
    // otherwise the table shows.
    m_history->setCurrentWidget(entries.isEmpty() ? static_cast<QWidget *>(m_noStock) : m_table);
    // Rows past the new count are dropped, and the loop replaces every cell of the rest, so no
    // stale row survives. For example, with 5 rows shown and 3 entries read, rows 3 and 4 go and
    // rows 0 to 2 get new items.
    m_table->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const AllStock &stock = *entries.at(row);
        // There are four cells in column order, matching the table's four columns: date, quantity,
        // purchase price with "f", and supplier name.
        const QStringList cells{stock.date, stock.quant, XalisFormat::format(stock.achat) + QStringLiteral("f"),
                                supplierName(stock.provider)};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            item->setTextAlignment(Qt::AlignCenter);
            m_table->setItem(row, column, item);
        }
    }
}

// Returns the editor, or null when there is no navigator, in which case no dialog is shown.
QWidget *Product::ShowdialogsEdit(const std::shared_ptr<AllProduct> &record)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return nullptr;
    }
    auto *editor = new EditProduit(record);
    nav->showDialog(editor);
    nav->whenClosed(editor, this, [this](const QVariant &result) {
        // A tap outside closes the dialog without a record: nothing changes.
        if (const auto edited = result.value<std::shared_ptr<AllProduct>>()) {
            // The page now holds the edited record. Later rebuilds, both buttons and shownProduct
            // all use it.
            product = edited;
            rebuild();
        }
    });
    return editor;
}

QWidget *Product::ShowdialogStock(const std::shared_ptr<AllProduct> &record)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        return nullptr;
    }
    auto *form = new Addeur(record);
    nav->showDialog(form);
    // The page rebuilds whatever the form hands back, since the history is always read afresh from
    // the box.
    nav->whenClosed(form, this, [this](const QVariant &) { rebuild(); });
    return form;
}

void Product::showLabels()
{
    if (Navigator *nav = Navigator::instance()) {
        // The label dialog gets the record the page holds at the moment of the click.
        nav->showDialog(new CreatFile(product));
    }
}
