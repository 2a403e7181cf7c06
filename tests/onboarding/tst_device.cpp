/*
 * Checks how DeviceInfo turns the Linux release files and the machine-id under a chosen root
 * directory into one JSON description. For each linuxMap row, only the files not marked "-" are
 * written into a fresh temporary tree; DeviceInfo::read is pointed at that tree, and its JSON text
 * must match the expected text byte for byte. The expected text carries a quoted "ID" placeholder
 * that the test swaps for the hashed machine id before comparing. The last case sets the
 * process-wide root with setRoot and clears it again before it checks anything.
 */
#include "tst_device.h"

#include "platform/device/deviceinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The path is relative to the temporary root, and missing parent folders are made first. If the
// file cannot be opened, qFatal aborts the whole test run rather than only this case.
void writeFile(const QTemporaryDir &root, const QString &path, const QByteArray &bytes)
{
    const QString full = root.filePath(path);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(full));
    }
    file.write(bytes);
}

// The machine-id file content used by the rows, and the input whose application id replaces the
// "ID" placeholder in the expected text.
const QByteArray kMachineId = "0123456789abcdef0123456789abcdef";

} // namespace

void TestDevice::linuxMap_data()
{
    QTest::addColumn<QByteArray>("etcOsRelease");
    QTest::addColumn<QByteArray>("usrOsRelease");
    QTest::addColumn<QByteArray>("lsbRelease");
    QTest::addColumn<QByteArray>("machineId"); // "-": no file
    QTest::addColumn<QByteArray>("expected");  // machineId shown as "ID" when set

    // A row whose cell is "-" writes no file; an empty QByteArray instead writes an empty file. In
    // the lsb-release row the empty machine-id file still gives "machineId":null.
    const QByteArray none = "-";
    // Quotes around values are dropped, HOME_URL does not appear in the result, and a missing
    // ID_LIKE gives idLike null.
    QTest::newRow("debian, quoted values")
        << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                      "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nVERSION_CODENAME=bookworm\nID=debian\n"
                      "HOME_URL=\"https://www.debian.org/\"\n")
        << none << none << kMachineId
        << QByteArray(R"j({"name":"Debian GNU/Linux","version":"12 (bookworm)","id":"debian","idLike":null,)j"
                      R"j("versionCodename":"bookworm","versionId":"12","prettyName":"Debian GNU/Linux 12 (bookworm)",)j"
                      R"j("buildId":null,"variant":null,"variantId":null,"machineId":"ID"})j");
    // Comment and blank lines are skipped, single quotes are stripped, ID_LIKE is split on runs of
    // spaces into ["ubuntu","debian"], and \" and \$ are unescaped. The machine-id file has spaces
    // and a newline around kMachineId, yet it still maps to the same id.
    QTest::newRow("id_like list, single quotes, escapes, comments")
        << QByteArray("# the system\nNAME='Linux Mint'\nID=linuxmint\nID_LIKE=\"ubuntu  debian\"\n\n"
                      "PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"\nBUILD_ID=rolling\nVARIANT=\"Cinnamon Edition\"\n"
                      "VARIANT_ID=cinnamon\n")
        << none << none << QByteArray("  " + kMachineId + "\n")
        << QByteArray(R"j({"name":"Linux Mint","version":null,"id":"linuxmint","idLike":["ubuntu","debian"],)j"
                      R"j("versionCodename":null,"versionId":null,"prettyName":"Say \"hi\" $HOME",)j"
                      R"j("buildId":"rolling","variant":"Cinnamon Edition","variantId":"cinnamon","machineId":"ID"})j");
    // With no /etc/os-release, /usr/lib/os-release is read instead; a missing PRETTY_NAME falls
    // back to "Linux".
    QTest::newRow("only /usr/lib/os-release")
        << none << QByteArray("NAME=Arch\nID=arch\n") << none << none
        << QByteArray(R"j({"name":"Arch","version":null,"id":"arch","idLike":null,"versionCodename":null,)j"
                      R"j("versionId":null,"prettyName":"Linux","buildId":null,"variant":null,"variantId":null,)j"
                      R"j("machineId":null})j");
    // NAME stays from os-release. DISTRIB_ID, DISTRIB_RELEASE, DISTRIB_CODENAME,
    // DISTRIB_DESCRIPTION and LSB_VERSION fill id, versionId, versionCodename, prettyName and
    // version.
    QTest::newRow("lsb-release fills what os-release lacks")
        << QByteArray("NAME=Ubuntu\n") << none
        << QByteArray("DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=22.04\nDISTRIB_CODENAME=jammy\n"
                      "DISTRIB_DESCRIPTION=\"Ubuntu 22.04.3 LTS\"\nLSB_VERSION=core-11\n")
        << QByteArray("")
        << QByteArray(R"j({"name":"Ubuntu","version":"core-11","id":"Ubuntu","idLike":null,"versionCodename":"jammy",)j"
                      R"j("versionId":"22.04","prettyName":"Ubuntu 22.04.3 LTS","buildId":null,"variant":null,)j"
                      R"j("variantId":null,"machineId":null})j");
    // ID and VERSION_ID from os-release are kept over DISTRIB_ID and DISTRIB_RELEASE, while the
    // missing NAME still becomes "Linux".
    QTest::newRow("os-release wins over lsb-release")
        << QByteArray("ID=debian\nVERSION_ID=12\n") << none
        << QByteArray("DISTRIB_ID=Other\nDISTRIB_RELEASE=1\n") << none
        << QByteArray(R"j({"name":"Linux","version":null,"id":"debian","idLike":null,"versionCodename":null,)j"
                      R"j("versionId":"12","prettyName":"Linux","buildId":null,"variant":null,"variantId":null,)j"
                      R"j("machineId":null})j");
    QTest::newRow("no file at all: the defaults")
        << none << none << none << none
        << QByteArray(R"j({"name":"Linux","version":null,"id":"linux","idLike":null,"versionCodename":null,)j"
                      R"j("versionId":null,"prettyName":"Linux","buildId":null,"variant":null,"variantId":null,)j"
                      R"j("machineId":null})j");
}

