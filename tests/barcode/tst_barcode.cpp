/*
 * Tests barcode drawing and reading, the scanner and photo-picker entry points, and the private
 * picture folder. scannablePicture renders a BarcodeView into an image that BarcodeDecoder must
 * read back; when the zbarimg tool is installed, it must read the same text. The scanner and
 * picker tests install handlers through setHandler that return fixed answers, and cleanup resets
 * all three handlers after every test function. Answers come through callbacks tied to a context
 * QObject and arrive later from the event loop, so the tests wait with QTRY_VERIFY. The folder
 * test plants a symlink and checks that writePng replaces it instead of writing through it.
 */
#include "common/barcodeview.h"
#include "platform/picker/filechooser.h"
#include "platform/picker/photopicker.h"
#include "platform/picker/picturefolder.h"
#include "platform/scanner/barcodedecoder.h"
#include "platform/scanner/barcodescanner.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A barcode picture as the forms save it: white, with a quiet zone.
QImage scannablePicture(const QString &text, int moduleWidth = 2)
{
    // Renders through the widget itself. It is sized to its sizeHint, so the bars are laid out at
    // the requested module width rather than squeezed into an arbitrary widget size.
    BarcodeView view(text);
    view.setModuleWidth(moduleWidth);
    view.setBarHeight(60);
    view.setQuietZone(10);
    view.setBackground(Qt::white);
    view.resize(view.sizeHint());
    return view.toImage();
}

// Accepts only fully transparent pixels or opaque pure black. Any grey or partly transparent pixel
// means a bar edge was smoothed across pixel boundaries.
bool isBlackOrClear(QRgb pixel)
{
    return qAlpha(pixel) == 0 || (qAlpha(pixel) == 255 && qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0);
}
} // namespace

class BarcodeTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function, so a handler installed by one test never answers a call made
    // in the next.
    void cleanup()
    {
        BarcodeScanner::resetHandler();
        PhotoPicker::resetHandler();
        FileChooser::resetHandler();
    }

    void pictureReadsBack_data()
    {
        QTest::addColumn<QString>("text");
        // The rows are a 13-digit id, mixed letters and symbols, and a single digit, which gives
        // an odd digit count.
        QTest::newRow("13-digit id") << u"1718800000123"_s;
        QTest::newRow("short text") << u"ab-12"_s;
        QTest::newRow("odd digits") << u"7"_s;
    }

    void pictureReadsBack()
    {
        QFETCH(QString, text);
        const QImage picture = scannablePicture(text);
        // The in-process decoder must return exactly the encoded text. This check runs before the
        // optional external one, so it counts even when zbarimg is missing.
        QCOMPARE(BarcodeDecoder::decode(picture), text);

        const QString zbarimg = QStandardPaths::findExecutable(u"zbarimg"_s);
        if (zbarimg.isEmpty()) {
            QSKIP("zbarimg (zbar-tools) is not installed");
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(u"code.png"_s);
        QVERIFY(picture.save(path, "PNG"));
        QProcess zbar;
        // --raw prints only the decoded data and -q suppresses the summary, so the trimmed
        // standard output should equal the text. The process is given 30 seconds to finish.
        zbar.start(zbarimg, {u"--raw"_s, u"-q"_s, path});
        QVERIFY(zbar.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), text);
    }

    void unencodableTextIsShownAlone_data()
    {
        QTest::addColumn<QString>("text");
        // Each row must make code128 return an empty module list: empty text, non-ASCII letters,
        // 81 characters, and text starting with the 0xF1 character.
        QTest::newRow("empty") << QString();
        QTest::newRow("accented") << u"Café crème"_s;
        QTest::newRow("too long") << QString(81, u'1');
        QTest::newRow("function code point") << QString(QChar(0xF1)) + u"12"_s;
    }

    void unencodableTextIsShownAlone()
    {
        QFETCH(QString, text);
        QVERIFY(BarcodeView::code128(text).isEmpty());
        BarcodeView view(text);
        QVERIFY(!view.hasBars());
        // Without bars the view still renders at the size it was given, 120×30, and the decoder
        // must find nothing in that image.
        view.resize(120, 30);
        const QImage image = view.toImage();
        QCOMPARE(image.size(), QSize(120, 30));
        QVERIFY(BarcodeDecoder::decode(image).isNull());
    }

    void barsAreWholePixelsAndCentred()
    {
        BarcodeView view(u"1718800000123"_s);
        // code128 returns one entry per module, so its size is the symbol width in modules. With 3
        // pixels per module plus 7 spare, 100 modules would give a 307-pixel view.
        const int modules = int(BarcodeView::code128(view.text()).size());
        QVERIFY(modules > 0);
        view.resize(modules * 3 + 7, 60); // room for 3 pixels a module, 7 to spare
        const QImage image = view.toImage();
        // Row 10 lies inside the bars at this height. Every pixel on it must be pure black or
        // clear.
        const int row = 10;
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, row);
            QVERIFY2(isBlackOrClear(pixel), qPrintable(u"smoothed pixel at x=%1"_s.arg(x)));
            // first keeps the leftmost inked pixel and last the rightmost one. Together they
            // measure the drawn symbol.
            if (qAlpha(pixel)) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        // The symbol starts and ends with a bar: 3 pixels a module, centred.
        QCOMPARE(last - first + 1, modules * 3);
        // The 7 spare pixels cannot split evenly, so the two margins may differ by one pixel, for
        // example 3 on the left and 4 on the right.
        QVERIFY(qAbs(first - (image.width() - 1 - last)) <= 1);
    }

    void tooNarrowBoxStillDraws()
    {
        BarcodeView view(u"1718800000123"_s);
        // Here the bars cannot each take whole pixels. The test only demands that row 2 still has
        // some ink.
        view.resize(120, 30); // fewer pixels than modules
        const QImage image = view.toImage();
        bool inked = false;
        for (int x = 0; x < image.width() && !inked; ++x) {
            inked = qAlpha(image.pixel(x, 2)) > 0;
        }
        QVERIFY(inked);
    }

    void decoderReadsBarcodesOnly()
    {
        // A QR code encoded with ZXing is painted pixel by pixel into an RGB image. The decoder
        // must answer null for it, just as for an empty QImage.
        const ZXing::BitMatrix qr = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).encode(std::string("1234"), 200, 200);
        QImage image(qr.width(), qr.height(), QImage::Format_RGB32);
        for (int y = 0; y < qr.height(); ++y) {
            for (int x = 0; x < qr.width(); ++x) {
                image.setPixel(x, y, qr.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            }
        }
        QVERIFY(BarcodeDecoder::decode(image).isNull());
        QVERIFY(BarcodeDecoder::decode(QImage()).isNull());
    }

    void scannerAnswersLaterWithTheOptionsAsked()
    {
        ScanOptions seen;
        // Cleared first so that the later comparison with "Annuler" proves the handler received
        // the options scan sent. A default-constructed value left in place could not prove that.
        seen.cancelText.clear();
        BarcodeScanner::setHandler([&](const ScanOptions &options) {
            seen = options;
            return ScanResult::ofText(u"6111"_s);
        });
        QObject context;
        std::optional<ScanResult> got;
        BarcodeScanner::scan(nullptr, &context, [&](const ScanResult &r) { got = r; });
        // scan must not answer synchronously: right after it returns, got is still empty.
        // QTRY_VERIFY then spins the event loop until the result arrives or the default timeout
        // passes.
        QVERIFY(!got);
        QTRY_VERIFY(got);
        QCOMPARE(got->kind, ScanResult::Kind::Text);
        QCOMPARE(got->text, u"6111"_s);
        QCOMPARE(seen.cancelText, u"Annuler"_s);
        // Besides the cancel text, scan must ask for this line colour, the flash and barcode-only
        // reading.
        QCOMPARE(seen.lineColour, QColor(0x00, 0x3f, 0xa2));
        QVERIFY(seen.showFlash);
        QVERIFY(seen.barcodesOnly);
    }

    void scannerSkipsAGoneContext()
    {
        BarcodeScanner::setHandler([](const ScanOptions &) { return ScanResult::ofText(u"1"_s); });
        auto *context = new QObject;
        bool called = false;
        BarcodeScanner::scan(nullptr, context, [&](const ScanResult &) { called = true; });
        // Deleting the context before the event loop runs must drop the pending callback.
        // qWait(20) gives any queued delivery the chance to show up.
        delete context;
        QTest::qWait(20);
        QVERIFY(!called);
    }

    void scannerWithoutCameraIsAPlatformFailure()
    {
        // With no camera and no handler installed (cleanup reset it), scan must still call back,
        // with the PlatformFailure kind.
        if (BarcodeScanner::hasCamera()) {
            QSKIP("this machine has a camera");
        }
        QObject context;
        std::optional<ScanResult> got;
        BarcodeScanner::scan(nullptr, &context, [&](const ScanResult &r) { got = r; });
        QTRY_VERIFY(got);
        QCOMPARE(got->kind, ScanResult::Kind::PlatformFailure);
    }

    void photoPicker_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("gallery") << int(PhotoSource::Gallery) << false;
        QTest::newRow("camera") << int(PhotoSource::Camera) << false;
        QTest::newRow("cancelled") << int(PhotoSource::Camera) << true;
    }

    void photoPicker()
    {
        QFETCH(int, source);
        QFETCH(bool, cancel);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"plat.jpg"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 2,000,000 bytes are written. The result must report that exact byte count together with
        // the absolute path.
        file.write(QByteArray(2'000'000, 'p')); // large: handed over whole
        file.close();
        std::optional<PhotoSource> asked;
        PhotoPicker::setHandler([&](PhotoSource s) -> std::optional<QString> {
            asked = s;
            // The cancelled row returns nullopt. The callback must still run and receive an empty
            // optional.
            return cancel ? std::nullopt : std::optional<QString>(path);
        });
        QObject context;
        bool called = false;
        std::optional<PickedFile> got;
        PhotoPicker::pickPhoto(nullptr, PhotoSource(source), &context, [&](const std::optional<PickedFile> &f) {
            called = true;
            got = f;
        });
        QTRY_VERIFY(called);
        // The handler must be asked with the same source the caller passed to pickPhoto.
        QCOMPARE(int(*asked), source);
        QCOMPARE(got.has_value(), !cancel);
        if (got) {
            QCOMPARE(got->path, QFileInfo(path).absoluteFilePath());
            QCOMPARE(got->size, qint64(2'000'000));
        }
    }

    void galleryIsTheFileChooser()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"a.png"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.close();
        // Only the FileChooser handler is installed; the PhotoPicker one was reset. The gallery
        // pick must therefore route through FileChooser, and its size of 3 matches the three bytes
        // written.
        FileChooser::setHandler([&]() -> std::optional<QString> { return path; });
        QObject context;
        std::optional<PickedFile> got;
        PhotoPicker::pickPhoto(nullptr, PhotoSource::Gallery, &context, [&](const std::optional<PickedFile> &f) { got = f; });
        QTRY_VERIFY(got);
        QCOMPARE(got->size, qint64(3));
    }

    void cameraMissingAnswersNothing()
    {
        // Without a camera, a camera pick still calls back, and the optional it delivers is empty.
        if (BarcodeScanner::hasCamera()) {
            QSKIP("this machine has a camera");
        }
        QObject context;
        bool called = false;
        std::optional<PickedFile> got;
        PhotoPicker::pickPhoto(nullptr, PhotoSource::Camera, &context, [&](const std::optional<PickedFile> &f) {
            called = true;
            got = f;
        });
        QTRY_VERIFY(called);
        QVERIFY(!got);
    }

    void pictureFolderIsPrivateAndWritesThroughNoLink()
    {
        const QString folder = PictureFolder::path();
        QVERIFY(!folder.isEmpty());
        // Masks every group and other permission bit. The result must be empty, so only the owner
        // can read, write or enter the folder.
        QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::WriteOther
                                                    | QFileDevice::WriteGroup | QFileDevice::ExeOther | QFileDevice::ExeGroup),
                 QFileDevice::Permissions());

        QTemporaryDir outside;
        const QString victim = outside.filePath(u"victim"_s);
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("keep");
        v.close();
        // A symlink is planted at the exact name writePng will use for this id, pointing at a file
        // outside the folder.
        QVERIFY(QFile::link(victim, folder + u"/1718800000999.png"_s));

        QString error;
        const QString written = PictureFolder::writePng(u"1718800000999"_s, scannablePicture(u"1718800000999"_s), &error);
        QCOMPARE(written, folder + u"/1718800000999.png"_s);
        // The written path must now be a regular file that decodes, and the outside file must
        // still read "keep". So the link was replaced, not followed.
        QVERIFY(!QFileInfo(written).isSymLink());
        QCOMPARE(BarcodeDecoder::decode(QImage(written)), u"1718800000999"_s);
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("keep"));

        // An id that climbs out of the folder is refused with a null path.
        QVERIFY(PictureFolder::writePng(u"../x"_s, scannablePicture(u"1"_s), &error).isNull());
    }
};

QTEST_MAIN(BarcodeTest)
#include "tst_barcode.moc"
