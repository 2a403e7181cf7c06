/*
 * Checks JsonScan::read, a quick event reader, against the JSON library's own event reader,
 * Json::sax_parse. compare() feeds the same bytes to both, each with a JsonEventRecorder. The
 * quick reader must finish exactly the texts the library accepts, and must give the same event
 * string for them. Any disagreement comes back as Stopped, so each test checks agreement and its
 * verdict with one result. The rows cover download forms, numbers, byte-order marks, NULs and
 * malformed text. A seeded mutation loop covers texts close to good ones. Two more tests check the
 * position pointer handlers see and that a refused event halts reading.
 */
#include "jsonevents.h"
#include "platform/net/jsonscan.h"
#include "platform/net/jsontext.h"

#include <QRandomGenerator>
#include <QTest>

#include <string>

// The quick reader against the library's own event reader: whatever it
// reads to the end, the library reads too, with the very same events; what
// it calls malformed, the library refuses.

namespace {

// Refuses the first key named "stop".
struct Stopper : JsonEventRecorder {
    // Checks the key before recording it, so "stop" never reaches the event string and the `false`
    // returned halts the reader; any other key is recorded with a "k" before it and add's own
    // result is passed on.
    bool key(std::string &v) { return v != "stop" && add("k" + v); }
};

} // namespace

class TestJsonScan : public QObject
{
    Q_OBJECT

