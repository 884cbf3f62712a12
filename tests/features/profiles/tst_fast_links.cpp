// The fast link reader must build exactly the profile the general reader (LinkUri::parse and
// the JSON library) builds, for every link it is sure about: checked on a large generated
// table of links of every scheme and of vmess bodies.
#include "base64_reference.h"
#include "features/profiles/profile_factory.h"
#include "l10n/l10n.h"
#include "link_offsets.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Compares the quick paths of ProfileFactory with slower ways to the same answer. Links are put
// together from tables of parts, a number choosing one entry from each, and go through the fast
// and the general reader; whole bodies are checked against reading link by link, and Base64 texts
// against Base64Reference. Where the fast reader may decline a link, the test also demands a
// minimum of accepted ones, since agreement over nothing would prove nothing. Random numbers come
// from fixed seeds, so a failing run can be repeated. Canonical queries, profile ids and usual
// links have fixed tables of their own.
QString describe(const std::optional<Profile>& profile) {
    if (!profile) {
        return u"none"_s;
    }
    // Only these five fields are printed, so two profiles that compare unequal may still show the
    // same text.
    return u"id=[%1] name=[%2] host=[%3] port=%4 userId=[%5]"_s
        .arg(profile->id(), profile->name(), profile->host())
        .arg(profile->port())
        .arg(profile->userId().value_or(u"<none>"_s));
}

// The text is encoded as UTF-8 first. Alphabet and padding are chosen independently, and the
// result is plain ASCII, so reading it back as Latin-1 loses nothing.
QString base64(const QString& text, bool urlSafe, bool padded) {
    QByteArray::Base64Options options =
        urlSafe ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding;
    if (!padded) {
        options |= QByteArray::OmitTrailingEquals;
    }
    return QString::fromLatin1(text.toUtf8().toBase64(options));
}

// Treats n as a number with mixed bases: each call uses the remainder by the list's size as index
// and keeps the quotient for the next list. With n = 20, six schemes give index 2 (hy2) and leave
// 3, fifteen user parts give index 3 (p%40ss@) and leave 0, so later lists yield their first
// entry. Lists must not be empty, and the order of the calls decides which digit chooses what.
struct Picker {
    quint64 n;
    const QString& operator()(const QStringList& list) {
        const QString& part = list.at(qsizetype(n % quint64(list.size())));
        n /= quint64(list.size());
        return part;
    }
};

// The URI tables combine to 6*15*10*8*3*15*8 = 2,592,000 links, too many to build them all, so the
// tests sample. Adding or moving an entry in any table changes which link a number stands for, and
// may shift the counts the tests demand.
const QStringList uriSchemes{u"vless"_s, u"trojan"_s, u"hy2"_s, u"hysteria2"_s, u"tuic"_s, u"ss"_s};
// Each non-empty entry brings its own "@", so the empty one means no user part at all while a lone
// "@" means an empty user part. The others cover escapes, valid and broken, empty halves around
// ":", and a second "@".
const QStringList userInfos{QString(),
                            u"@"_s,
                            u"0f3c8a52-7d1e-4b6a-9e2f-1a2b3c4d5e6f@"_s,
                            u"p%40ss@"_s,
                            u"uuid:pass@"_s,
                            u"%41b%7e@"_s,
                            u"a:@"_s,
                            u":@"_s,
                            u"YWVzLTI1Ni1nY206c2VjcmV0@"_s,
                            u"YWVzLTI1Ni1nY206@"_s,
                            u"Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwdw@"_s,
                            u"YWVz+LTI=@"_s,
                            u"u%zz@"_s,
                            u"ü@"_s,
                            u"x@y@"_s};
const QStringList hosts{u"example.com"_s,  u"EXAMPLE.Com"_s,   u"1.2.3.4"_s, u"h_x.example"_s,
                        u"a-b.example."_s, u"[2001:db8::1]"_s, u"127.1"_s,   u"пример.рф"_s,
                        u"-bad.example"_s, QString()};
// 65535 and 65536 sit on both sides of the largest port; the rest try a colon without digits, a
// leading zero, zero itself and a range.
const QStringList ports{QString(),   u":"_s,      u":443"_s, u":0443"_s,
                        u":65535"_s, u":65536"_s, u":0"_s,   u":20000-30000"_s};
