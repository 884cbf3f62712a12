// The compact JSON writer against nlohmann's compact dump (error handler "replace") of the
// same values converted with QString::toStdString: the stored files must not change by a byte.
#include "storage/stored_json.h"
#include "utils/json.h"
#include "utils/json_writer.h"

#include <QRandomGenerator>
#include <QTest>

#include <climits>
#include <string_view>

namespace {

// The expected bytes come from the library at run time instead of being spelled out, so a row
// needs only its input text.
QByteArray reference(const QString& text) {
    return QByteArray::fromStdString(dumpCompactUtf8(Json(text.toStdString())));
}

QByteArray written(const QString& text) {
    QByteArray out;
    JsonWriter::appendString(out, text);
    return out;
}

// The literal the writer for UTF-8 texts gives, or "<refused>" when it takes the bytes for no
// UTF-8.
QByteArray writtenFromUtf8(QByteArrayView utf8, JsonWriter::Utf8Input input) {
    // The writer gets a bare pointer and cannot grow the array, so the worst-case size is reserved
    // first and the unused tail cut off afterwards. It returns the position after its last byte,
    // or null for a refusal. The mode is a template argument, hence the choice between two
    // instantiations.
    QByteArray out(JsonWriter::maxUtf8StringSize(utf8.size()), '\0');
    char* end = input == JsonWriter::Utf8Input::checked
                    ? JsonWriter::writeUtf8String<JsonWriter::Utf8Input::checked>(out.data(), utf8)
                    : JsonWriter::writeUtf8String<JsonWriter::Utf8Input::trusted>(out.data(), utf8);
    if (end == nullptr) {
        return "<refused>";
    }
    out.truncate(end - out.constData());
    return out;
}

// Builds a text from single UTF-16 units. This way it can hold unpaired surrogates, which are not
// valid characters to write in a string literal.
QString units(std::initializer_list<char16_t> list) {
    QString out;
    for (char16_t u : list) {
        out.append(QChar(u));
    }
    return out;
}

} // namespace

class TestJsonWriter : public QObject {
    Q_OBJECT

private slots:
    void strings_data() {
        QTest::addColumn<QString>("text");
        QString controls;
        // Starts at 0, so the text contains a NUL: a writer that stopped at a terminator would
        // lose everything after it.
        for (char16_t code = 0; code < 0x20; ++code) {
            controls.append(QChar(code));
        }
        QTest::newRow("empty") << QString();
        QTest::newRow("plain ASCII") << QStringLiteral("vless://id@host:443?type=tcp#name");
        QTest::newRow("quotes and backslashes") << QStringLiteral(R"("a\"b\\c\" \\\\ "")");
        QTest::newRow("every control character") << controls;
        QTest::newRow("control characters only, long") << QString(500, QChar(u'\x01'));
        QTest::newRow("escape first") << QStringLiteral("\x1f then text");
        // 0x7F is the last unit that takes one byte in UTF-8 and 0x80 the first that takes two.
        // Neither is among the control characters below 0x20 that JSON requires to be escaped.
        QTest::newRow("DEL and the first non-ASCII") << units({0x7E, 0x7F, 0x80, 0x9F, 0xA0, 0xFF});
        // 0x7FF is the last two-byte form and 0x800 the first three-byte one; 0xD7FF and 0xE000
        // lie directly on either side of the surrogate range.
        QTest::newRow("two- and three-byte edges")
            << units({0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFE, 0xFFFF});
        QTest::newRow("Cyrillic") << QStringLiteral("Германия, Франкфурт");
        QTest::newRow("emoji and flags") << QStringLiteral("🇩🇪 Germany 😀👍🏽");
        QTest::newRow("lone high surrogate") << units({u'a', 0xD83D, u'b'});
        QTest::newRow("lone low surrogate") << units({u'a', 0xDE00, u'b'});
        QTest::newRow("high surrogate at the end") << units({u'a', 0xD83D});
        QTest::newRow("low surrogate first") << units({0xDC00, u'a'});
        // Only the second high surrogate has a partner, so the result is "?" and then U+1F600. A
        // writer that skipped two units after the failed pair would lose the emoji.
        QTest::newRow("two high surrogates then a low") << units({0xD83D, 0xD83D, 0xDE00});
        QTest::newRow("reversed pair") << units({0xDE00, 0xD83D});
        // The pair 0xDBFF, 0xDFFF encodes U+10FFFF, the end of the Unicode range.
        QTest::newRow("highest code point") << units({0xDBFF, 0xDFFF});
        QTest::newRow("surrogates among escapes")
            << units({0xD800, 0x0A, 0xDC00, 0x22, 0x01, 0xDBFF});
        // Plain text is handled in blocks: a special unit at every offset within and across them.
        for (int plain = 0; plain < 18; ++plain) {
            // The values lie on both sides of the decisions: 0x1F is escaped and 0x7F is not, 0x22
            // and 0x5C get a backslash, 0xD800 is unpaired here. 0x8000 and 0xFFFF are negative
            // when read as signed 16-bit numbers, so a signed comparison with 0x20 would take them
            // for control characters. The 19 units that follow show that plain copying resumes
            // correctly.
            for (char16_t special :
                 {char16_t(0x22), char16_t(0x5C), char16_t(0x1F), char16_t(0x7F), char16_t(0x80),
                  char16_t(0x8000), char16_t(0xD800), char16_t(0xFFFF)}) {
                QTest::addRow("special %04x after %d plain", int(special), plain)
                    << QString(plain, QChar(u'x')) + QChar(special) + QString(19, QChar(u'y'));
            }
        }
        QTest::newRow("JSON inside JSON")
            << QStringLiteral("[{\"id\":\"a\\\"b\",\"raw\":\"x\\\\y\\n\"}]");
    }

