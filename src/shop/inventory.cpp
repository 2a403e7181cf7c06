/*
 * Lists the products with their stock and count columns, filtered by a search box or looked up by
 * a scanned barcode. Each search replaces `products` with Boxes::searchProducts(text), and rebuild
 * pushes that list into the list model. A stacked widget switches between the "Aucun produits!"
 * label and the list. A clicked row, or a scan whose text equals a product's upcean, opens an
 * InventorPage dialog through the Navigator. Its closing triggers rebuild so the rows reflect the
 * new count.
 */
#include "shop/inventory.h"

#include "common/appfonts.h"
#include "common/viewkit.h"
#include "models/allproduct.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "platform/scanner/barcodescanner.h"
#include "shop/inventor_page.h"
#include "shop/inventorylistmodel.h"
#include "shop/inventoryrowdelegate.h"
#include "store/box.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QColor kAccent(0xFF003FA2);
// A scanned text this short is no product barcode.
constexpr int kShortestScan = 8;

QLabel *headerLabel(const QString &text, const QString &name, QWidget *parent)
{
    QLabel *label = ViewKit::label(text, AppFonts::poppinsFont(14, QFont::Bold), name, parent);
    label->setStyleSheet(u"color: %1;"_s.arg(kAccent.name()));
    return label;
}
} // namespace

Inventory::Inventory(QWidget *parent)
    : QWidget(parent)
    , products(Boxes::searchProducts(QString()))
{
    setObjectName(u"inventoryWidget"_s);
    ViewKit::fillBackground(this, Qt::white);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Title bar in white on the accent colour.
    auto *titleBar = new TitleBar(u"INVENTAIRE"_s, true, this);
    ViewKit::fillBackground(titleBar, kAccent);
    // The title and back button are found by object name; if TitleBar names them differently, they
    // keep their default colours.
    if (auto *title = titleBar->findChild<QLabel *>(u"titleLabel"_s)) {
        title->setStyleSheet(u"color: white;"_s);
    }
    if (auto *back = titleBar->findChild<QToolButton *>(u"backButton"_s)) {
        back->setStyleSheet(u"QToolButton { color: white; border: none; }"_s);
    }
    column->addWidget(titleBar);

    // The search box and the scanner.
    auto *line = new QHBoxLayout;
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(10);
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"searchLineEdit"_s);
    m_search->setPlaceholderText(u"Rechercher"_s);
    m_search->setFont(AppFonts::poppinsFont(14));
    m_search->setMinimumHeight(44);
    m_search->setStyleSheet(u"QLineEdit { background: #EEEEEE; border: none; border-radius: 22px; padding-left: 38px; }"_s);
    auto *magnifier = new QLabel(QString(QChar(0xF002)), m_search);
    QFont icon(AppFonts::icons());
    icon.setPixelSize(14);
    icon.setWeight(QFont::Black);
    magnifier->setFont(icon);
    magnifier->setStyleSheet(u"color: #757575;"_s);
    // The magnifier is a child of the line edit placed inside its 38-pixel left padding, so typed
    // text never runs under the icon.
    magnifier->move(16, 14);
    connect(m_search, &QLineEdit::textChanged, this, &Inventory::onSearch);
    line->addWidget(m_search, 1);
    auto *scan = new QPushButton(QString(QChar(0xF02A)), this); // barcode
    scan->setObjectName(u"scanButton"_s);
    QFont big(AppFonts::icons());
    big.setPixelSize(34);
    big.setWeight(QFont::Black);
    scan->setFont(big);
    scan->setFixedSize(52, 48);
    scan->setCursor(Qt::PointingHandCursor);
    scan->setStyleSheet(u"QPushButton { color: %1; border: none; background: transparent; }"_s.arg(kAccent.name()));
    connect(scan, &QPushButton::clicked, this, &Inventory::scanCodeBarre);
    line->addWidget(scan);
    column->addLayout(line);

    // The header of the columns.
    auto *header = new QFrame(this);
    header->setObjectName(u"inventoryHeaderFrame"_s);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(u"#inventoryHeaderFrame { background: #F2F5FA; }"_s);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 8, 16, 8);
    headerRow->setSpacing(0);
    headerRow->addWidget(headerLabel(u"Designation"_s, u"designationHeaderLabel"_s, header), 1);
    for (const QString &name : {u"QTT"_s, u"QTR"_s, u"ECR"_s}) {
        QLabel *label = headerLabel(name, name.toLower() + u"HeaderLabel"_s, header);
        // Each header label uses the delegate's column width so the QTT, QTR and ECR titles sit
        // over the columns the delegate paints.
        label->setFixedWidth(InventoryRowDelegate::columnWidth);
        label->setAlignment(Qt::AlignCenter);
        headerRow->addWidget(label);
    }
    column->addWidget(header);

    m_content = new QStackedWidget(this);
    m_empty = ViewKit::label(u"Aucun produits!"_s, AppFonts::poppinsFont(16), u"emptyLabel"_s, m_content);
    m_empty->setAlignment(Qt::AlignCenter);
    m_list = new QListView(m_content);
    m_list->setObjectName(u"inventoryListView"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_model = new InventoryListModel(m_list);
    m_delegate = new InventoryRowDelegate(m_list);
    m_delegate->setAccent(kAccent);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    connect(m_list, &QListView::clicked, this, &Inventory::onRowClicked);
    m_content->addWidget(m_empty);
    m_content->addWidget(m_list);
    column->addWidget(m_content, 1);

    rebuild();
}

