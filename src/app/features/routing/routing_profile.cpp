/*
 * Turns what a provider sends into a RoutingProfile, and holds one built-in profile. parseHeader
 * strips the layers from outside in: link, "base64:" prefix, Base64, until JSON text remains,
 * which fromJson reads key by key. The read helpers for single values go through scalar and
 * textForm, so a number or boolean where text is expected still counts. Problems inside the JSON
 * end in a default or a dropped entry. An unreadable header gives nothing, and a malformed link
 * escape throws Failure.
 */
#include "features/routing/routing_profile.h"

#include "utils/errors.h"
#include "utils/hex_digits.h"
#include "utils/utf8.h"

#include <QRegularExpression>

#include <cctype>

namespace {

// Largest time a profile may carry; the same bound as other dates read from providers.
constexpr qint64 maxEpochSeconds = 8'640'000'000'000LL;

// Base64 as providers put it into headers: either alphabet, blanks anywhere, "=" optional.
std::optional<QString> decodeHeaderBase64(const QString& text) {
    // Rebuilds the text in the form Qt's decoder accepts: standard alphabet, no blanks, padded.
    // The reserve leaves room for the padding added below.
    QByteArray ascii;
    ascii.reserve(text.size() + 3);
    for (const QChar c : text.trimmed()) {
        if (c.isSpace()) {
            continue;
        }
        // Must come before the narrowing to char, which keeps only the low byte: U+0141 would turn
        // into 0x41, a valid digit "A".
        if (c.unicode() > 0x7f) {
            return std::nullopt;
        }
        char byte = char(c.unicode());
        if (byte == '-') {
            byte = '+';
        } else if (byte == '_') {
            byte = '/';
        }
        ascii.append(byte);
    }
    if (ascii.isEmpty()) {
        return std::nullopt;
    }
    // Restores omitted padding: six digits get two "=", eight get none. Five digits would get
    // three, which is no valid padding, so the decoder rejects them.
    while (ascii.size() % 4 != 0) {
        ascii.append('=');
    }
    // Without the abort flag Qt skips illegal characters and returns bytes for any text, so a
    // header that is not Base64 would not be noticed here.
    const auto decoded = QByteArray::fromBase64Encoding(
        ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return Utf8::decodeStrict(decoded.decoded, Utf8::InitialBom::kept);
}

// Percent-decoding of a link component. "+" stays "+": the payload is usually standard
// Base64, where "+" is a digit, not a blank.
QString percentDecode(const QString& text) {
    if (!text.contains(QLatin1Char('%'))) {
        return text;
    }
    // Collects bytes, not characters, because one character may be spread over several escapes:
    // "%D0%A0" is the single letter U+0420. UTF-8 is decoded only once all bytes are there.
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('%')) {
            // Copy the whole code point, a surrogate pair included.
            qsizetype end = i + 1;
            if (text.at(i).isHighSurrogate() && end < text.size() &&
                text.at(end).isLowSurrogate()) {
                ++end;
            }
            bytes.append(QStringView(text).sliced(i, end - i).toUtf8());
            // The loop's own increment then moves to the character after the copied code point.
            i = end - 1;
            continue;
        }
        // Both digits must lie inside the text, so "%4" at the end fails like "%4G" does. The low
        // digit is looked up only after a valid high one.
        const int high = i + 2 < text.size() ? hexValue(text.at(i + 1)) : -1;
        const int low = high >= 0 ? hexValue(text.at(i + 2)) : -1;
        if (low < 0) {
            throw Failure(QStringLiteral("Illegal percent encoding in routing link"));
        }
        // For "%7B" this is 7 * 16 + 11 = 123, the character "{".
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    std::optional<QString> decoded = Utf8::decodeStrict(bytes, Utf8::InitialBom::kept);
    if (!decoded) {
        throw Failure(QStringLiteral("Invalid UTF-8 in routing link"));
    }
    return *decoded;
}

// The text form of a scalar: the string itself, a number's decimal text, "true"/"false".
// Objects, lists and null have none and count as absent.
std::optional<QString> textForm(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return value.get<QString>();
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // nlohmann's parser stores negative integers as signed and the others as unsigned. Reading
    // each in its own type keeps the digits of values above the qint64 range.
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float:
        // A float keeps its fraction mark, so 5.0 becomes "5.0" and not "5". Readers that expect
        // an integer will not accept it.
        return QString::fromStdString(value.dump());
    default:
        return std::nullopt;
    }
}