const QStringList paths{QString(), u"/"_s, u"/path/x"_s};
// Covers what readers easily treat differently: empty items between "&", items without a name or a
// value, a broken escape (%zz), a byte that is not UTF-8 (%FF), an escaped "=" or "&", and
// repeated names, with A and a as different ones.
const QStringList queries{QString(),
                          u"?"_s,
                          u"?type=tcp&security=reality&sni=a.example&fp=chrome"_s,
                          u"?a=1&&b=2&"_s,
                          u"?b=%41&a=%2Fx"_s,
                          u"?a=%zz&b=%41"_s,
                          u"?x=%FF"_s,
                          u"?path=%2F%3Fed%3D2048&host=a.com"_s,
                          u"?=v&k&="_s,
                          u"?a=é&b=%C3%A9"_s,
                          u"?a=1+2&a=3&A=0&a=4"_s,
                          u"?%3D=%26&q=a=b"_s,
                          u"?b=2&a=1&b=1"_s,
                          u"?plugin=v2ray-plugin%3Bmode%3Dwebsocket%3Bpath%3D%2Fss"_s,
                          u"?n=%F0%9F%98%80&%E2%82%AC=x"_s};
// "#50%" ends in an unfinished escape, and in "#a#b?c" the later "#" and "?" belong to the
// fragment. The name with letters and flag also comes unescaped, with a blank in it.
const QStringList fragments{
    QString(),         u"#"_s,       u"#Name"_s, u"#%F0%9F%87%A9%F0%9F%87%AA%20DE"_s, u"#50%"_s,
    u"#🇩🇪 Германия"_s, u"#%FF%41"_s, u"#a#b?c"_s};

QString uriLinkAt(quint64 n) {
    Picker pick{n};
    QString link = pick(uriSchemes) + u"://"_s;
    link += pick(userInfos);
    link += pick(hosts);
    link += pick(ports);
    link += pick(paths);
    link += pick(queries);
    link += pick(fragments);
    return link;
}

// vmess members: each entry is a whole "key":value text, the odd ones included.
const QStringList vmessAdd{QString(),
                           u"\"add\":\"vm.example.com\""_s,
                           u"\"add\":\"\""_s,
                           u"\"add\":null"_s,
                           u"\"add\":\"1.2.3.4\",\"add\":\"again.example\""_s,
                           u"\"add\":12"_s,
                           u"\"add\":\"a\\u0062c\""_s};
const QStringList vmessHost{QString(), u"\"host\":\"h.example\""_s, u"\"host\":true"_s,
                            u"\"host\":\"\""_s};
// The same port appears as string, integer and fraction, next to values out of range, a number too
// big for 64 bits, a repeated key and values of the wrong type. 0443 without quotes is not valid
// JSON, while "0443" is an ordinary string.
const QStringList vmessPort{QString(),
                            u"\"port\":\"443\""_s,
                            u"\"port\":443"_s,
                            u"\"port\":0"_s,
                            u"\"port\":\"0443\""_s,
                            u"\"port\":443.0"_s,
                            u"\"port\":-1"_s,
                            u"\"port\":65536"_s,
                            u"\"port\":\"65535\""_s,
                            u"\"port\":1e3"_s,
                            u"\"port\":0443"_s,
                            u"\"port\":null"_s,
                            u"\"port\":99999999999999999999"_s,
                            u"\"port\":\"80\",\"port\":\"81\""_s,
                            u"\"port\":[443]"_s,
                            u"\"port\":false"_s};
// The last entry holds an escaped quote: a scan that stops at the first quote character would cut
// the id short.
const QStringList vmessId{QString(),
                          u"\"id\":\"0f3c8a52-7d1e-4b6a-9e2f-1a2b3c4d5e6f\""_s,
                          u"\"id\":\"\""_s,
                          u"\"id\":7"_s,
                          u"\"id\":{\"a\":1}"_s,
                          u"\"id\":\"a\\\"b\""_s};
