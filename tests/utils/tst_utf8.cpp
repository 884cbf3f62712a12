// The strict UTF-8 decoding every reader of provider and link bytes goes through.
#include "utils/utf8.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Makes both option enums known to Qt's meta-type system, so they can travel as table columns from
// decodeStrict_data to decodeStrict.
Q_DECLARE_METATYPE(Utf8::InitialBom)
Q_DECLARE_METATYPE(Utf8::CutOffEnd)

class TestUtf8 : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before decodeStrict and then runs that once per row. Values streamed into
    // a row must follow the order and exact types of the columns added here.
    void decodeStrict_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Utf8::InitialBom>("bom");
        QTest::addColumn<Utf8::CutOffEnd>("end");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("expected");
        using Utf8::CutOffEnd;
        using Utf8::InitialBom;
        const InitialBom kept = InitialBom::kept;
        const InitialBom dropped = InitialBom::dropped;
        QTest::newRow("ASCII") << "abc"_ba << kept << CutOffEnd::invalid << true << u"abc"_s;
        // D0 96 is U+0416, E2 82 AC is U+20AC and F0 9F 98 80 is U+1F600. The last needs a
        // surrogate pair, so nine bytes become four UTF-16 units.
        QTest::newRow("two, three and four bytes")
            << "\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80"_ba << kept << CutOffEnd::invalid << true
            << u"Ж€😀"_s;
        QTest::newRow("empty") << QByteArray() << kept << CutOffEnd::invalid << true << QString();
        QTest::newRow("lone continuation byte")
            << "a\x80"_ba << kept << CutOffEnd::invalid << false << QString();
        // FF cannot begin a sequence, so even CutOffEnd::dropped must not excuse it at the end.
        QTest::newRow("byte never in UTF-8")
            << "a\xFF"_ba << kept << CutOffEnd::dropped << false << QString();
        // The payload bits give 0x2F, a slash, which has a one-byte form; the longer form must be
        // refused.
        QTest::newRow("overlong slash")
            << "\xC0\xAF"_ba << kept << CutOffEnd::invalid << false << QString();
        // These bytes would decode to U+D800.
        QTest::newRow("encoded surrogate")
            << "\xED\xA0\x80"_ba << kept << CutOffEnd::invalid << false << QString();
        // These bytes would decode to 0x110000, one past the last code point.
        QTest::newRow("above U+10FFFF")
            << "\xF4\x90\x80\x80"_ba << kept << CutOffEnd::invalid << false << QString();
        // E2 82 still needs a third byte when z arrives. Dropping applies only where the input
        // itself ends.
        QTest::newRow("sequence cut off mid-text")
            << "a\xE2\x82z"_ba << kept << CutOffEnd::dropped << false << QString();
        QTest::newRow("sequence cut off at the end refused")
            << "ab\xE2\x82"_ba << kept << CutOffEnd::invalid << false << QString();
        QTest::newRow("sequence cut off at the end dropped")
            << "ab\xE2\x82"_ba << kept << CutOffEnd::dropped << true << u"ab"_s;
        QTest::newRow("byte-order mark kept")
            << "\xEF\xBB\xBFx"_ba << kept << CutOffEnd::invalid << true << u"\uFEFFx"_s;
        QTest::newRow("byte-order mark dropped")
            << "\xEF\xBB\xBFx"_ba << dropped << CutOffEnd::invalid << true << u"x"_s;
        QTest::newRow("mark after the start is a character")
            << "x\xEF\xBB\xBF"_ba << dropped << CutOffEnd::invalid << true << u"x\uFEFF"_s;
    }

    void decodeStrict() {
        QFETCH(QByteArray, bytes);
        QFETCH(Utf8::InitialBom, bom);
        QFETCH(Utf8::CutOffEnd, end);
        QFETCH(bool, valid);
        QFETCH(QString, expected);
        const std::optional<QString> decoded = Utf8::decodeStrict(bytes, bom, end);
        // QCOMPARE returns on a mismatch, so the dereference below is reached only with a value
        // present.
        QCOMPARE(decoded.has_value(), valid);
        if (valid) {
            QCOMPARE(*decoded, expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
