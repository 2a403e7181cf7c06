/*
 * Builds the monthly statistics screen. Three tabs choose among sales, credit sales and expenses;
 * each list is grouped into calendar-month rows, with a grand total below. The constructor reads
 * all three month lists once and reverses them, then builds the title bar, the tab row, a scroll
 * area of rows ending in a stretch, and the total bar. setMode stores the tab's number, and
 * rebuild redraws everything from it: the tab styles, one row per group from groupByMonth, and the
 * summed total. Clicking a row reads that month's records from the sales box by key and pushes a
 * Statistiques page for them.
 */
#include "shop/analytics.h"

#include "common/appfonts.h"
#include "common/viewkit.h"
#include "models/allvente.h"
#include "navigation/navigator.h"
#include "navigation/src/titlebar.h"
#include "shop/statistiques.h"
#include "shop/totalbar.h"
#include "store/box.h"
#include "store/boxerror.h"

#include <QDate>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using AppFonts::poppinsFont;

namespace {
// A shop icon at the right of a title bar; it does nothing.
void addShopIcon(TitleBar *bar)
{
    QFont icon(AppFonts::icons());
    icon.setPixelSize(18);
    icon.setWeight(QFont::Black);
    // The label only shows the icon; it is appended to the bar's own layout, after the items
    // already there.
    QLabel *shop = ViewKit::label(QString(QChar(0xF54E)), icon, u"shopIconLabel"_s, bar); // shop
    shop->setStyleSheet(u"color: #003FA2;"_s);
    bar->layout()->addWidget(shop);
}
} // namespace

Analytics::Analytics(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"analyticsWidget"_s);
    ViewKit::fillBackground(this, Qt::white);

    // The lists, newest first, by box key: a month's records are built when
    // it is opened.
    for (int type = 1; type <= 3; ++type) {
        // Types 1, 2 and 3 fill ventes, credits and depenses, the same numbering that mode and
        // listOf use.
        QList<Boxes::MonthEntry> &list = type == 1 ? ventes : type == 2 ? credits : depenses;
        list = Boxes::getMonthEntries(type);
        // Reversing makes groupByMonth meet the newest entries first, so their month heads the
        // rows.
        std::reverse(list.begin(), list.end());
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new TitleBar(u"Statistiques"_s, true, this);
    addShopIcon(title);
    column->addWidget(title);

    auto *tabs = new QWidget(this);
    tabs->setObjectName(u"tabsWidget"_s);
    tabs->setAttribute(Qt::WA_StyledBackground);
    tabs->setStyleSheet(u"#tabsWidget { border-bottom: 3px solid #003FA2; }"_s);
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(16, 6, 16, 6);
    tabRow->setSpacing(10);
    const std::array<QString, 3> captions{u"VENTES"_s, u"CREDITS"_s, u"DÉPENSES"_s};
    const std::array<QString, 3> names{u"ventesTabButton"_s, u"creditsTabButton"_s, u"depensesTabButton"_s};
    for (std::size_t i = 0; i < 3; ++i) {
        QPushButton *tab = ViewKit::flatButton(captions[i], names[i], tabs);
        tab->setFont(poppinsFont(13, QFont::DemiBold));
        tab->setFixedHeight(38);
        // i is captured by value, so each tab sets its own mode, 1 to 3.
        connect(tab, &QPushButton::clicked, this, [this, i] { setMode(int(i) + 1); });
        tabRow->addWidget(tab, 1);
        m_tabs[i] = tab;
    }
    column->addWidget(tabs);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"monthsScrollArea"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_rows = new QWidget(scroll);
    m_rows->setObjectName(u"monthRowsWidget"_s);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(16, 8, 16, 8);
    m_rowsLayout->setSpacing(0);
    // The stretch is the layout's last item; rebuild keeps it and inserts rows ahead of it, so a
    // few rows stay at the top.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rows);
    column->addWidget(scroll, 1);

    m_totalBar = new TotalBar(this);
    column->addWidget(m_totalBar);

    // Draws the sales tab first, since mode starts at 1.
    rebuild();
}