// net and type share one table, so they occur only in the combinations written here.
const QStringList vmessNet{QString(),
                           u"\"net\":\"ws\""_s,
                           u"\"net\":null"_s,
                           u"\"type\":\"none\""_s,
                           u"\"net\":\"grpc\",\"type\":\"gun\""_s,
                           u"\"net\":\"\""_s,
                           u"\"type\":null"_s};
// In the last entry \t is a C++ escape, so the JSON string holds a raw tab, which JSON forbids;
// "\/" in the one before is a valid JSON escape for a slash.
const QStringList vmessRest{QString(),
                            u"\"path\":\"/vmess\",\"tls\":\"tls\",\"sni\":\"vm.example.com\""_s,
                            u"\"tls\":\"TLS\",\"path\":\"\""_s,
                            u"\"tls\":true"_s,
                            u"\"v\":\"2\",\"aid\":\"0\",\"scy\":\"auto\""_s,
                            u"\"sni\":\"s.example\",\"other\":[1,{\"x\":null}]"_s,
                            u"\"path\":\"/a\\/b\""_s,
                            u"\"path\":\"tab\there\""_s};
const QStringList vmessName{QString(), u"\"ps\":\"VMess 🇩🇪 Германия\""_s, u"\"ps\":\"\""_s,
                            u"\"ps\":12"_s, u"\"ps\":\"a\\nb\""_s};
// Several shapes are deliberately not a plain object: text or a brace after the end, a trailing
// comma, an array around it, a byte order mark in front. The last one puts blanks around the colon
// of a member that comes first, and ends in a trailing comma when no member was picked.
const QStringList vmessShape{
    u"{%1}"_s,   u" \r\n{ %1 }\n"_s, u"{%1}x"_s, u"{%1,}"_s,
    u"[{%1}]"_s, u"\uFEFF{%1}"_s,    u"{%1}}"_s, u"{\"a\" :  \"b\" , %1}"_s};
// vmessLinkAt compares these words; "plain" has no branch there and means the standard alphabet
// with padding.
const QStringList vmessCoding{u"plain"_s, u"url-safe"_s, u"unpadded"_s, u"spaced"_s};

QString vmessLinkAt(quint64 n) {
    Picker pick{n};
    QStringList members;
    for (const QStringList* list :
         {&vmessAdd, &vmessHost, &vmessPort, &vmessId, &vmessNet, &vmessRest, &vmessName}) {
        // The pick happens before the emptiness check, so every list uses up its digit of n; an
        // empty pick then adds no member and no stray comma.
        const QString& member = pick(*list);
        if (!member.isEmpty()) {
            members << member;
        }
    }
    const QString json = pick(vmessShape).arg(members.join(u','));
    const QString& coding = pick(vmessCoding);
    QString encoded = base64(json, coding == u"url-safe"_s, coding != u"unpadded"_s);
    if (coding == u"spaced"_s) {
        encoded = u"  "_s + encoded + u" "_s;
    }
    return u"vmess://"_s + encoded;
}

// Texts for the Base64 decoder: the encodings of short and long payloads (plain, URL-safe,
// unpadded), each with whitespace put in at every position, broken into lines of many widths
// (CRLF too), and with one character at every position replaced by something odd.
QByteArray payload(int length, int seed) {
    // ASCII, two- and four-byte UTF-8, now and then a byte no UTF-8 text holds.
    static const QByteArray pieces[] = {
        "vless://a@b.c:1#", "\xC3\xA9", "\xF0\x9F\x98\x80", "\n", "x=1&y", "\xFF"};
    QByteArray bytes;
    // The index moves by five modulo six, so six steps visit all six pieces whatever the seed.
    // With seed 0 the order is 0, 5, 4, 3, 2, 1.
    for (int i = 0; bytes.size() < length; ++i) {
        const QByteArray& piece = pieces[(i * 5 + seed) % 6];
        // For seeds divisible by three the invalid byte is replaced by "z"; without this no longer
        // payload would decode as UTF-8.
        bytes += (seed % 3 == 0 && piece == "\xFF") ? QByteArray("z") : piece;
    }
    // The cut may split a character: payload(3, 3) collects a newline and a four-byte character,
    // then keeps only two bytes of the latter, which is invalid UTF-8 again.
    return bytes.left(length);
}

