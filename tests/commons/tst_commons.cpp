/*
 * Tests the shared helpers through Qt data-driven tests: each *_data function adds named rows,
 * which the test of the same name reads back with QFETCH. The helpers covered are a dot-grouping
 * amount formatter, a line-edit formatter that groups digits with blanks while typing, and date
 * patterns, record parsing and age, all read from the pinnable Clock. Also covered are random
 * strings, password digests, saving the logo preference, page-slide positions, separator dashes, a
 * fitting tile grid and a fade shown while disabled. Several tests pin Clock, so cleanup resets it
 * after each one.
 */
#include "common/clock.h"
#include "common/commons.h"
#include "common/custompageroute.h"
#include "common/dateur.h"
#include "common/myseparator.h"
#include "common/thousandsseparatorinputformatter.h"
#include "common/utility.h"
#include "common/viewkit.h"
#include "common/xalisformat.h"
#include "platform/prefs/memorycredentialstore.h"
#include "platform/prefs/preferences.h"
#include "tempdatadir.h"
#include "vente/tilegrid.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using Value = ThousandsSeparatorInputFormatter::Value;
// Registers the formatter's text-and-caret pair as a metatype, so QTest columns and QFETCH can
// carry it.
Q_DECLARE_METATYPE(Value)

namespace {
// Builds milliseconds since the epoch from a local date and time, defaulting to noon, the form
// Clock::setFixed takes.
qint64 localMs(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch();
}
} // namespace