void TestDevice::linuxMap()
{
    QFETCH(QByteArray, etcOsRelease);
    QFETCH(QByteArray, usrOsRelease);
    QFETCH(QByteArray, lsbRelease);
    QFETCH(QByteArray, machineId);
    QFETCH(QByteArray, expected);

    QTemporaryDir root;
    const QByteArray none = "-";
    if (etcOsRelease != none) {
        writeFile(root, u"etc/os-release"_s, etcOsRelease);
    }
    if (usrOsRelease != none) {
        writeFile(root, u"usr/lib/os-release"_s, usrOsRelease);
    }
    if (lsbRelease != none) {
        writeFile(root, u"etc/lsb-release"_s, lsbRelease);
    }
    if (machineId != none) {
        writeFile(root, u"etc/machine-id"_s, machineId);
    }
    // The id is derived from kMachineId itself, which is why the padded machine-id file of the
    // second row must produce the same value.
    const QByteArray id = DeviceInfo::applicationMachineId(kMachineId).toLatin1();
    // Only the quoted token "ID" is matched, and the match is case-sensitive, so the "id" and
    // "machineId" keys stay untouched. Rows with "machineId":null contain no placeholder and are
    // left unchanged.
    expected.replace(QByteArray("\"ID\""), QByteArray("\"" + id + "\""));
    // The comparison is on the written text, so the key order and the spelling of null are part of
    // what is checked.
    QCOMPARE(JsonText::write(DeviceInfo::read(root.path())), expected);
}

// The id must be 32 lowercase hex characters, come out the same on a second call, differ from the
// raw machine-id, and differ for another input.
void TestDevice::machineIdIsStableAndNotTheRawOne()
{
    const QString id = DeviceInfo::applicationMachineId(kMachineId);
    QCOMPARE(id.size(), 32);
    QVERIFY(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(id).hasMatch());
    QCOMPARE(DeviceInfo::applicationMachineId(kMachineId), id);
    QVERIFY(id != QString::fromLatin1(kMachineId));
    QVERIFY(DeviceInfo::applicationMachineId("fedcba9876543210fedcba9876543210") != id);
}

void TestDevice::configuredRootIsRead()
{
    QTemporaryDir root;
    writeFile(root, u"etc/os-release"_s, "NAME=Fixture\n");
    // setRoot changes state shared by the whole process, so it is cleared on the next line before
    // any check can fail and return early.
    DeviceInfo::setRoot(root.path());
    const QString text = DeviceInfo::toJsonText();
    DeviceInfo::setRoot({});
    QVERIFY2(text.startsWith(u"{\"name\":\"Fixture\","_s), qPrintable(text));
    // Clearing the root with an empty value makes root() report the filesystem root "/".
    QCOMPARE(DeviceInfo::root(), u"/"_s);
}