// When the length is a multiple of three there is no padding, so the first and the third spelling
// are equal; the repeated texts do no harm.
QStringList encodings(const QByteArray& bytes) {
    return {QString::fromLatin1(bytes.toBase64()),
            QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding)),
            QString::fromLatin1(
                bytes.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals))};
}

QStringList base64Texts() {
    // The last three are not ASCII but count as whitespace for QChar::isSpace, so a decoder that
    // knows only ASCII blanks would disagree with the reference.
    static const QStringList spaces{u"\n"_s,     u"\r\n"_s,   u" "_s,     u"\t"_s,
                                    u"\u00A0"_s, u"\u3000"_s, u"\u2028"_s};
    // Not all of these are invalid everywhere: U+0085 is whitespace to QChar::isSpace, so a body
    // merely loses a digit, and "=" may be legal near the end. U+001F lies just below the blank
    // and is not whitespace.
    static const QStringList odd{
        u"!"_s, u"="_s,  u"é"_s,      u"\u0100"_s, u"\x7F"_s, QString(QChar(0)),
        u"."_s, u"=="_s, u"\u0085"_s, u"\x1F"_s};
    QStringList texts;
    // The length doubles as the seed, so the order of the pieces changes along with the padding.
    for (int length = 0; length <= 40; ++length) {
        for (const QString& encoded : encodings(payload(length, length))) {
            texts << encoded;
            // The loop goes one past the last character so that whitespace is also put at the end;
            // replacing needs an existing character, hence the inner check.
            for (qsizetype at = 0; at <= encoded.size(); ++at) {
                texts << QString(encoded).insert(at, spaces.at(at % spaces.size()));
                if (at < encoded.size()) {
                    // Adding the length shifts the choice, so one position meets different odd
                    // characters at different lengths.
                    texts << QString(encoded).replace(at, 1, odd.at((at + length) % odd.size()));
                }
            }
        }
    }
    // Long bodies: lines of every width cross the decoder's buffer at every alignment.
    for (int width : {1, 3, 4, 5, 7, 16, 17, 61, 63, 64, 76, 77}) {
        // The width is also the seed: of these widths only 3 and 63 are divisible by three, so
        // only their bodies lack the 0xFF byte and decode. The others compare refusals found
        // somewhere in more than 12,000 characters.
        for (const QString& encoded : encodings(payload(9000 + width, width))) {
            QString lines;
            for (qsizetype at = 0; at < encoded.size(); at += width) {
                lines += encoded.mid(at, width) + (width % 2 ? u"\r\n"_s : u"\n"_s);
            }
            texts << lines;
            // "!" is neither a digit nor whitespace, so this twin must be refused whether it
            // replaces a digit or part of a line break.
            texts << QString(lines).replace(lines.size() / 2, 1, u"!"_s);
        }
    }
    return texts;
}

// The brackets tell an empty text from none and make blanks at the ends visible.
QString describe(const std::optional<QString>& text) {
    return text ? u"[%1]"_s.arg(*text) : u"none"_s;
}

} // namespace

// Apart from the test slots the class has only compare, which stands outside the slots section so
// that QTest does not run it as a test. The tests share no members, so each can run alone.
class TestFastLinks : public QObject {
    Q_OBJECT

    static int compare(const QList<QString>& links) {
        // Returns how many results the fast reader was sure of, or -1 at the first disagreement.
        // Each link is read under two origins and can count twice: 40,000 links give at most
        // 80,000.
        const QString fallback = u"New profile"_s;
        const ProfileFactory::Origin standalone;
        const ProfileFactory::Origin subscription{
            QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC), u"https://e/s"_s, u"s1"_s};
        int sure = 0;
        for (const QString& link : links) {
            for (const ProfileFactory::Origin* origin : {&standalone, &subscription}) {
                const ProfileFactory::FastResult fast =
                    ProfileFactory::fromLinkFast(link, *origin, fallback);
                // An unsure result makes no claim, so its profile is not looked at. A sure "no
                // profile" does count and must match the general reader too.
                if (!fast.sure) {
                    continue;
                }
                ++sure;
                const std::optional<Profile> general =
                    ProfileFactory::fromLinkGeneral(link, *origin, fallback);
                if (fast.profile != general) {
                    qWarning("%s\n  fast:    %s\n  general: %s", qPrintable(link),
                             qPrintable(describe(fast.profile)), qPrintable(describe(general)));
                    return -1;
                }
            }
        }
        return sure;
    }