    // Compares the two readers on `text`; the quick reader's result, or
    // Stopped (the recorder never stops) where they disagree.
    static JsonScan::Result compare(const QByteArray &text)
    {
        // Each reader gets its own recorder: the event strings are compared whole afterwards, so
        // sharing one would mix the two runs.
        JsonEventRecorder quick;
        const JsonScan::Result result = JsonScan::read(text.constData(), text.constData() + text.size(), quick);
        JsonEventRecorder library;
        // sax_parse reports false both for malformed text and for a handler that refuses; the
        // recorder never refuses, so here false can only mean the library found the text
        // malformed.
        const bool read = Json::sax_parse(text.cbegin(), text.cend(), &library);
        // Done from the quick reader is checked twice: the library must also accept the text, and
        // must emit the same events in the same order.
        if (result == JsonScan::Result::Done) {
            if (!read) {
                qWarning() << "read by the quick reader only:" << text;
                // Stopped serves as the disagreement signal; the callers reject it.
                return JsonScan::Result::Stopped;
            }
            if (quick.events != library.events) {
                qWarning() << "other events for:" << text << quick.events.c_str() << library.events.c_str();
                return JsonScan::Result::Stopped;
            }
        } else if (read) {
            qWarning() << "read by the library only:" << text;
            return JsonScan::Result::Stopped;
        }
        return result;
    }

private slots:
    void readsAsTheLibraryDoes_data()
    {
        QTest::addColumn<QByteArray>("text");
        // True where the quick reader is expected to return Done; false where both readers must
        // refuse the text.
        QTest::addColumn<bool>("quick"); // read to the end by the quick reader
        // The forms a download is made of.
        QTest::newRow("list of batches") << QByteArray(" [ "
                                                       "{\"id\":\"1\",\"upid\":\"S1\",\"data\":\"[{\\\"table\\\":"
                                                       "\\\"vente\\\",\\\"data\\\":[{\\\"qt\\\":\\\"02\\\"}]}]\"} ] ")
                                         << true;
        QTest::newRow("empty containers") << QByteArray("[{},[],{\"a\":[]}]") << true;
        QTest::newRow("literals") << QByteArray("[true,false,null]") << true;
        QTest::newRow("integers") << QByteArray("[0,-0,7,-12,123456789012345678,-123456789012345678]") << true;
        QTest::newRow("blanks") << QByteArray(" \t\r\n[ 1 ,\n\"a\" ] \n") << true;
        QTest::newRow("escapes") << QByteArray(
            "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\", \"\\u00e9\\u20ac\\u0000\", \"\\ud83d\\ude00\"]")
                                 << true;
        QTest::newRow("UTF-8") << QByteArray("[\"é€😀\x7f\"]") << true;
        QTest::newRow("keys twice") << QByteArray(R"({"a":1,"a":2})") << true;
        QTest::newRow("scalar alone") << QByteArray("\"x\"") << true;
        // 2000 opening brackets followed by 2000 closing ones: nesting this deep must be accepted
        // by both readers, with matching events.
        QTest::newRow("deep") << QByteArray(2000, '[') + QByteArray(2000, ']') << true;
        // Numbers of every form and byte-order marks; then texts both refuse.
        QTest::newRow("fractions") << QByteArray("[1.5,-0.0,0.1,3.14159265358979323846,-2.5e-3,1E+2]") << true;
        QTest::newRow("exponents") << QByteArray("[1e3,1e308,4.9e-324,2.2250738585072014e-308]") << true;
        QTest::newRow("largest integers")
            << QByteArray("[18446744073709551615,-9223372036854775808,1234567890123456789]") << true;
        // Integers past the 64-bit ranges are still valid JSON; the events must match however the
        // library chooses to report them.
        QTest::newRow("beyond 64 bits") << QByteArray(
            "[18446744073709551616,-9223372036854775809,-99999999999999999999]")
                                        << true;
        // A single byte-order mark before the value is accepted; the rows further down refuse a
        // doubled mark and a partial one.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[1.5]") << true;
        // Underflow to a tiny or zero value is accepted, while the overflow rows just below are
        // refused by both readers.
        QTest::newRow("float underflow") << QByteArray("[1e-400,-1e-400,2e-324,1e-310]") << true;
        QTest::newRow("float overflow") << QByteArray("[1e400]") << false;
        QTest::newRow("negative float overflow") << QByteArray("{\"n\":-1e999}") << false;
        QTest::newRow("deep, a broken literal")
            << QByteArray(QByteArray(2000, '[') + "tru" + QByteArray(2000, ']')) << false;
        QTest::newRow("deep, never closed") << QByteArray(2000, '[') << false;
        QTest::newRow("byte order mark twice") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[]") << false;
        QTest::newRow("half a byte order mark") << QByteArray("\xEF\xBB[]") << false;
        QTest::newRow("point without digits") << QByteArray("[1.]") << false;
        QTest::newRow("exponent without digits") << QByteArray("[1e+]") << false;
        QTest::newRow("point first") << QByteArray("[.5]") << false;
        QTest::newRow("comment") << QByteArray("[/* x */1]") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("blank only") << QByteArray("  ") << false;
        QTest::newRow("leading zero") << QByteArray("[01]") << false;
        QTest::newRow("minus alone") << QByteArray("[-]") << false;
        QTest::newRow("trailing comma in list") << QByteArray("[1,]") << false;
        QTest::newRow("trailing comma in object") << QByteArray("{\"a\":1,}") << false;
        QTest::newRow("missing colon") << QByteArray("{\"a\" 1}") << false;
        QTest::newRow("key not a string") << QByteArray("{a:1}") << false;
        QTest::newRow("unclosed list") << QByteArray("[1") << false;
        QTest::newRow("unclosed string") << QByteArray("[\"abc") << false;
        QTest::newRow("two values") << QByteArray("[] []") << false;
        QTest::newRow("wrong closer") << QByteArray("[1}") << false;
        QTest::newRow("garbage after number") << QByteArray("[12x]") << false;
        QTest::newRow("bad literal") << QByteArray("[tru]") << false;
        // A NUL inside the value is malformed, but a NUL after a complete value ends the text as
        // Done, whatever follows it; a NUL with no value before it is refused.
        QTest::newRow("NUL outside a string") << QByteArray("[1\0]", 4) << false;
        QTest::newRow("NUL after a value") << QByteArray("[1]\0", 4) << true;
        QTest::newRow("NUL and text after a value") << QByteArray("{\"a\":1} \0x]", 11) << true;
        QTest::newRow("NUL after a number") << QByteArray("12\0", 3) << true;
        QTest::newRow("NUL alone") << QByteArray("\0", 1) << false;
        // The tab here is a raw byte inside the string, not an escape, so both readers refuse it
        // as a control character.
        QTest::newRow("control character") << QByteArray("[\"a\tb\"]") << false;
        QTest::newRow("bad escape") << QByteArray("[\"\\x\"]") << false;
        QTest::newRow("short unicode escape") << QByteArray("[\"\\u12\"]") << false;
        // Escaped surrogates must come as a high one followed directly by a low one; each of these
        // rows breaks that pairing.
        QTest::newRow("lone high surrogate") << QByteArray("[\"\\ud83d\"]") << false;
        QTest::newRow("high surrogate then text") << QByteArray("[\"\\ud83dx\"]") << false;
        QTest::newRow("lone low surrogate") << QByteArray("[\"\\ude00\"]") << false;
        QTest::newRow("two high surrogates") << QByteArray("[\"\\ud83d\\ud83d\"]") << false;
        // Raw UTF-8 inside strings must be well formed: these rows cover a stray continuation
        // byte, overlong forms, an encoded surrogate, a value past the Unicode range and a
        // sequence cut short.
        QTest::newRow("stray continuation byte") << QByteArray("[\"\x80\"]") << false;
        QTest::newRow("overlong") << QByteArray("[\"\xC0\xAF\"]") << false;
        QTest::newRow("overlong three bytes") << QByteArray("[\"\xE0\x80\xAF\"]") << false;
        QTest::newRow("surrogate in UTF-8") << QByteArray("[\"\xED\xA0\x80\"]") << false;
        QTest::newRow("beyond U+10FFFF") << QByteArray("[\"\xF4\x90\x80\x80\"]") << false;
        QTest::newRow("cut sequence") << QByteArray("[\"\xE2\x82\"]") << false;
    }

