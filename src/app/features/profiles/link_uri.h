#pragma once
// The parts of a share link that a profile needs (user info, host, port, query, fragment),
// read exactly as QUrl in tolerant mode reads them. QUrl costs more than the whole parsing
// budget on a large subscription, so a strict splitter reads the common shape of a link and
// hands everything it is not sure about (IPv6 and numeric hosts, IDN, unusual characters in
// the authority, odd ports) to QUrl. The two paths are checked against each other by a test
// on a large table of links and by the share-link fuzzer.

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

struct LinkUriFastResult;

struct LinkUri {
    using QueryItem = std::pair<QString, QString>;

    QString userInfo;  // as written: QUrl's fully encoded form, "" when there is none
    QString host;      // lower case; an IPv6 literal without its brackets
    int port = -1;     // -1 when none is written
    QList<QueryItem> queryItems; // decoded, in order; items with neither name nor value dropped
    QString fragment;  // decoded

    friend bool operator==(const LinkUri&, const LinkUri&) = default;

    // Nothing when the text is not a valid URI (an unparseable port, a bad host, ...).
    static std::optional<LinkUri> parse(QStringView text);

    // The two readers behind parse, for the equivalence checks.
    static LinkUriFastResult parseFast(QStringView text);
    static std::optional<LinkUri> parseWithQUrl(QStringView text);

    // A query or fragment component decoded as QUrl decodes it: percent escapes as UTF-8
    // (invalid sequences replaced), unless the component holds a "%" that starts no valid
    // escape, in which case the whole component is taken literally.
    static QString decodeComponent(QStringView component);
};

struct LinkUriFastResult {
    bool sure = false; // false: the splitter leaves this text to QUrl
    LinkUri uri;
};