// Treats null like a missing key. The pointer refers into `object` and is valid only as long as
// that is.
const Json* nonNull(const Json& object, const std::string& key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A scalar key as spelt or, when that is absent or null, in lower case.
std::optional<QString> scalar(const Json& object, const char* key) {
    const std::string spelt(key);
    const Json* value = nonNull(object, spelt);
    // The lower-case key is consulted only here. A spelt key holding a list or object still wins,
    // and then yields nothing: {"Name": [], "name": "x"} has no name.
    if (!value) {
        std::string lower = spelt;
        for (char& c : lower) {
            // The cast is needed because tolower is undefined for negative char values.
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        value = nonNull(object, lower);
    }
    return value ? textForm(*value) : std::nullopt;
}

// Lists come as JSON lists or as one text of comma- or line-separated entries; blank
// entries and "#" comments are dropped.
QStringList readList(const Json& object, const char* key) {
    // Looks up the key only as spelt, without the lower-case fallback of scalar.
    const Json* value = nonNull(object, key);
    if (!value) {
        return {};
    }
    QStringList pieces;
    if (value->is_array()) {
        // Each element stays one entry, even with a comma inside; elements without a text form are
        // skipped.
        for (const Json& element : *value) {
            if (auto text = textForm(element)) {
                pieces.append(*text);
            }
        }
    } else if (auto text = textForm(*value)) {
        static const QRegularExpression separators(QStringLiteral("[\n,]"));
        pieces = text->split(separators);
    }
    QStringList entries;
    for (const QString& piece : pieces) {
        // Trimming comes before both tests, so " # note" is recognised as a comment, and it also
        // removes the "\r" of CRLF lines. The text "a, #b\r\nc" gives "a" and "c".
        QString entry = piece.trimmed();
        if (!entry.isEmpty() && !entry.startsWith(QLatin1Char('#'))) {
            entries.append(std::move(entry));
        }
    }
    return entries;
}

// Fallback order for profiles without a usable RouteOrder, and the order of the built-in profile.
QStringList defaultRouteOrder() {
    return {QStringLiteral("block"), QStringLiteral("proxy"), QStringLiteral("direct")};
}

// Accepts the groups joined by hyphens, commas or blanks in any case, and drops unknown words.
// "Proxy-foo-direct" gives proxy, direct. Groups left out are not added and repeated ones stay;
// only a text without any known group falls back to the default order.
QStringList readRouteOrder(const Json& object) {
    const std::optional<QString> text = scalar(object, "RouteOrder");
    if (!text) {
        return defaultRouteOrder();
    }
    static const QRegularExpression separators(QStringLiteral("[-,\\s]+"));
    QStringList order;
    for (const QString& word : text->toLower().split(separators)) {
        if (word == QLatin1String("block") || word == QLatin1String("proxy") ||
            word == QLatin1String("direct")) {
            order.append(word);
        }
    }
    return order.isEmpty() ? defaultRouteOrder() : order;
}

std::optional<QDateTime> readLastUpdated(const Json& object) {
    const std::optional<QString> text = scalar(object, "LastUpdated");
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 seconds = text->toLongLong(&ok, 10);
    // Covers text that is no whole decimal number, such as "1700000000.0", as well as zero,
    // negative and too large values. All of them read as no date.
    if (!ok || seconds < 1 || seconds > maxEpochSeconds) {
        return std::nullopt;
    }
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// An absent value means true, but a present one that is not "true", "1" or "yes" means false.
bool readGlobalProxy(const Json& object) {
    const std::optional<QString> text = scalar(object, "GlobalProxy");
    if (!text) {
        return true;
    }
    const QString word = text->toLower();
    return word == QLatin1String("true") || word == QLatin1String("1") ||
           word == QLatin1String("yes");
}

// Takes the keys as type, domain, IP, while fromProfile expects domain, IP, type. All are plain
// strings, so the compiler would not notice a swap.
std::optional<RoutingDns> readDns(const Json& object, const char* type, const char* domain,
                                  const char* ip) {
    return RoutingDns::fromProfile(scalar(object, domain).value_or(QString()),
                                   scalar(object, ip).value_or(QString()),
                                   scalar(object, type).value_or(QString()));
}

RoutingHosts readHosts(const Json& object) {
    const auto it = object.find("DnsHosts");
    if (it == object.end() || !it->is_object()) {
        return {};
    }
    RoutingHosts entries;
    for (const auto& [host, value] : it->items()) {
        // A list stands for several addresses; the core takes one, the first.
        const Json& target = value.is_array() && !value.empty() ? value.front() : value;
        // An empty list is not unwrapped above, has no text form and so drops the host.
        if (auto text = textForm(target)) {
            entries.append({QString::fromStdString(host), *text});
        }
    }
    return entries;
}

QStringList texts(std::initializer_list<const char*> items) {
    QStringList result;
    for (const char* item : items) {
        result.append(QString::fromUtf8(item));
    }
    return result;
}

} // namespace

std::optional<RoutingDns> RoutingDns::fromProfile(const QString& domain, const QString& ip,
                                                  const QString& type) {
    if (ip.isEmpty()) {
        return std::nullopt;
    }
    // Type "doh" without a domain falls back to a plain server at the IP instead of being refused.
    const bool doh = type.toLower() == QLatin1String("doh") && !domain.isEmpty();
    return RoutingDns(ip, doh ? std::optional<QString>(domain) : std::nullopt);
}

// Compares without regard to case. Unknown strategy names count as resolving, while a profile
// without the key holds "AsIs" and does not.
bool RoutingProfile::resolvesForIpRules() const {
    return _f.domainStrategy.toLower() != QLatin1String("asis");
}

std::optional<RoutingProfile> RoutingProfile::parseHeader(const std::optional<QString>& header) {
    if (!header) {
        return std::nullopt;
    }
    QString text = header->trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    static const QRegularExpression link(
        QStringLiteral("^[a-z][a-z0-9+\\-.]*://routing/(?:onadd|add)/(.+)$"),
        QRegularExpression::CaseInsensitiveOption);
    // The link is unwrapped first because its payload may itself start with "base64:" or be bare
    // JSON, which the next steps handle.
    if (const QRegularExpressionMatch match = link.match(text); match.hasMatch()) {
        text = percentDecode(match.captured(1));
    }
    if (text.startsWith(QLatin1String("base64:"), Qt::CaseInsensitive)) {
        text = text.mid(7);
    }
    std::optional<QString> jsonText;
    if (text.startsWith(QLatin1Char('{'))) {
        jsonText = std::move(text);
    } else {
        jsonText = decodeHeaderBase64(text);
    }
    if (!jsonText) {
        return std::nullopt;
    }
    // With exceptions off, a syntax error gives a discarded value, which is no object and is
    // caught by the next test together with lists and scalars.
    const Json json = Json::parse(jsonText->toStdString(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    return fromJson(json);
}

RoutingProfile RoutingProfile::fromJson(const Json& object) {
    if (!object.is_object()) {
        // Ends after one step, since the argument is now an object; the result is a profile made
        // of defaults.
        return fromJson(Json::object());
    }
    Fields f;
    f.name = scalar(object, "Name").value_or(QStringLiteral("Routing"));
    f.lastUpdated = readLastUpdated(object);
    f.globalProxy = readGlobalProxy(object);
    f.directSites = readList(object, "DirectSites");
    f.directIp = readList(object, "DirectIp");
    f.proxySites = readList(object, "ProxySites");
    f.proxyIp = readList(object, "ProxyIp");
    f.blockSites = readList(object, "BlockSites");
    f.blockIp = readList(object, "BlockIp");
    f.routeOrder = readRouteOrder(object);
    f.domainStrategy = scalar(object, "DomainStrategy").value_or(QStringLiteral("AsIs"));
    f.remoteDns = readDns(object, "RemoteDNSType", "RemoteDNSDomain", "RemoteDNSIP");
    f.domesticDns = readDns(object, "DomesticDNSType", "DomesticDNSDomain", "DomesticDNSIP");
    f.hosts = readHosts(object);
    return RoutingProfile(std::move(f));
}

// Built once on first use and shared by reference afterwards. It has no update date, no hosts and
// empty proxy and block lists.
const RoutingProfile& RoutingProfile::runetDirect() {
    static const RoutingProfile profile([] {
        Fields f;
        f.name = QStringLiteral("Рунет напрямую");
        f.globalProxy = true;
        f.directSites = texts({"geosite:category-ru", "geosite:yandex", "geosite:vk", "domain:ru",
                               "domain:su", "domain:xn--p1ai", "domain:by", "domain:kz"});
        f.directIp = texts({"geoip:ru"});
        f.routeOrder = defaultRouteOrder();
        // Any strategy but AsIs makes resolvesForIpRules() true, so the IP list can also catch
        // sites that the site list does not name.
        f.domainStrategy = QStringLiteral("IPIfNonMatch");
        f.remoteDns = RoutingDns(QStringLiteral("1.1.1.1"));
        f.domesticDns = RoutingDns(QStringLiteral("77.88.8.8"));
        return f;
    }());
    return profile;
}
