// The embedded fonts and pictures: every one is in the resources and usable.
#include "common/appfonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QRawFont>
#include <QSvgRenderer>
#include <QTest>

class TestAssets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fontFilesAreEmbedded();
    void familyResolves_data();
    void familyResolves();
    void iconFontHasSolidGlyphs();
    void imageDecodes_data();
    void imageDecodes();
};

void TestAssets::initTestCase()
{
    // Aborts the whole case when loading fails. Every later family lookup depends on the faces
    // this call registers with the font database.
    QVERIFY(AppFonts::load());
}

void TestAssets::fontFilesAreEmbedded()
{
    // QDir::Name sorts the listing, so it compares exactly with the alphabetical list below. An
    // extra, missing or renamed resource fails the test.
    const QStringList files = QDir(QStringLiteral(":/fonts")).entryList(QDir::Files, QDir::Name);
    const QStringList expected{
        QStringLiteral("fa-solid-900.otf"),     QStringLiteral("merriweather-400.ttf"),
        QStringLiteral("merriweather-700.ttf"), QStringLiteral("poppins-300.ttf"),
        QStringLiteral("poppins-400.ttf"),      QStringLiteral("poppins-500.ttf"),
        QStringLiteral("poppins-600.ttf"),      QStringLiteral("poppins-700.ttf"),
    };
    QCOMPARE(files, expected);
}

void TestAssets::familyResolves_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("style");

    // poppins() and merriweather() give the family names a font asks for. merriweatherFamily()
    // gives the name the database reports back, which may be longer.
    const QString poppins = AppFonts::poppins();
    const QString merriweather = AppFonts::merriweather();
    const QString embedded = AppFonts::merriweatherFamily();
    // Each row holds the family asked for, the family expected back, the weight set on the QFont,
    // and the style name that both QFontInfo and QRawFont must report.
    QTest::newRow("Poppins light") << poppins << poppins << int(QFont::Light) << QStringLiteral("Light");
    QTest::newRow("Poppins regular") << poppins << poppins << int(QFont::Normal) << QStringLiteral("Regular");
    QTest::newRow("Poppins medium") << poppins << poppins << int(QFont::Medium) << QStringLiteral("Medium");
    QTest::newRow("Poppins semibold") << poppins << poppins << int(QFont::DemiBold) << QStringLiteral("SemiBold");
    QTest::newRow("Poppins bold") << poppins << poppins << int(QFont::Bold) << QStringLiteral("Bold");
    QTest::newRow("Merriweather regular") << merriweather << embedded << int(QFont::Normal) << QStringLiteral("Regular");
    QTest::newRow("Merriweather bold") << merriweather << embedded << int(QFont::Bold) << QStringLiteral("Bold");
}

// Each weight must resolve to its own embedded face under the one family name,
// not to the regular face drawn at another weight.
void TestAssets::familyResolves()
{
    QFETCH(QString, family);
    QFETCH(QString, resolved);
    QFETCH(int, weight);
    QFETCH(QString, style);

    // Guards the table itself: the reported family must begin with the requested one. For example,
    // Poppins resolves to Poppins.
    QVERIFY(resolved.startsWith(family));
    QFont font(family, 12);
    font.setWeight(QFont::Weight(weight));
    const QFontInfo info(font);
    QCOMPARE(info.family(), resolved);
    QCOMPARE(info.styleName(), style);
    // QRawFont::fromFont reads the face the engine actually picked. Its style name therefore shows
    // whether the weight selected a separate face, independently of what QFontInfo reports.
    QCOMPARE(QRawFont::fromFont(font).styleName(), style);
}

void TestAssets::iconFontHasSolidGlyphs()
{
    const QString family = AppFonts::icons();
    QVERIFY(QFontDatabase::families().contains(family));
    const QFont font(family, 16);
    QCOMPARE(QFontInfo(font).family(), family);

    const QRawFont raw = QRawFont::fromFont(font);
    QVERIFY(raw.isValid());
    // cart-shopping, user, check: icons the screens draw from this font
    for (const char32_t code : {U'\uF07A', U'\uF007', U'\uF00C'}) {
        // The failure message prints the code point in hexadecimal, so the missing glyph can be
        // identified.
        QVERIFY2(raw.supportsCharacter(code), qPrintable(QString::number(code, 16)));
    }
}

void TestAssets::imageDecodes_data()
{
    QTest::addColumn<QString>("name");

    // Each file name here becomes one data row, named after the file and looked up under
    // :/images/.
    const char *const names[] = {
        "default.png", "default.svg", "avatar.svg", "shop.svg", "logo.png", "wpp.jpg",  "otp.svg",
        "notsale.svg", "emptyc.svg",  "cash.png",   "wave.png", "omt.png",  "visa.png", "round.png",
    };
    for (const char *name : names) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

void TestAssets::imageDecodes()
{
    QFETCH(QString, name);

    const QString path = QStringLiteral(":/images/") + name;
    QVERIFY2(QFile::exists(path), qPrintable(path));
    // SVGs are parsed by QSvgRenderer and must give a non-empty default size. Every other file
    // must decode through QImage.
    if (name.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer svg(path);
        QVERIFY(svg.isValid());
        QVERIFY(!svg.defaultSize().isEmpty());
    } else {
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        // Raster pictures smaller than 64 pixels in either direction fail, even when they decode.
        QVERIFY(image.width() >= 64 && image.height() >= 64);
    }
}

QTEST_MAIN(TestAssets)
#include "tst_assets.moc"
