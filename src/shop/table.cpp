/*
 * Lists the restaurant's tables with their counts and opens the dialog that adds one. The
 * constructor builds the title bar with its add button, the blue header, the empty label and the
 * scroll area of rows, then calls rebuild. rebuild reads the tables box into tables and hands it
 * to buildContent, which replaces the rows and shows either the list or the empty label.
 * Showdialogshow opens AddTable and calls rebuild when it closes.
 */
#include "shop/table.h"

#include "common/appfonts.h"
#include "common/viewkit.h"
#include "models/alltabale.h"
#include "models/boxes.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "shop/addtable.h"
#include "store/box.h"
#include "store/boxerror.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using AppFonts::poppinsFont;

namespace {

const QColor kBlue(0xFF003FA2);
// The header's NBC label and each row's badge cell share this width, so the column lines up.
constexpr int kNbcColumn = 70;

} // namespace

Tabale::Tabale(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"tabaleWidget"_s);
    ViewKit::fillBackground(this, Qt::white);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *titleBar = new TitleBar(u"TABLES"_s, true, this);
    auto *add = new QToolButton(titleBar);
    add->setObjectName(u"addTableButton"_s);
    add->setText(QString(QChar(0xF067))); // plus
    QFont icon(AppFonts::icons());
    icon.setPixelSize(20);
    icon.setWeight(QFont::Black);
    add->setFont(icon);
    add->setAutoRaise(true);
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(u"QToolButton { color: %1; }"_s.arg(kBlue.name()));
    connect(add, &QToolButton::clicked, this, &Tabale::Showdialogshow);
    // The add button joins the title bar only when its layout is a horizontal row.
    if (auto *row = qobject_cast<QHBoxLayout *>(titleBar->layout())) {
        row->addWidget(add);
    }
    column->addWidget(titleBar);

    auto *header = new QFrame(this);
    header->setObjectName(u"tablesHeaderFrame"_s);
    header->setStyleSheet(u"#tablesHeaderFrame { background: %1; }"_s.arg(kBlue.name()));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 10, 20, 10);
    QLabel *numero = ViewKit::label(u"Numero Table"_s, poppinsFont(15, QFont::DemiBold), u"numeroHeaderLabel"_s, header);
    numero->setStyleSheet(u"color: white;"_s);
    headerRow->addWidget(numero, 1);
    QLabel *nbcHeader = ViewKit::label(u"NBC"_s, poppinsFont(15, QFont::DemiBold), u"nbcHeaderLabel"_s, header);
    nbcHeader->setStyleSheet(u"color: white;"_s);
    nbcHeader->setFixedWidth(kNbcColumn);
    nbcHeader->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(nbcHeader);
    column->addWidget(header);

    m_empty = ViewKit::label(u"Aucune Table!"_s, poppinsFont(18), u"emptyLabel"_s, this);
    m_empty->setAlignment(Qt::AlignCenter);
    // The empty label and the scroll area both take the spare height; buildContent shows only one
    // of them at a time.
    column->addWidget(m_empty, 1);

    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(u"tablesScrollArea"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent; setWidget makes the scroll area its owner.
    m_rows = new QWidget;
    m_rows->setObjectName(u"tablesRowsWidget"_s);
    m_rowsColumn = new QVBoxLayout(m_rows);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(0);
    // The trailing stretch keeps rows packed at the top and is the one item buildContent keeps.
    m_rowsColumn->addStretch(1);
    scroll->setWidget(m_rows);
    column->addWidget(scroll, 1);

    rebuild();
}

QString Tabale::numeroText(const AllTabale &table)
{
    // Box keys start at 0, so the table stored under key 0 reads "N°: 1".
    return u"N°: "_s + QString::number(table.boxKey() + 1);
}

void Tabale::rebuild()
{
    // The list is emptied first, so a failed read shows the empty label rather than old rows.
    tables.clear();
    try {
        for (auto &table : Boxes::getTabales()->records<AllTabale>()) {
            tables.append(std::move(table));
        }
    } catch (const BoxError &e) {
        // The records are fetched before the loop starts, so an error there appends nothing and
        // the page shows "Aucune Table!".
        qWarning().noquote() << "tables not read:" << e.message();
    }
    buildContent(tables);
}

void Tabale::buildContent(const QList<std::shared_ptr<AllTabale>> &list)
{
    // Everything but the closing stretch goes.
    ViewKit::clearLayout(m_rowsColumn, 1);
    // Each row goes in at the next position, ahead of the stretch, which keeps the list's order.
    int at = 0;
    for (const auto &table : list) {
        QWidget *row = buildTransaction(*table, m_rows);
        m_rowsColumn->insertWidget(at++, row);
        // Widgets added to a parent that is already visible stay hidden until shown.
        row->show();
    }
    m_empty->setVisible(list.isEmpty());
    m_scroll->setVisible(!list.isEmpty());
}

QWidget *Tabale::buildTransaction(const AllTabale &table, QWidget *parent)
{
    auto *row = new QFrame(parent);
    row->setObjectName(u"tableRowFrame"_s);
    // The badge's look is set on the row by the badge label's object name.
    row->setStyleSheet(u"#tableRowFrame { border-bottom: 1px solid #E0E0E0; }"
                       " #nbcBadgeLabel { background: #FFB300; color: white; border-radius: 10px; padding: 2px 8px; }"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(20, 12, 20, 12);
    line->addWidget(ViewKit::label(numeroText(table), poppinsFont(16, QFont::Medium), u"numeroLabel"_s, row), 1);
    auto *cell = new QWidget(row);
    cell->setFixedWidth(kNbcColumn);
    auto *cellRow = new QHBoxLayout(cell);
    cellRow->setContentsMargins(0, 0, 0, 0);
    // The count text is shown as stored.
    QLabel *badge = ViewKit::label(table.nbc, poppinsFont(14, QFont::DemiBold), u"nbcBadgeLabel"_s, cell);
    badge->setAlignment(Qt::AlignCenter);
    cellRow->addWidget(badge, 0, Qt::AlignCenter);
    line->addWidget(cell);
    return row;
}

void Tabale::Showdialogshow()
{
    Navigator *nav = Navigator::instance();
    // Without a navigator there is nowhere to show the dialog, so nothing happens.
    if (!nav) {
        return;
    }
    auto *dialog = new AddTable;
    nav->showDialog(dialog, true);
    // However it closes (added, or a tap outside), the list is read again.
    nav->whenClosed(dialog, this, [this](const QVariant &) { rebuild(); });
}
