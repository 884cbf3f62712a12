// Server display names and country codes.
#include "features/profiles/flag_emoji.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Only name, host and protocol vary between rows; id, port 443 and the remaining arguments are the
// same in each profile, so a differing result comes from those three.
Profile named(const QString& name, const QString& host,
              ProfileProtocol protocol = ProfileProtocol::vless) {
    return Profile(u"id"_s, name, protocol, host, 443, std::nullopt, true, QString(), std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt);
}

} // namespace

// Each slot ending in _data fills a table, and QTest runs the slot without that ending once per
// row. A new case is therefore a new row, with its values streamed in the order and types of the
// columns.
class TestServerDisplay : public QObject {
    Q_OBJECT

private slots:
    // The protocol travels as an int, which Qt's meta-type system knows already, and displayName()
    // casts it back to the enum.
    void displayName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("shown");
        QTest::newRow("flag removed, blanks folded")
            << u"🇩🇪  Germany\t Berlin "_s << int(ProfileProtocol::vless) << u"Germany Berlin"_s;
        // Removing a flag puts no blank in its place, so the words on both sides join up.
        QTest::newRow("flag inside the name")
            << u"Fast🇳🇱Amsterdam"_s << int(ProfileProtocol::vless) << u"FastAmsterdam"_s;
        QTest::newRow("only flags: protocol label")
            << u"🇩🇪🇺🇸"_s << int(ProfileProtocol::hysteria2) << u"Hysteria2"_s;
        QTest::newRow("only blanks: protocol label")
            << u"  \n "_s << int(ProfileProtocol::shadowsocks) << u"Shadowsocks"_s;
        QTest::newRow("other emoji stay")
            << u"🌐 Any"_s << int(ProfileProtocol::vmess) << u"🌐 Any"_s;
        QTest::newRow("empty name: VMess")
            << QString() << int(ProfileProtocol::vmess) << u"VMess"_s;
        QTest::newRow("TUIC label") << QString() << int(ProfileProtocol::tuic) << u"TUIC"_s;
    }

    void displayName() {
        QFETCH(QString, name);
        QFETCH(int, protocol);
        QFETCH(QString, shown);
        QCOMPARE(displayNameFor(named(name, u"h"_s, ProfileProtocol(protocol))), shown);
    }

    void flagForHost_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("flag");
        QTest::newRow("bare IPv4: none") << u"1.2.3.4"_s << u"🌐"_s;
        QTest::newRow("last label uk: British") << u"node.example.uk"_s << u"🇬🇧"_s;
        // The "nl" at the very start has no dot or dash before it and does not count, which leaves
        // ".de" at the end to decide.
        QTest::newRow("nl- first, de last: German") << u"nl-1.example.de"_s << u"🇩🇪"_s;
        QTest::newRow("first label us only: none") << u"us.example.com"_s << u"🌐"_s;
        QTest::newRow("after a dash") << u"srv-fi1.example.com"_s << u"🇫🇮"_s;
        QTest::newRow("upper case host") << u"NODE.EXAMPLE.JP"_s << u"🇯🇵"_s;
        // Both ".nl" and ".se" occur here; NL wins although "se" is the last label.
        QTest::newRow("table order wins over the last label") << u"x.nl.example.se"_s << u"🇳🇱"_s;
        QTest::newRow("ending with the key without a dot") << u"domain"_s << u"🇮🇳"_s;
        // The first "nl" follows an "x" and does not count, the second follows a dot and does. A
        // search that gave up after the first occurrence would answer with the globe.
        QTest::newRow("a later match after a dot") << u"xnlfoo.nlbar.com"_s << u"🇳🇱"_s;
        QTest::newRow("at the start, no separator: none") << u"nlnode.com"_s << u"🌐"_s;
    }

    void flagForHost() {
        QFETCH(QString, host);
        QFETCH(QString, flag);
        QCOMPARE(flagEmojiForHost(host), flag);
    }

    void codes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fromFlag"); // null: nothing
        QTest::addColumn<QString>("fromText");
        QTest::newRow("one flag") << u"🇩🇪"_s << u"DE"_s << u"DE"_s;
        QTest::newRow("globe") << u"🌐"_s << QString() << QString();
        // codeFromFlag wants the whole text to be one flag, while codeFromText takes the first
        // flag it finds: FR here, not DE.
        QTest::newRow("flag in a name") << u"Fast 🇫🇷 Paris 🇩🇪"_s << QString() << u"FR"_s;
        QTest::newRow("two flags") << u"🇺🇸🇬🇧"_s << QString() << u"US"_s;
        QTest::newRow("a lone indicator") << u"🇩 x"_s << QString() << QString();
        QTest::newRow("plain letters") << u"DE"_s << QString() << QString();
    }

    void codes() {
        QFETCH(QString, text);
        QFETCH(QString, fromFlag);
        QFETCH(QString, fromText);
        QCOMPARE(codeFromFlag(text).value_or(QString()), fromFlag);
        // A null and an empty QString compare equal, so the line above cannot tell "no code" from
        // an empty code. The has_value() check does, with null in the table standing for nothing.
        QCOMPARE(codeFromFlag(text).has_value(), !fromFlag.isNull());
        QCOMPARE(codeFromText(text).value_or(QString()), fromText);
        QCOMPARE(codeFromText(text).has_value(), !fromText.isNull());
    }

    void countryCode_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("code");
        // Name and host disagree on purpose: the host gives NL, the flag in the name DE, and the
        // host wins.
        QTest::newRow("host decides first") << u"🇩🇪 Germany"_s << u"node.example.nl"_s << u"NL"_s;
        QTest::newRow("IPv4 host: the name's flag") << u"🇩🇪 Germany"_s << u"1.2.3.4"_s << u"DE"_s;
        QTest::newRow("nothing anywhere") << u"Server"_s << u"1.2.3.4"_s << QString();
        // The host ending is "uk", but the code returned is GB.
        QTest::newRow("host hint uk: GB") << u"Server"_s << u"node.example.uk"_s << u"GB"_s;
        QTest::newRow("host without a hint, flag after text")
            << u"Fast 🇫🇷"_s << u"srv.example.com"_s << u"FR"_s;
    }

    void countryCode() {
        QFETCH(QString, name);
        QFETCH(QString, host);
        QFETCH(QString, code);
        const auto result = countryCodeFor(named(name, host));
        QCOMPARE(result.value_or(QString()), code);
        QCOMPARE(result.has_value(), !code.isNull());
    }
};

QTEST_GUILESS_MAIN(TestServerDisplay)
#include "tst_server_display.moc"