    // The UTF-16 and the UTF-8 writer give the library's bytes, and the reader gives the text
    // back (an unpaired surrogate as "?", as the UTF-8 conversion has it).
    void strings() {
        QFETCH(QString, text);
        const QByteArray expected = reference(text);
        QCOMPARE(written(text), expected);
        // The existing content shows that the function appends and does not overwrite.
        QByteArray fromUtf8("prefix");
        JsonWriter::appendUtf8(fromUtf8, text.toUtf8());
        QCOMPARE(fromUtf8, "prefix" + expected);
        // toUtf8() has already replaced unpaired surrogates, so its bytes are valid UTF-8 and both
        // modes must accept every row.
        QCOMPARE(writtenFromUtf8(text.toUtf8(), JsonWriter::Utf8Input::checked), expected);
        QCOMPARE(writtenFromUtf8(text.toUtf8(), JsonWriter::Utf8Input::trusted), expected);
        QCOMPARE(JsonWriter::readString(expected),
                 std::optional<QString>(QString::fromUtf8(text.toUtf8())));
        // Written straight into a literal: the literal of the literal.
        QByteArray nested(StoredJson::InLiteral::maxStringSize(text.size()) + 2, '\0');
        // The outer quotes are set by hand, which is what the 2 extra bytes are for; the string
        // writer adds the inner ones in escaped form. The text a becomes "\"a\"", the same as
        // dumping the finished literal "a" once more as a string.
        nested[0] = '"';
        char* end = StoredJson::InLiteral::string(nested.data() + 1, text);
        *end++ = '"';
        nested.truncate(end - nested.constData());
        QCOMPARE(nested, QByteArray::fromStdString(dumpCompactUtf8(Json(expected.toStdString()))));
    }

    // The writer for UTF-8 texts that it checks refuses bytes that are not UTF-8 wherever they
    // are, in its blocks or after them; the caller then writes them as the library does.
    void checkedUtf8RefusesOtherBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The last sequence is split into two literals because a hex escape takes every hex digit
        // that follows: joined, the A would become part of the number. None of the sequences
        // contains a NUL, so building a QByteArray from the pointer keeps them whole.
        const std::pair<const char*, const char*> invalid[] = {
            {"lone continuation", "\x80"},
            {"lone lead", "\xff"},
            {"cut two-byte form", "\xc3"},
            {"cut three-byte form", "\xe2\x82"},
            {"overlong form", "\xc0\x80"},
            {"surrogate", "\xed\xa0\x80"},
            {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
            {"lead then ASCII", "\xd0"
                                "A"},
        };
        for (const auto& [name, sequence] : invalid) {
            // The offsets lie at and around multiples of 8 and 16, so the bad bytes fall at the
            // start, at the end and across such blocks. The ASCII tail also means that a cut form
            // is followed by a byte that cannot continue it.
            for (int plain : {0, 1, 7, 15, 16, 17, 31}) {
                QTest::addRow("%s after %d plain", name, plain)
                    << QByteArray(plain, 'x') + QByteArray(sequence) + QByteArray(20, 'y');
            }
            // Here nothing follows, so a cut form such as "\xe2\x82" runs into the end of the
            // input. The writer has to notice the missing byte from the length.
            QTest::addRow("%s at the end", name) << QByteArray(24, 'x') + QByteArray(sequence);
        }
    }

