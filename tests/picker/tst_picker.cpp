/*
 * Checks `FileChooser::pickImage` against a replaced chooser handler, so no real dialog opens.
 * `answer` writes an optional file into a temporary folder and makes the handler return a path
 * there, or a cancel. It then checks that the callback arrives later, never during the call, and
 * what it carries. `goneContextGetsNothing` checks that destroying the context object stops the
 * callback. `cleanup` restores the default handler after each test.
 */
#include "platform/picker/filechooser.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class PickerTest : public QObject
{
    Q_OBJECT

private slots:
    // Each handler captures the test's locals by reference, so it must not outlive the test.
    void cleanup() { FileChooser::resetHandler(); }

    void answer_data()
    {
        QTest::addColumn<QString>("name");   // file written in the folder; empty: none
        QTest::addColumn<QString>("answer"); // what the user picks, relative to the folder; "-": cancel
        QTest::addColumn<bool>("picked");
        QTest::addColumn<qint64>("size");

        QTest::newRow("png") << u"a.png"_s << u"a.png"_s << true << qint64(15000);
        QTest::newRow("upper-case jpeg") << u"b.JPEG"_s << u"b.JPEG"_s << true << qint64(3);
        QTest::newRow("not a picture") << u"c.txt"_s << u"c.txt"_s << false << qint64(0);
        QTest::newRow("no such file") << QString() << u"d.png"_s << false << qint64(0);
        QTest::newRow("cancel") << QString() << u"-"_s << false << qint64(0);
    }

    void answer()
    {
        QFETCH(QString, name);
        QFETCH(QString, answer);
        QFETCH(bool, picked);
        QFETCH(qint64, size);

        QTemporaryDir dir;
        if (!name.isEmpty()) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Rows with size 0 still get one byte, so the text-file row is refused for its name
            // and not for being empty.
            file.write(QByteArray(size ? size : 1, 'x'));
        }
        FileChooser::setHandler([&]() -> std::optional<QString> {
            if (answer == u"-") {
                return std::nullopt;
            }
            return dir.filePath(answer);
        });

        QObject context;
        bool called = false;
        std::optional<PickedFile> got;
        FileChooser::pickImage(nullptr, &context, [&](const std::optional<PickedFile> &file) {
            called = true;
            got = file;
        });
        QVERIFY(!called); // answered on a later turn, as a dialog would be
        // Spins the event loop until the deferred answer arrives or the default timeout passes.
        QTRY_VERIFY(called);
        QCOMPARE(got.has_value(), picked);
        if (picked) {
            QCOMPARE(got->size, size);
            QCOMPARE(got->readAll().size(), size);
        }
    }

    void goneContextGetsNothing()
    {
        QTemporaryDir dir;
        // Even a cancel is answered with a call, as the "cancel" row shows, so no call here can
        // only come from the gone context.
        FileChooser::setHandler([] { return std::optional<QString>(); });
        bool called = false;
        {
            QObject context;
            FileChooser::pickImage(nullptr, &context, [&](const std::optional<PickedFile> &) { called = true; });
        }
        // Gives any deferred answer time to run before checking that none came.
        QTest::qWait(20);
        QVERIFY(!called);
    }
};

QTEST_MAIN(PickerTest)
#include "tst_picker.moc"