    // Agreement is checked first, so a row whose expectation is wrong cannot pass because both
    // readers happen to be wrong in the same way.
    void readsAsTheLibraryDoes()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, quick);
        const JsonScan::Result result = compare(text);
        QVERIFY(result != JsonScan::Result::Stopped);
        QCOMPARE(result == JsonScan::Result::Done, quick);
    }

    // Texts made from good ones by changing, adding and removing bytes.
    void changedTextsReadAsTheLibraryDoes()
    {
        // Three valid texts: a batch whose data field is JSON escaped inside a string, a mixed
        // object with UTF-8 and escapes, and edge-case numbers.
        const QList<QByteArray> seeds = {
            "[{\"upid\":\"S1\",\"id\":12,\"data\":\"[{\\\"table\\\":\\\"vente\\\",\\\"action\\\":\\\"create\\\","
            "\\\"data\\\":[{\\\"nom\\\":\\\"Caf\\u00e9\\\",\\\"qt\\\":\\\"02\\\"}]}]\"}]",
            "{\"a\":[1,-2,true,null,{\"b\":\"é😀\\n\"}],\"c\":{}}",
            "[0.5,-12.25e-3,1E+22,18446744073709551615,-9223372036854775808]",
        };
        // The alphabet holds structural bytes, digits, letters of literals and escapes, blanks,
        // and high bytes that start or continue UTF-8 sequences.
        QByteArray alphabet = QByteArray("{}[]\":,\\ -+.0123456789eEtrufalsn/ubdx\t\n") + "\x80\xC3\xA9\xED\xF0";
        // NUL is appended on its own because the QByteArray built from a C string literal stops at
        // the first NUL.
        alphabet.append('\0');
        // A fixed seed makes the same 20000 texts each run, so a failure printed by QVERIFY2 can
        // be reproduced.
        QRandomGenerator random(20261215);
        int done = 0;
        for (int round = 0; round < 20000; ++round) {
            QByteArray text = seeds[round % seeds.size()];
            // One to three edits per text; the loop ends early if removals empty the text.
            const int changes = 1 + int(random.bounded(3));
            for (int c = 0; c < changes && !text.isEmpty(); ++c) {
                const int at = int(random.bounded(text.size()));
                const char byte = alphabet[int(random.bounded(alphabet.size()))];
                // Cases 0, 1 and 2 replace a byte, insert one before position `at`, or delete the
                // byte at `at`.
                switch (random.bounded(3)) {
                case 0:
                    text[at] = byte;
                    break;
                case 1:
                    text.insert(at, byte);
                    break;
                default:
                    text.remove(at, 1);
                    break;
                }
            }
            const JsonScan::Result result = compare(text);
            QVERIFY2(result != JsonScan::Result::Stopped, text.constData());
            done += result == JsonScan::Result::Done ? 1 : 0;
        }
        // Some changes leave good JSON: those were read by both, the same.
        QVERIFY(done > 100);
    }

    // Where the handler's events start and end: just past an object's braces.
    void tellsWhereBracesEnd()
    {
        // Worked offsets: '{' sits at index 3, so the first object opens at 4; its '}' sits at 9,
        // so it closes at 10. The second '{' is at 13 and its '}' at 21, giving 14 and 22.
        const QByteArray text = R"( [ {"a":1} , {"b":[2]} ] )";
        const char *at = nullptr;
        struct Places : JsonEventRecorder {
            // Holds the address of the position variable that read() updates as it goes, so each
            // handler reads the current position at the moment its event fires.
            const char *const *at = nullptr;
            const char *begin = nullptr;
            std::vector<qsizetype> opened, closed;
            bool start_object(std::size_t)
            {
                opened.push_back(*at - begin);
                return true;
            }
            bool end_object()
            {
                closed.push_back(*at - begin);
                return true;
            }
        } places;
        places.at = &at;
        places.begin = text.constData();
        // The fourth argument is where read() writes its current position before each handler
        // call.
        QCOMPARE(JsonScan::read(text.constData(), text.constData() + text.size(), places, &at), JsonScan::Result::Done);
        QCOMPARE(places.opened, (std::vector<qsizetype>{4, 14}));
        QCOMPARE(places.closed, (std::vector<qsizetype>{10, 22}));
    }

    void aRefusedEventStopsTheReading()
    {
        const QByteArray text = R"({"a":1,"stop":2,"b":3})";
        Stopper stopper;
        // The key before "stop" is recorded and the key after it is not, which shows reading ended
        // at the refusal and did not just skip that one event.
        QCOMPARE(JsonScan::read(text.constData(), text.constData() + text.size(), stopper), JsonScan::Result::Stopped);
        QVERIFY(stopper.events.find("2:kb") == std::string::npos);
        QVERIFY(stopper.events.find("2:ka") != std::string::npos);
    }
};

QTEST_GUILESS_MAIN(TestJsonScan)
#include "tst_jsonscan.moc"