    void checkedUtf8RefusesOtherBytes() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(writtenFromUtf8(bytes, JsonWriter::Utf8Input::checked), QByteArray("<refused>"));
    }

    void readsLiteralsOfOtherWriters_data() {
        QTest::addColumn<QByteArray>("literal");
        QTest::addColumn<std::optional<QString>>("text");
        // An empty optional means that the literal is refused. It differs from an optional holding
        // an empty string, which is the right answer for two quotes with nothing between them.
        const std::optional<QString> none;
        QTest::newRow("empty") << QByteArray(R"("")") << std::optional<QString>(QString());
        QTest::newRow("escaped solidus, upper-case hex")
            << QByteArray(R"("a\/b\u00E9\u00e9")")
            << std::optional<QString>(QStringLiteral("a/béé"));
        // In a raw string the escapes reach the reader as typed, six characters each. The halves
        // combine to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
        QTest::newRow("escaped pair")
            << QByteArray(R"("\ud83d\ude00!")") << std::optional<QString>(QStringLiteral("😀!"));
        QTest::newRow("escaped lone surrogate")
            << QByteArray(R"("\ud800x")") << std::optional<QString>(QStringLiteral("?x"));
        // After the high surrogate the reader looks for a second half. Finding another escape
        // instead, it must give "?" and still decode the \n, not swallow it.
        QTest::newRow("high surrogate before a plain escape")
            << QByteArray(R"("\ud83d\n")") << std::optional<QString>(QStringLiteral("?\n"));
        QTest::newRow("no quotes") << QByteArray("abc") << none;
        // The only byte is both the first and the last, so testing both ends for a quote is not
        // enough without a length check.
        QTest::newRow("one quote") << QByteArray(R"(")") << none;
        QTest::newRow("unknown escape") << QByteArray(R"("\x")") << none;
        QTest::newRow("short unicode escape") << QByteArray(R"("\u12")") << none;
        QTest::newRow("bad hex digit") << QByteArray(R"("\u12g4")") << none;
        // The last quote belongs to the escape, so the literal is never closed even though its
        // final byte is a quote.
        QTest::newRow("backslash before the closing quote") << QByteArray(R"("ab\")") << none;
    }

    void readsLiteralsOfOtherWriters() {
        QFETCH(QByteArray, literal);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(JsonWriter::readString(literal), text);
    }

    // Many strings written one after another into one buffer: the buffer's earlier content
    // stays, and growth for escapes works at any offset.
    void appendsToOneBuffer() {
        // The fixed seed gives the same texts on every run, so a failure can be reproduced.
        QRandomGenerator random(20260318);
        const char16_t alphabet[] = {u'a',   u'Z',   u'0',   u' ',  0x22,  0x5C,  u'/',
                                     0x00,   0x01,   0x08,   0x09,  0x0A,  0x0C,  0x0D,
                                     0x1F,   0x7F,   0x80,   0x7FF, 0x800, 0x439, 0xFFFF,
                                     0xD83D, 0xDE00, 0xDBFF, 0xDC00};
        QByteArray out;
        QByteArray outUtf8;
        QByteArray expected;
        for (int round = 0; round < 3000; ++round) {
            // The upper bound is exclusive: every tenth round gives a length of up to 399, the
            // others up to 11. Zero is possible, so empty strings are also written between others.
            const int length = int(random.bounded(round % 10 == 0 ? 400 : 12));
            QString text;
            for (int i = 0; i < length; ++i) {
                // Pairs often enough that valid four-byte forms are common too.
                if (random.bounded(6) == 0) {
                    // Both halves are drawn from their full ranges, 0x400 values each, so any code
                    // point from U+10000 to U+10FFFF can occur. A pair adds two units for one
                    // step, so the text may become longer than length.
                    text.append(QChar(char16_t(0xD800 + random.bounded(0x400))));
                    text.append(QChar(char16_t(0xDC00 + random.bounded(0x400))));
                } else {
                    text.append(QChar(alphabet[random.bounded(int(std::size(alphabet)))]));
                }
            }
            const QByteArray one = reference(text);
            // Each text is first checked alone. If only the comparison after the loop fails, the
            // cause lies in appending to a filled buffer.
            QCOMPARE(written(text), one);
            JsonWriter::appendString(out, text);
            JsonWriter::appendUtf8(outUtf8, text.toUtf8());
            QCOMPARE(writtenFromUtf8(text.toUtf8(), JsonWriter::Utf8Input::checked), one);
            expected += one;
        }
        QCOMPARE(out, expected);
        QCOMPARE(outUtf8, expected);
    }

    // Text made elsewhere goes through a writer as it is (Plain) or as the content of its
    // literal (the store's writer): what the library dumps for that text as a string, without
    // the quotes. Constant pieces, made when compiling, give the same bytes.
    void rawPieces_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("key") << QByteArray("{\"id\":");
        QTest::newRow("words") << QByteArray("null,true,false]");
        QTest::newRow("quotes and backslashes") << QByteArray("\"a\\\"b\\\\c\" \\u00e9");
        QTest::newRow("whitespace and controls") << QByteArray("[\n\t\r 1,\x01\x1f\b\f]");
        QTest::newRow("UTF-8") << QByteArray("\"Германия 😀\"");
    }

    void rawPieces() {
        QFETCH(QByteArray, json);
        // The size is passed explicitly, so the view does not depend on a terminating NUL.
        const std::string_view view(json.constData(), size_t(json.size()));
        QByteArray plain(JsonWriter::Plain::maxRawSize(json.size()), '\0');
        plain.truncate(JsonWriter::Plain::raw(plain.data(), view) - plain.constData());
        QCOMPARE(plain, json);
        QByteArray nested(StoredJson::InLiteral::maxRawSize(json.size()) + 2, '\0');
        nested[0] = '"';
        // Unlike string(), raw() adds no quotes of its own, so the outer pair set here is the only
        // one and the result equals a single dump of json.
        char* end = StoredJson::InLiteral::raw(nested.data() + 1, view);
        *end++ = '"';
        nested.truncate(end - nested.constData());
        QCOMPARE(nested, QByteArray::fromStdString(dumpCompactUtf8(Json(json.toStdString()))));

        // 64 bytes are enough for both pieces: the plain one takes 13, and the one for a literal
        // 19, because its five quotes and one backslash each gain a backslash.
        QByteArray pieces(64, '\0');
        char* d = JsonWriter::Plain::piece<"{\"id\":\"a\\\"b\",">(pieces.data());
        // Each call returns the position after its output, and the next call starts there. Chained
        // writes therefore need no separate count of the length.
        d = StoredJson::InLiteral::piece<"{\"id\":\"a\\\"b\",">(d);
        pieces.truncate(d - pieces.constData());
        QCOMPARE(pieces, QByteArray("{\"id\":\"a\\\"b\",{\\\"id\\\":\\\"a\\\\\\\"b\\\","));
    }

    // Digits need no escape: both writers give the library's text of any integer.
    void integersThroughWriters() {
        // LLONG_MIN has no positive counterpart in long long, so a writer that simply negated the
        // value would overflow. The cast gives the list a single element type.
        for (const long long value : {0LL, -1LL, 443LL, (long long)INT_MIN, LLONG_MIN, LLONG_MAX}) {
            const QByteArray expected = QByteArray::fromStdString(Json(value).dump());
            QByteArray out(JsonWriter::maxIntegerSize, '\0');
            // The digits are written while the length argument is evaluated; the constructor
            // copies them afterwards. The same buffer can therefore serve the second writer below.
            QCOMPARE(QByteArray(out.data(),
                                JsonWriter::Plain::integer(out.data(), value) - out.constData()),
                     expected);
            QCOMPARE(QByteArray(out.data(), StoredJson::InLiteral::integer(out.data(), value) -
                                                out.constData()),
                     expected);
        }
    }

    void integers_data() {
        QTest::addColumn<long long>("value");
        QTest::newRow("zero") << 0LL;
        QTest::newRow("port") << 443LL;
        QTest::newRow("negative") << -1LL;
        QTest::newRow("int limits, low") << (long long)INT_MIN;
        QTest::newRow("int limits, high") << (long long)INT_MAX;
        QTest::newRow("long long, low") << LLONG_MIN;
        QTest::newRow("long long, high") << LLONG_MAX;
    }

    void integers() {
        QFETCH(long long, value);
        // The x in front shows that existing content is kept.
        QByteArray out("x");
        JsonWriter::appendInt(out, value);
        QCOMPARE(out, "x" + QByteArray::fromStdString(Json(value).dump()));
    }

    // All three go into one buffer, so the expected text is truefalsenull with nothing in between.
    void literals() {
        QByteArray out;
        JsonWriter::appendBool(out, true);
        JsonWriter::appendBool(out, false);
        JsonWriter::appendNull(out);
        QCOMPARE(out, QByteArray::fromStdString(Json(true).dump() + Json(false).dump() +
                                                Json(nullptr).dump()));
    }
};

QTEST_GUILESS_MAIN(TestJsonWriter)
#include "tst_json_writer.moc"
