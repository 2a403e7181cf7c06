/*
 * Builds a searchable product list: a title bar, a search line with a "+" button, and a stack that
 * shows either an empty-text label or a list view over ProductListModel drawn by
 * ProductRowDelegate. The rows field holds the current result of Boxes::searchProducts, and every
 * change to it goes through rebuild(), which hands it to the model and picks the stack page.
 * Subclasses supply openAddForm() and openProduct(). The list asks the Navigator to be told when
 * those widgets close: after the add form it reads every record again, after a product page it
 * only redraws.
 */
#include "product/cataloguelist.h"

#include "common/appfonts.h"
#include "common/viewkit.h"
#include "models/allproduct.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "product/productlistmodel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

CatalogueList::CatalogueList(const Look &look, QWidget *parent)
    : QWidget(parent)
    , rows(Boxes::searchProducts(QString()))
    , m_titleBar(new TitleBar(look.title, true, this))
{
    setObjectName(look.objectName);
    ViewKit::fillBackground(this, Qt::white);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_titleBar);

    auto *line = new QHBoxLayout;
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(10);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchLineEdit"));
    m_search->setPlaceholderText(QStringLiteral("Rechercher"));
    m_search->setFont(AppFonts::poppinsFont(14));
    m_search->setMinimumHeight(44);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #D0D0D0; border-radius: 8px; padding-left: 34px; }"));
    // The magnifier is a child of the line edit, placed inside its left edge; the 34px left
    // padding of the style sheet keeps typed text clear of it.
    auto *magnifier = new QLabel(QString(QChar(0xF002)), m_search);
    QFont icon(AppFonts::icons());
    icon.setPixelSize(14);
    icon.setWeight(QFont::Black);
    magnifier->setFont(icon);
    magnifier->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    magnifier->move(12, 14);
    connect(m_search, &QLineEdit::textChanged, this, &CatalogueList::onSearch);
    line->addWidget(m_search, 1);

    m_add = new QPushButton(QStringLiteral("+"), this);
    m_add->setObjectName(QStringLiteral("addButton"));
    m_add->setFixedSize(44, 44);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setFont(AppFonts::poppinsFont(22, QFont::Bold));
    connect(m_add, &QPushButton::clicked, this, &CatalogueList::onAdd);
    line->addWidget(m_add);
    column->addLayout(line);

    m_content = new QStackedWidget(this);
    m_empty = new QLabel(look.emptyText, m_content);
    m_empty->setObjectName(QStringLiteral("emptyLabel"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(AppFonts::poppinsFont(16));
    m_list = new QListView(m_content);
    m_list->setObjectName(QStringLiteral("productsListView"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_model = new ProductListModel(look.pictureAsset, m_list);
    m_delegate = new ProductRowDelegate(look.layout, m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    connect(m_list, &QListView::clicked, this, &CatalogueList::onRowClicked);
    m_content->addWidget(m_empty);
    m_content->addWidget(m_list);
    column->addWidget(m_content, 1);

    // An opaque ARGB colour; setAccent styles the delegate and the "+" button together.
    setAccent(QColor(0xFF003FA2));
    // The model gets the rows here, so rebuild below finds them equal and only refreshes.
    m_model->setRows(rows);
    rebuild();
}

void CatalogueList::setAccent(const QColor &accent)
{
    m_delegate->setAccent(accent);
    m_add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; }")
                             .arg(accent.name()));
    // The delegate paints the rows, so the viewport is repainted to show the new accent.
    m_list->viewport()->update();
}

void CatalogueList::rebuild()
{
    // A different set of rows resets the model; the same set only refreshes it, for instance when
    // a record it holds changed in place.
    if (m_model->rows() != rows) {
        m_model->setRows(rows);
    } else {
        m_model->refresh();
    }
    // An empty result, from an empty box or from a search matching nothing, shows the empty text
    // instead of the list.
    m_content->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
}

void CatalogueList::showEvent(QShowEvent *event)
{
    // Pushed, the list goes back to the screen below; as a page of the
    // shell there is nothing to go back to.
    if (auto *back = m_titleBar->findChild<QToolButton *>(QStringLiteral("backButton"))) {
        back->setVisible(qobject_cast<Navigator *>(parentWidget()) != nullptr);
    }
    QWidget::showEvent(event);
}

void CatalogueList::onSearch(const QString &text)
{
    rows = Boxes::searchProducts(text);
    rebuild();
}

void CatalogueList::onAdd()
{
    Navigator *nav = Navigator::instance();
    QWidget *form = openAddForm();
    if (!nav || !form) {
        return;
    }
    // Added or not, the list shows every record again; the search text
    // stays in its box until it changes.
    nav->whenClosed(form, this, [this](const QVariant &) {
        rows = Boxes::searchProducts(QString());
        rebuild();
    });
}

void CatalogueList::onRowClicked(const QModelIndex &index)
{
    // A row without a product in ProductRole, or a missing Navigator, makes the click do nothing.
    const auto product = index.data(ProductListModel::ProductRole).value<std::shared_ptr<AllProduct>>();
    Navigator *nav = Navigator::instance();
    if (!product || !nav) {
        return;
    }
    if (QWidget *page = openProduct(product)) {
        // The records are not searched again here: rebuild only refreshes the rows already held.
        nav->whenClosed(page, this, [this](const QVariant &) { rebuild(); });
    }
}