void Inventory::rebuild()
{
    buildContent(products);
}

void Inventory::buildContent(const Boxes::Products &rows)
{
    // When the product list is unchanged, as after a count dialog closes, the model is only
    // refreshed instead of receiving the rows again.
    if (m_model->rows() != rows) {
        m_model->setRows(rows);
    } else {
        m_model->refresh();
    }
    // An empty result, whether from the store or from a search that matches nothing, shows the
    // label instead of the list.
    m_content->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
}

void Inventory::onSearch(const QString &text)
{
    products = Boxes::searchProducts(text);
    rebuild();
}

void Inventory::onRowClicked(const QModelIndex &index)
{
    const auto product = index.data(InventoryListModel::ProductRole).value<std::shared_ptr<AllProduct>>();
    // A row whose index carries no product opens nothing.
    if (product) {
        Showdialogs(product);
    }
}

QWidget *Inventory::Showdialogs(const std::shared_ptr<AllProduct> &product)
{
    Navigator *nav = Navigator::instance();
    if (!nav) {
        // Without a Navigator no dialog is shown and the caller gets nullptr.
        return nullptr;
    }
    auto *page = new InventorPage(product);
    nav->showPageDialog(page, 500);
    // Recorded, dismissed or closed by its arrow: the rows show the latest count.
    nav->whenClosed(page, this, [this](const QVariant &) { rebuild(); });
    return page;
}

void Inventory::scanCodeBarre()
{
    // The overview is the scan's context: closed meanwhile, the answer is dropped.
    BarcodeScanner::scan(this, this, [this](const ScanResult &result) { onScanned(result); });
}

void Inventory::onScanned(const ScanResult &result)
{
    QString text;
    switch (result.kind) {
    case ScanResult::Kind::Text:
        text = result.text;
        break;
    // Nothing and Cancelled leave `text` empty, so they still rebuild below and then stop at the
    // length check.
    case ScanResult::Kind::Nothing:
    case ScanResult::Kind::Cancelled:
        break;
    case ScanResult::Kind::PlatformFailure:
    // Failures are logged and return before the visibility check, without rebuilding.
    case ScanResult::Kind::OtherFailure:
        qDebug().noquote() << "scan failed:" << result.error;
        return;
    }
    // Popped (or covered by another page) while the camera was open.
    if (!isVisible()) {
        return;
    }
    rebuild();
    if (text.size() < kShortestScan) {
        return;
    }
    std::shared_ptr<AllProduct> found;
    // The loop does not stop at a match, so when several products share a barcode the last one in
    // records() order is opened.
    for (const auto &product : Boxes::getProducts()->records<AllProduct>()) {
        if (product->upcean == text) {
            found = product;
        }
    }
    if (found) {
        Showdialogs(found);
    }
}