QList<Analytics::MonthGroup> Analytics::groupByMonth(const QList<Boxes::MonthEntry> &entries)
{
    QList<MonthGroup> groups;
    QHash<qint64, qsizetype> byMonth; // yyyyMM -> index in groups
    const QLocale french(QLocale::French, QLocale::France);
    for (const Boxes::MonthEntry &entry : entries) {
        // A negative month joins no group and adds nothing to any total.
        if (entry.month < 0) {
            continue;
        }
        auto found = byMonth.constFind(entry.month);
        if (found == byMonth.constEnd()) {
            // On a month's first entry, its group index is recorded and a group is appended with
            // no keys and a zero total.
            found = byMonth.insert(entry.month, groups.size());
            // month is yyyyMM: 202403 gives year 202403/100 = 2024 and month 202403%100 = 3, so
            // the first of March 2024, shown as "mars 2024" in the French locale.
            const QDate first(int(entry.month / 100), int(entry.month % 100), 1);
            groups.append({french.toString(first, u"MMMM yyyy"_s), {}, 0});
        }
        // Later entries of a month join its group wherever they fall in the list, so groups keep
        // the order of each month's first entry.
        MonthGroup &group = groups[*found];
        group.keys.append(entry.key);
        group.total += entry.montant;
    }
    return groups;
}

const QList<Boxes::MonthEntry> &Analytics::listOf(int m) const
{
    // Any mode other than 2 or 3 falls back to the sales list.
    return m == 2 ? credits : m == 3 ? depenses : ventes;
}

void Analytics::setMode(int newMode)
{
    // There is no check against the current mode, so pressing the active tab rebuilds the same
    // rows.
    mode = newMode;
    rebuild();
}

void Analytics::rebuild()
{
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        const bool on = int(i) + 1 == mode;
        // Only the active tab is filled blue; the others get a grey outline.
        m_tabs[i]->setStyleSheet(on ? u"QPushButton { background: #003FA2; color: white; border: none; border-radius: 6px; }"_s
                                    : u"QPushButton { background: #EEEEEE; color: black; border: 1px solid #9E9E9E;"
                                      u" border-radius: 6px; }"_s);
    }

    // Rows of the previous mode go; the stretch at the end stays.
    ViewKit::clearLayout(m_rowsLayout, 1);
    // Groups are recomputed from the stored lists on each rebuild rather than kept per tab.
    const QList<MonthGroup> groups = groupByMonth(listOf(mode));
    qint64 total = 0;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        QWidget *row = buildTransactions(groups.at(i), int(i));
        // Inserting at i puts row i before the trailing stretch, keeping the months in order from
        // top to bottom.
        m_rowsLayout->insertWidget(int(i), row);
        row->show();
        total += groups.at(i).total;
    }
    // The grand total sums the month totals of the shown list: months of 15000 and 2500 give
    // 17500, formatted with "f cfa" appended.
    m_totalBar->setTotal(xalisFormat(QString::number(total)) + u"f cfa"_s);
}

QWidget *Analytics::buildTransactions(const MonthGroup &group, int index)
{
    const qint64 sum = group.total;
    // The index goes into the object name, so each month row has its own name, starting with
    // monthRow0Button.
    QPushButton *row = ViewKit::flatButton(QString(), u"monthRow%1Button"_s.arg(index), m_rows);
    row->setFixedHeight(58);
    row->setStyleSheet(u"QPushButton { background: white; border: none; border-bottom: 1px solid #E0E0E0; }"
                       u"QPushButton:hover { background: #F7F9FC; }"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 8, 4, 8);
    QLabel *label = ViewKit::label(group.label, poppinsFont(14, QFont::Bold), u"monthLabel"_s, row);
    label->setStyleSheet(u"background: #EEEEEE; border-radius: 8px; padding: 4px 12px;"_s);
    QLabel *amount = ViewKit::label(xalisFormat(QString::number(sum)) + u"f cfa"_s, AppFonts::merriweatherFont(15),
                                    u"monthSumLabel"_s, row);
    // Both labels let mouse events through, so a press anywhere on the row reaches the button.
    for (QLabel *l : {label, amount}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    line->addWidget(label);
    line->addStretch(1);
    line->addWidget(amount);
    // The mode is copied when the row is built, so the page opened later gets the tab this row was
    // drawn for.
    const int forMode = mode;
    // group is captured by copy, because the list in rebuild is a local that is gone once rebuild
    // returns.
    connect(row, &QPushButton::clicked, this, [group, forMode] {
        Navigator *nav = Navigator::instance();
        if (!nav) {
            return;
        }
        Boxes::Ventes records;
        // Each key yields at most one record, so this reserve covers every case.
        records.reserve(group.keys.size());
        try {
            const Box *box = Boxes::getVentes();
            for (const qint64 key : group.keys) {
                // Keys are narrowed to 32 bits for BoxKey, and a key that gives no AllVente is
                // skipped.
                if (auto vente = box->get(BoxKey(std::uint32_t(key))).as<AllVente>()) {
                    records.append(std::move(vente));
                }
            }
        } catch (const BoxError &e) {
            // After a read error, the records read so far are kept and the page still opens with
            // them.
            qWarning().noquote() << "month's transactions not read:" << e.message();
        }
        nav->push(new Statistiques(records, group.label, forMode));
    });
    return row;
}