class TestCommons : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Clock::reset(); }

    // Rows show dots only for lengths of 4 to 9 digits: 999 and 10 digits stay as given. A leading
    // minus is kept outside the count, and empty or minus alone come back unchanged.
    void xalisFormat_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("returned");
        QTest::newRow("4 digits") << u"1000"_s << u"1.000"_s;
        QTest::newRow("5 digits") << u"25000"_s << u"25.000"_s;
        QTest::newRow("6 digits") << u"150000"_s << u"150.000"_s;
        QTest::newRow("7 digits") << u"1000000"_s << u"1.000.000"_s;
        QTest::newRow("8 digits") << u"12345678"_s << u"12.345.678"_s;
        QTest::newRow("9 digits") << u"123456789"_s << u"123.456.789"_s;
        QTest::newRow("3 digits") << u"999"_s << u"999"_s;
        QTest::newRow("1 digit") << u"5"_s << u"5"_s;
        QTest::newRow("10 digits") << u"1234567890"_s << u"1234567890"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("point at a digit slot") << u"1.000"_s << u"10.00"_s;
        QTest::newRow("negative 4") << u"-1500"_s << u"-1.500"_s;
        QTest::newRow("negative 3") << u"-500"_s << u"-500"_s;
        QTest::newRow("negative 7") << u"-1000000"_s << u"-1.000.000"_s;
        QTest::newRow("negative 10") << u"-1234567890"_s << u"-1234567890"_s;
        QTest::newRow("minus alone") << u"-"_s << u"-"_s;
    }

    void xalisFormat()
    {
        QFETCH(QString, given);
        QFETCH(QString, returned);
        XalisFormat formatter;
        // call both returns the result and stores it in lastResult, so the two must agree on every
        // row.
        QCOMPARE(formatter.call(given), std::optional<QString>(returned));
        QCOMPARE(formatter.lastResult, std::optional<QString>(returned));
    }

    // Blanks and no-break spaces, whether between groups or around the text, are dropped before
    // the dots are placed, e.g. "1 234 567" gives "1.234.567".
    void xalisFormatRemovesBlanksOfAmountTexts_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("returned");
        QTest::newRow("grouped field text") << u"12 500"_s << u"12.500"_s;
        QTest::newRow("two groups") << u"1 234 567"_s << u"1.234.567"_s;
        QTest::newRow("no-break space") << u"1\u00A0500"_s << u"1.500"_s;
        QTest::newRow("negative grouped") << u"-12 500"_s << u"-12.500"_s;
        QTest::newRow("short after blanks") << u" 500 "_s << u"500"_s;
    }

    void xalisFormatRemovesBlanksOfAmountTexts()
    {
        QFETCH(QString, given);
        QFETCH(QString, returned);
        QCOMPARE(XalisFormat::format(given), returned);
    }

    void xalisFormatAbsentGivesLastResult()
    {
        XalisFormat formatter;
        // With nothing given yet, an absent input yields no value. After a value, an absent input
        // repeats the last result.
        QVERIFY(!formatter.call(std::nullopt).has_value());
        QCOMPARE(formatter.call(u"1000"_s), std::optional<QString>(u"1.000"_s));
        QCOMPARE(formatter.call(std::nullopt), std::optional<QString>(u"1.000"_s));
    }

    // Each Value is text plus caret. For "typing at the end", old "1 234" with caret 5 becomes
    // "12345" with caret 5, and the result is "12 345" with caret 6. In "digit inside", the caret
    // in "19234" at 2 has three digits after it, and it still does at 3 in "19 234".
    void formatEditUpdate_data()
    {
        QTest::addColumn<Value>("oldValue");
        QTest::addColumn<Value>("newValue");
        QTest::addColumn<Value>("result");
        QTest::newRow("typing at the end") << Value{u"1 234"_s, 5} << Value{u"12345"_s, 5} << Value{u"12 345"_s, 6};
        QTest::newRow("fourth digit") << Value{u"123"_s, 3} << Value{u"1234"_s, 4} << Value{u"1 234"_s, 5};
        QTest::newRow("seven digits") << Value{u"123 456"_s, 7} << Value{u"1234567"_s, 7}
                                      << Value{u"1 234 567"_s, 9};
        QTest::newRow("deleted blank keeps text") << Value{u"1 234"_s, 2} << Value{u"1234"_s, 1}
                                                  << Value{u"1234"_s, 1};
        QTest::newRow("cleared") << Value{u"1 234"_s, 5} << Value{QString(), 0} << Value{QString(), 0};
        QTest::newRow("trailing blank deleted") << Value{u"12 "_s, 3} << Value{u"12"_s, 2} << Value{u"1"_s, 1};
        QTest::newRow("digit inside keeps distance from end")
            << Value{u"1 234"_s, 1} << Value{u"19234"_s, 2} << Value{u"19 234"_s, 3};
        QTest::newRow("deleting down to three") << Value{u"1 234"_s, 5} << Value{u"123"_s, 3} << Value{u"123"_s, 3};
    }

    void formatEditUpdate()
    {
        QFETCH(Value, oldValue);
        QFETCH(Value, newValue);
        QFETCH(Value, result);
        // formatEditUpdate is static: the result depends only on the old and new values, not on a
        // field.
        const Value got = ThousandsSeparatorInputFormatter::formatEditUpdate(oldValue, newValue);
        QCOMPARE(got.text, result.text);
        QCOMPARE(got.caret, result.caret);
    }

    void typedAmountIsGrouped_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::newRow("12345") << u"12345"_s << u"12 345"_s;
        QTest::newRow("1234567") << u"1234567"_s << u"1 234 567"_s;
        QTest::newRow("three digits") << u"500"_s << u"500"_s;
        // Letters, minus and point are dropped while typing, leaving only the digits 12345 to
        // group.
        QTest::newRow("letters and signs dropped") << u"1a2-3 4.5"_s << u"12 345"_s;
        QTest::newRow("only letters") << u"abc"_s << QString();
    }

    void typedAmountIsGrouped()
    {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QLineEdit field;
        // The formatter is made with the field and kept in no variable. The test sees it only
        // through the field's text and caret.
        new ThousandsSeparatorInputFormatter(&field);
        field.show();
        QTest::keyClicks(&field, keys);
        QCOMPARE(field.text(), shown);
        // After typing, the caret sits at the end of the grouped text, past any blanks the
        // formatter added.
        QCOMPARE(field.cursorPosition(), int(shown.size()));
    }

    void editingTheGroupedField()
    {
        QLineEdit field;
        new ThousandsSeparatorInputFormatter(&field);
        field.show();
        QTest::keyClicks(&field, u"1234"_s);
        QCOMPARE(field.text(), u"1 234"_s);

        // Deleting the blank leaves the digits as they are; the next key regroups.
        field.setCursorPosition(2);
        QTest::keyClick(&field, Qt::Key_Backspace);
        QCOMPARE(field.text(), u"1234"_s);
        field.end(false);
        QTest::keyClicks(&field, u"5"_s);
        QCOMPARE(field.text(), u"12 345"_s);
        QCOMPARE(field.cursorPosition(), 6);

        // A digit typed in the middle: the caret keeps its distance from the
        // end of the digits-only text: "19|2345" becomes "192| 345", both 4 from the end.
        field.setCursorPosition(1);
        QTest::keyClicks(&field, u"9"_s);
        QCOMPARE(field.text(), u"192 345"_s);
        QCOMPARE(field.cursorPosition(), 3);

        QTest::keyClick(&field, Qt::Key_End);
        QTest::keyClick(&field, Qt::Key_Backspace);
        // Backspace at the end of "192 345" leaves the digits 19234, which are regrouped as "19
        // 234".
        QCOMPARE(field.text(), u"19 234"_s);

        field.selectAll();
        QTest::keyClick(&field, Qt::Key_Delete);
        QCOMPARE(field.text(), QString());

        // Text the program sets is the starting point of the next edit.
        field.setText(u"12 500"_s);
        field.end(false);
        QTest::keyClicks(&field, u"0"_s);
        // The text set by the program is the base of the next edit: "12 500" plus a 0 gives the
        // digits 125000 and so "125 000".
        QCOMPARE(field.text(), u"125 000"_s);
    }

    void dateurPatterns_data()
    {
        // The index picks an entry of the patterns array built in the test, in the order isoDay,
        // day, record, displayDay, time.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("shown");
        QTest::newRow("isoDayFormat") << 0 << u"2024-03-07"_s;
        QTest::newRow("dayFormat") << 1 << u"07-03-2024"_s;
        QTest::newRow("recordFormat") << 2 << u"2024-03-07 09:05"_s;
        // The display day pattern ends in a blank, so the expected text does too.
        QTest::newRow("displayDayFormat") << 3 << u"07-03-2024 "_s;
        QTest::newRow("timeFormat") << 4 << u"09:05"_s;
    }

    void dateurPatterns()
    {
        QFETCH(int, which);
        QFETCH(QString, shown);
        // Pinning 9:05 on a set day makes every pattern's output fixed.
        Clock::setFixed(localMs(2024, 3, 7, 9, 5));
        const Dateur dateur;
        const QString patterns[] = {dateur.isoDayFormat, dateur.dayFormat, dateur.recordFormat,
                                    dateur.displayDayFormat, dateur.timeFormat};
        QCOMPARE(Dateur::format(dateur.now, patterns[which]), shown);
    }

    void dateurKeepsItsMoment()
    {
        // Dateur reads Clock when it is built. Pinned at 23:59 and moved two minutes on, the old
        // object still holds the 7th, while a new one sees the 8th.
        Clock::setFixed(localMs(2024, 3, 7, 23, 59));
        const Dateur dateur;
        Clock::advance(2 * 60 * 1000);
        QCOMPARE(dateur.now.date(), QDate(2024, 3, 7));
        QCOMPARE(Dateur().now.date(), QDate(2024, 3, 8));
    }

    // parseRecord keeps the date and the minute, drops seconds and fractions, and ignores text
    // after the minute. A day without a time, month 13 and empty text give an invalid result.
    void dateurReadsRecordDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("read");
        const QDateTime at(QDate(2024, 1, 31), QTime(14, 5));
        QTest::newRow("stored text") << u"2024-01-31 14:05:09.123456"_s << at;
        QTest::newRow("to the minute") << u"2024-01-31 14:05"_s << at;
        QTest::newRow("trailing text") << u"2024-01-31 14:05 Z whatever"_s << at;
        QTest::newRow("day only") << u"2024-01-31"_s << QDateTime();
        QTest::newRow("month 13") << u"2024-13-01 10:00"_s << QDateTime();
        QTest::newRow("empty") << QString() << QDateTime();
    }

    void dateurReadsRecordDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, read);
        const QDateTime got = Dateur::parseRecord(text);
        // Invalid results are compared only on validity, since there is no moment to match.
        QCOMPARE(got.isValid(), read.isValid());
        if (read.isValid()) {
            QCOMPARE(got, read);
        }
    }

    // The age counts whole years up to Clock's today. A 29 February birth reaches its birthday on
    // 1 March in a non-leap year, so 2023-02-28 gives 22 and 2023-03-01 gives 23. An invalid birth
    // date gives 0.
    void calculateAge_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<int>("age");
        QTest::newRow("birthday") << QDate(2024, 6, 15) << QDate(1990, 6, 15) << 34;
        QTest::newRow("day before birthday") << QDate(2024, 6, 14) << QDate(1990, 6, 15) << 33;
        QTest::newRow("month before birthday") << QDate(2024, 5, 20) << QDate(1990, 6, 15) << 33;
        QTest::newRow("month after birthday") << QDate(2024, 7, 1) << QDate(1990, 6, 15) << 34;
        QTest::newRow("29 February, 28th") << QDate(2023, 2, 28) << QDate(2000, 2, 29) << 22;
        QTest::newRow("29 February, 1 March") << QDate(2023, 3, 1) << QDate(2000, 2, 29) << 23;
        QTest::newRow("born today") << QDate(2024, 6, 15) << QDate(2024, 6, 15) << 0;
        QTest::newRow("no date") << QDate(2024, 6, 15) << QDate() << 0;
    }

    void calculateAge()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, birth);
        QFETCH(int, age);
        // Pins the clock at 10:00 on the row's today, so the age is computed against that date.
        Clock::setFixed(QDateTime(today, QTime(10, 0)).toMSecsSinceEpoch());
        QCOMPARE(::calculateAge(birth), age);
    }

    void randomStringsAreTenAlphanumerics()
    {
        // The alphabet holds 62 characters: 26 upper, 26 lower and 10 digits.
        static const QString alphabet = u"AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890"_s;
        QSet<QString> seen;
        QSet<QChar> used;
        for (int i = 0; i < 200; ++i) {
            const QString s = getRandomString();
            QCOMPARE(s.size(), 10);
            for (QChar c : s) {
                QVERIFY2(alphabet.contains(c), qPrintable(s));
                used.insert(c);
            }
            seen.insert(s);
        }
        // All 200 strings must differ, and each must have exactly 10 characters drawn only from
        // the alphabet.
        QCOMPARE(seen.size(), 200);
        QVERIFY(used.size() > 55); // 2000 draws over 62 characters reach nearly all of them
    }

    void passwordDigestIsLowerHexSha1OfUtf8_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("digest");
        QTest::newRow("ascii") << u"abc"_s << u"a9993e364706816aba3e25717850c26c9cd0d89d"_s;
        // Each digest is 40 lowercase hex characters. The empty row checks that an empty password
        // still yields a digest rather than nothing.
        QTest::newRow("empty") << QString() << u"da39a3ee5e6b4b0d3255bfef95601890afd80709"_s;
        // UTF-8 bytes, not Latin-1: "é" is c3 a9.
        QTest::newRow("accent") << u"é"_s << u"bf15be717ac1b080b4f1c456692825891ff5073d"_s;
    }

    void passwordDigestIsLowerHexSha1OfUtf8()
    {
        QFETCH(QString, password);
        QFETCH(QString, digest);
        QCOMPARE(passwordDigest(password), digest);
    }

    void saveImageWritesTheLogoPreference()
    {
        // The preference file lives in a temporary data directory, so the test touches no real
        // settings.
        TempDataDir dir;
        const QString file = dir.filePath(u"preferences.json"_s);
        {
            Preferences prefs(file, std::make_shared<MemoryCredentialStore>());
            prefs.load();
            prefs.setString(u"boutique"_s, u"Chez Awa"_s);
            // saveImage finds the preferences through the global instance, so the instance is set
            // before the call and cleared before prefs is destroyed.
            Preferences::setInstance(&prefs);
            QVERIFY(Utility::saveImage(u"iVBORw0KGgo="_s));
            Preferences::setInstance(nullptr);
        }
        // prefs has left scope here, so reading a new object from the same file shows what was
        // written to disk. The logo is added, and the existing key survives.
        Preferences reread(file, std::make_shared<MemoryCredentialStore>());
        QVERIFY(reread.load());
        QCOMPARE(reread.getString(u"logo"_s), u"iVBORw0KGgo="_s);
        QCOMPARE(reread.getString(u"boutique"_s), u"Chez Awa"_s);
    }

    // positionAt gives the page offset for a progress from 0 to 1. At 0 the page lies one full
    // area height or width off on the side named in the row, e.g. Right starts at x -100 for a
    // 100-wide area. Halfway it is at half that, and at 1 it is at the origin.
    void pageRouteSlidesFromItsSide_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QPoint>("start");
        using D = CustomPageRoute::Direction;
        QTest::newRow("up: from below") << int(D::Up) << QPoint(0, 50);
        QTest::newRow("right: from the left") << int(D::Right) << QPoint(-100, 0);
        QTest::newRow("down: from above") << int(D::Down) << QPoint(0, -50);
        QTest::newRow("left: from the right") << int(D::Left) << QPoint(100, 0);
    }

    void pageRouteSlidesFromItsSide()
    {
        QFETCH(int, direction);
        QFETCH(QPoint, start);
        const auto d = CustomPageRoute::Direction(direction);
        const QRect area(0, 0, 100, 50);
        QCOMPARE(CustomPageRoute::positionAt(d, area, 0.0), start);
        QCOMPARE(CustomPageRoute::positionAt(d, area, 0.5), start / 2);
        QCOMPARE(CustomPageRoute::positionAt(d, area, 1.0), QPoint(0, 0));
    }

    // Rows give the dash count for a width with dashes 5 by 2: 99 gives 9, 100 gives 10, 10 gives
    // 1 and 5 gives none.
    void separatorDashes_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("count");
        QTest::newRow("99") << 99.0 << 9;
        QTest::newRow("100") << 100.0 << 10;
        QTest::newRow("5") << 5.0 << 0;
        QTest::newRow("10") << 10.0 << 1;
    }

    void separatorDashes()
    {
        QFETCH(qreal, width);
        QFETCH(int, count);
        const QList<QRectF> dashes = MySeparator::dashes(width, 2);
        QCOMPARE(dashes.size(), count);
        // With two or more dashes, the first starts at 0, the last ends exactly at the width, and
        // all are evenly spaced.
        if (count > 1) {
            QCOMPARE(dashes.constFirst().left(), 0.0);
            QCOMPARE(dashes.constLast().right(), width);
            const qreal gap = dashes.at(1).left() - dashes.at(0).left();
            for (int i = 1; i < count; ++i) {
                QCOMPARE(dashes.at(i).left() - dashes.at(i - 1).left(), gap);
            }
        }
        for (const QRectF &dash : dashes) {
            QCOMPARE(dash.size(), QSizeF(5, 2));
        }
    }

    // A grid that does not scroll makes only the tiles that fit; a resize
    // keeps those already made, makes the ones that now fit and drops the
    // ones that no longer do. A new factory starts afresh.
    void fitGridKeepsItsTilesAcrossResizes()
    {
        QWidget window;
        auto *grid = new TileGrid(TileGrid::Fill::Fit, 100, 10, 1.0, &window);
        QList<qsizetype> made;
        const auto factory = [&made](qsizetype i, QWidget *parent) {
            made.append(i);
            auto *tile = new QWidget(parent);
            tile->setObjectName(QString::number(i));
            return tile;
        };
        // The grid is sized before the factory is given, so the first layout already knows how
        // many tiles fit.
        grid->resize(330, 100); // 3 columns of tiles 103.3 wide and high, one row
        grid->setTileFactory(50, factory);
        window.show();
        // The factory is asked only for the indices that fit, not for all 50.
        QCOMPARE(made, (QList<qsizetype>{0, 1, 2}));
        const QList<QWidget *> first = grid->tiles();

        grid->resize(330, 200); // two rows
        QCOMPARE(made, (QList<qsizetype>{0, 1, 2, 3, 4, 5}));
        // The tiles made first are the same widgets after the resize; only indices 3 to 5 are new.
        QCOMPARE(grid->tiles().mid(0, 3), first);
        // Tile 4 is second column and second row. With 10 between tiles, each starts at 103.3 plus
        // 10, i.e. 113, and its size shows as 104.
        QCOMPARE(grid->tiles().at(4)->geometry(), QRect(113, 113, 104, 104));

        grid->resize(330, 60); // back to one row
        // Shrinking drops the second row's tiles without calling the factory again, so six calls
        // remain.
        QCOMPARE(grid->tiles(), first);
        QCOMPARE(made.size(), 6);

        // A new factory replaces every tile: with a count of 2 it makes two new ones, and none of
        // the old widgets remain.
        grid->setTileFactory(2, factory);
        QCOMPARE(made.size(), 8);
        QCOMPARE(grid->tiles().size(), 2);
        QVERIFY(!grid->tiles().contains(first.at(0)));
    }

    // The fade follows the widget's own state and its parent's.
    void fadeShowsOnlyWhileDisabled()
    {
        QWidget parent;
        auto *button = new QPushButton(u"VENTE"_s, &parent);
        // The call reports success, and no effect is set while the button is enabled.
        QVERIFY(ViewKit::fadeWhenDisabled(button));
        QVERIFY(!button->graphicsEffect());
        button->setEnabled(false);
        QVERIFY(qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect()));
        button->setEnabled(true);
        QVERIFY(!button->graphicsEffect());
        // Disabling the parent alone is enough to fade the child, and enabling it removes the
        // fade.
        parent.setEnabled(false);
        QVERIFY(qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect()));
        parent.setEnabled(true);
        QVERIFY(!button->graphicsEffect());

        // Made inside a disabled parent, it starts faded.
        parent.setEnabled(false);
        auto *later = new QPushButton(u"CREDIT"_s, &parent);
        QVERIFY(ViewKit::fadeWhenDisabled(later));
        // A widget already disabled through its parent gets its fade when the call is made.
        QVERIFY(later->graphicsEffect());
    }

    // A widget holds one graphics effect, and setting another deletes it:
    // an effect the widget has for its own sake, given before or after the
    // fade was asked for, is never replaced nor taken off by the fade.
    void fadeLeavesAWidgetsOwnEffect_data()
    {
        QTest::addColumn<bool>("opacity"); // the widget's own effect is an opacity effect too
        QTest::addColumn<int>("given");    // 0: before the fade is asked for; 1: after; 2: while faded
        QTest::newRow("shadow before") << false << 0;
        QTest::newRow("opacity before") << true << 0;
        QTest::newRow("shadow after") << false << 1;
        QTest::newRow("opacity while faded") << true << 2;
    }

    // The own effect is given before the fade is asked for, after it, or while the button is
    // faded. In every case that effect must stay in place through later enable and disable
    // changes.
    void fadeLeavesAWidgetsOwnEffect()
    {
        QFETCH(bool, opacity);
        QFETCH(int, given);
        QPushButton button(u"Crédit"_s);
        button.setObjectName(u"creditButton"_s);
        QPointer<QGraphicsEffect> own;
        const auto giveOwn = [&] {
            // Both effects take the button as parent, so QPointer own turns null if either is
            // deleted.
            own = opacity ? static_cast<QGraphicsEffect *>(new QGraphicsOpacityEffect(&button))
                          : new QGraphicsDropShadowEffect(&button);
            button.setGraphicsEffect(own);
        };
        if (given == 0) {
            giveOwn();
            // A warning naming the object is expected. If it is not emitted the test fails, and
            // the call returns false, leaving the own effect alone.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"creditButton.*not faded"_s));
            QVERIFY(!ViewKit::fadeWhenDisabled(&button));
        } else {
            QVERIFY(ViewKit::fadeWhenDisabled(&button));
            if (given == 2) {
                button.setEnabled(false);
                QVERIFY(button.graphicsEffect());
            }
            giveOwn();
        }
        QCOMPARE(button.graphicsEffect(), own.data());
        button.setEnabled(true);
        button.setEnabled(false);
        // A non-null own after disabling proves the fade neither deleted nor replaced the widget's
        // effect.
        QVERIFY(own);
        QCOMPARE(button.graphicsEffect(), own.data());
        button.setEnabled(true);
        QVERIFY(own);
        QCOMPARE(button.graphicsEffect(), own.data());
    }
};

QTEST_MAIN(TestCommons)
#include "tst_commons.moc"