private slots:
    void uriLinksAgree() {
        QList<QString> links;
        for (quint64 n = 0; n < 600; ++n) {
            // 7919 shares no factor with the table sizes, so successive links keep changing
            // scheme. The largest number, 599 * 7919 = 4,743,481, exceeds the count of
            // combinations, so the last tables are reached as well.
            links << uriLinkAt(n * 7919);
        }
        QRandomGenerator random(20261218);
        for (int i = 0; i < 40000; ++i) {
            links << uriLinkAt(random.generate64());
        }
        const int sure = compare(links);
        // Catches the -1 of a disagreement, which compare has already printed; the next line
        // catches a reader that declines too much.
        QVERIFY(sure >= 0);
        QVERIFY2(sure >= 10000, qPrintable(QString::number(sure)));
    }

    void vmessLinksAgree() {
        QList<QString> links;
        // The vmess tables allow about 24 million combinations, so there is only a random sample
        // here.
        QRandomGenerator random(20261219);
        for (int i = 0; i < 40000; ++i) {
            links << vmessLinkAt(random.generate64());
        }
        const int sure = compare(links);
        QVERIFY(sure >= 0);
        // Many generated bodies hold an odd member the library must judge; thousands still
        // take the fast way.
        QVERIFY2(sure >= 5000, qPrintable(QString::number(sure)));
    }

    void linksAtEveryOffsetAgree() {
        // Twelve shapes with 32 by 11 filler lengths make 4224 links, thus at most 8448 results.
        const int sure = compare(LinkOffsets::links());
        QVERIFY(sure >= 0);
        QVERIFY2(sure >= 2000, qPrintable(QString::number(sure)));
    }

    // A big body is read on several threads: the list must be the links' profiles in the
    // body's order, as one link at a time gives them, whichever reader each link takes.
    void bigBodiesGiveProfilesInOrder() {
        QRandomGenerator random(20261220);
        QString body;
        for (int i = 0; i < 7000; ++i) {
            // Every third link is vmess and the line ends alternate between LF and CRLF, so
            // neighbouring links differ in reader and in separator.
            body +=
                (i % 3 == 0 ? vmessLinkAt(random.generate64()) : uriLinkAt(random.generate64())) +
                (i % 2 ? u"\r\n"_s : u"\n"_s);
        }
        const ProfileFactory::Origin origin{QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC),
                                            u"https://e/s"_s, u"s1"_s};
        // What fromAllKeys names a link without a name.
        const QString fallback = L10n::instance().s().profileNewName();
        const QList<QStringView> links = ProfileFactory::scanLinks(body);
        // No generated link contains a line break, so each line must be found as one link,
        // including those that give no profile.
        QCOMPARE(links.size(), 7000);
        QList<Profile> expected;
        for (const QStringView link : links) {
            // Links without a profile are skipped, so the whole-body reading must leave them out
            // too without disturbing the order of the rest.
            if (auto profile = ProfileFactory::fromLink(link, origin, fallback)) {
                expected.append(std::move(*profile));
            }
        }
        QVERIFY2(expected.size() >= 1000, qPrintable(QString::number(expected.size())));
        QCOMPARE(ProfileFactory::fromAllKeys(body, origin), expected);
        // The same body wrapped in Base64 as a whole must give the same list.
        QCOMPARE(ProfileFactory::fromAllKeys(base64(body, false, true), origin), expected);
    }

    // Bodies, vmess bodies and user info go through one Base64 decoder with block paths; it
    // must decide and decode every text as the plain rules do.
    void base64AgreesWithPlainRules() {
        int decoded = 0;
        for (const QString& text : base64Texts()) {
            // Both entry points get the same text because their rules differ. The unpadded
            // encoding of payload(4, 4) has six characters: too short for a body, which needs
            // eight, but decoded by the flexible rules to "x=1&".
            const std::optional<QString> body = ProfileFactory::decodeBody(text);
            const std::optional<QString> flexible = ProfileFactory::decodeFlexible(text);
            const std::optional<QString> expectedBody = Base64Reference::body(text);
            const std::optional<QString> expectedFlexible = Base64Reference::flexible(text);
            if (body != expectedBody || flexible != expectedFlexible) {
                qWarning("%s\n  body:     %s, expected %s\n  flexible: %s, expected %s",
                         qPrintable(text), qPrintable(describe(body)),
                         qPrintable(describe(expectedBody)), qPrintable(describe(flexible)),
                         qPrintable(describe(expectedFlexible)));
                // QFAIL leaves the test at once, so the details have to be printed before it.
                QFAIL("the decoder and the plain rules disagree");
            }
            decoded += body ? 1 : 0;
        }
        // Whitespace keeps the bodies of UTF-8 payloads valid, the odd characters make most
        // texts invalid: both outcomes must have been compared many times.
        QVERIFY2(decoded >= 1500, qPrintable(QString::number(decoded)));
    }

    // The canonical query of ids: both readers share it, so it is checked on its own.
    void canonicalQuery_data() {
        using Items = QList<std::pair<QString, QString>>;
        QTest::addColumn<Items>("items");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << Items{} << QString();
        QTest::newRow("sorted by name")
            << Items{{u"b"_s, u"2"_s}, {u"a"_s, u"1"_s}} << u"a=1&b=2"_s;
        // Values of one name are joined by commas in order of arrival: a keeps 3,1,2 and is not
        // sorted by value.
        QTest::newRow("values of one name keep their order")
            << Items{{u"a"_s, u"3"_s}, {u"b"_s, u"1"_s}, {u"a"_s, u"1"_s}, {u"a"_s, u"2"_s}}
            << u"a=3,1,2&b=1"_s;
        // Names are ordered by UTF-16 value, not by alphabet or locale: the empty name, B (0x42),
        // _ (0x5F), a (0x61), é (0xE9).
        QTest::newRow("code-unit order") << Items{{u"a"_s, u"x"_s},
                                                  {u"B"_s, u"y"_s},
                                                  {u"_"_s, u"z"_s},
                                                  {u"é"_s, u"w"_s},
                                                  {QString(), u"e"_s}}
                                         << u"=e&B=y&_=z&a=x&é=w"_s;
        QTest::newRow("a prefix sorts first")
            << Items{{u"ab"_s, u"1"_s}, {u"a"_s, u"2"_s}} << u"a=2&ab=1"_s;
        // Empty values still count: two of them under k leave a single comma.
        QTest::newRow("empty values")
            << Items{{u"k"_s, QString()}, {u"k"_s, QString()}, {u"j"_s, QString()}} << u"j=&k=,"_s;
        // More items than the short sort takes: names repeat, so stability shows.
        Items many;
        QString expected;
        // Builds n0=0,1,2,3&n1=0,1,2,3 and so on up to n9. One-digit names keep text order equal
        // to number order; n10 would sort before n2.
        for (int name = 0; name < 10; ++name) {
            expected += (name > 0 ? u"&"_s : QString()) + u"n%1="_s.arg(name);
            for (int round = 0; round < 4; ++round) {
                expected += (round > 0 ? u","_s : QString()) + QString::number(round);
            }
        }
        for (int round = 0; round < 4; ++round) {
            // Names go in descending while rounds ascend, so the sort has to reverse the names yet
            // keep the rounds of each name as they came.
            for (int name = 9; name >= 0; --name) {
                many.append({u"n%1"_s.arg(name), QString::number(round)});
            }
        }
        QTest::newRow("forty items") << many << expected;
    }

    void canonicalQuery() {
        using Items = QList<std::pair<QString, QString>>;
        // The alias is needed because QFETCH is a macro, and the comma inside the pair type would
        // split its arguments.
        QFETCH(Items, items);
        QFETCH(QString, expected);
        QCOMPARE(ProfileFactory::canonicalQuery(items), expected);
    }

    // Ids keep ASCII letters, digits, "_" and "-" and turn every other UTF-16 unit into "-".
    void profileId_data() {
        QTest::addColumn<std::optional<QString>>("subscriptionId");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<std::optional<QString>>("userId");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << std::optional<QString>(u"s1"_s) << int(ProfileProtocol::vless)
                               << u"a.b"_s << 443 << std::optional<QString>(u"u@x"_s) << u"k=v"_s
                               << u"s1-vless-a-b-443-u-x-k-v"_s;
        // The nine units of the host become nine dashes, and with a separator on each side eleven
        // stand before the 1. The emoji is a surrogate pair and gives two. A missing subscription
        // id is written as k.
        QTest::newRow("non-ASCII, one dash per unit")
            << std::optional<QString>() << int(ProfileProtocol::trojan) << u"пример.рф"_s << 1
            << std::optional<QString>(u"😀"_s) << u"sni=é&x=a,b"_s
            << u"k-trojan-----------1----sni---x-a-b"_s;
        // An empty subscription id gives k just like a missing one. The missing user and the empty
        // query leave their separators, hence the two dashes at the end.
        QTest::newRow("empty subscription id, no user")
            << std::optional<QString>(QString()) << int(ProfileProtocol::tuic) << u"h"_s << 65535
            << std::optional<QString>() << QString() << u"k-tuic-h-65535--"_s;
        // The user id holds the direct neighbours of the kept ranges: / and : around the digits, @
        // and [ around the capitals, ` and { around the small letters. The port's minus sign
        // follows a separator, so -5 shows as two dashes and a 5.
        QTest::newRow("edges of the kept ranges")
            << std::optional<QString>(u"sub.id"_s) << int(ProfileProtocol::vmess) << u"1.2.3.4"_s
            << -5 << std::optional<QString>(u"/09:@AZ[`az{_-~\x7f"_s) << u"path=/a b&type=ws"_s
            << u"sub-id-vmess-1-2-3-4--5--09--AZ--az-_----path--a-b-type-ws"_s;
    }

    void profileId() {
        QFETCH(std::optional<QString>, subscriptionId);
        QFETCH(int, protocol);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(std::optional<QString>, userId);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // The protocol travels through the table as an int and is cast back here.
        QCOMPARE(ProfileFactory::profileId(subscriptionId, ProfileProtocol(protocol), host, port,
                                           userId, query),
                 expected);
    }

    // The shapes providers send are read by the fast reader, not handed on.
    void usualLinksAreFast_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("vless reality")
            << u"vless://0f3c8a52-7d1e-4b6a-9e2f-1a2b3c4d5e6f@de1.example.com:443?type=tcp&security=reality&pbk=abc&sid=1#%F0%9F%87%A9%F0%9F%87%AA%20DE"_s;
        QTest::newRow("trojan")
            << u"trojan://pw@10.0.1.1:8443?security=tls&type=ws&path=%2Fws%3Fed%3D2048#n"_s;
        QTest::newRow("hy2")
            << u"hy2://pw@hy.example.org:443?sni=hy.example.org&obfs=salamander#n"_s;
        QTest::newRow("tuic") << u"tuic://uuid:pw@tuic.example.com:443?congestion_control=bbr#n"_s;
        QTest::newRow("ss standard, Base64 user info")
            << u"ss://YWVzLTI1Ni1nY206c2VjcmV0@ss.example:8388/?plugin=x#n"_s;
        QTest::newRow("vmess, usual body")
            << u"vmess://"_s +
                   base64(
                       uR"({"v":"2","ps":"VMess 1","add":"vm1.example.com","port":"443","id":"0f3c8a52","aid":"0","scy":"auto","net":"ws","type":"none","host":"vm.example.com","path":"/vmess","tls":"tls","sni":"vm.example.com"})"_s,
                       false, true);
    }

    void usualLinksAreFast() {
        QFETCH(QString, link);
        const ProfileFactory::FastResult fast =
            ProfileFactory::fromLinkFast(link, {}, u"New profile"_s);
        // Unlike compare, which skips unsure links, this test fails on them: a usual link handed
        // on to the general reader would give the right profile, only by the slow way.
        QVERIFY(fast.sure);
        QCOMPARE(fast.profile, ProfileFactory::fromLinkGeneral(link, {}, u"New profile"_s));
    }
};

QTEST_GUILESS_MAIN(TestFastLinks)
#include "tst_fast_links.moc"
