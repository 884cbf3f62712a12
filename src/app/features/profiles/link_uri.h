#pragma once
// The parts of a share link that a profile needs (user info, host, port, query, fragment),
// read exactly as QUrl in tolerant mode reads them. QUrl costs more than the whole parsing
// budget on a large subscription, so a strict splitter reads the common shape of a link and
// hands everything it is not sure about (IPv6 and numeric hosts, IDN, unusual characters in
// the authority, odd ports) to QUrl. The two paths are checked against each other by a test
// on a large table of links and by the share-link fuzzer.

#include "features/profiles/link_scan.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <optional>
#include <utility>

struct LinkUriFastResult;
struct LinkUriSplit;
class QueryScratch;

struct LinkUri {
    using QueryItem = std::pair<QString, QString>;

    QString userInfo;            // as written: QUrl's fully encoded form, "" when there is none
    QString host;                // lower case; an IPv6 literal without its brackets
    int port = -1;               // -1 when none is written
    QList<QueryItem> queryItems; // decoded, in order; items with neither name nor value dropped
    QString fragment;            // decoded

    friend bool operator==(const LinkUri&, const LinkUri&) = default;

    // Nothing when the text is not a valid URI (an unparseable port, a bad host, ...).
    static std::optional<LinkUri> parse(QStringView text);

    // The fast splitter without copying the query and the fragment: views into the text.
    // Its `sure` is parseFast's; parseFast is built on it.
    static LinkUriSplit split(QStringView text);
    // Calls item(name, value) for every query item of a raw query, in order, decoded as
    // queryItems holds them (items with neither name nor value left out). The views point
    // into the query where nothing needs decoding, else into `scratch`, which must not be
    // touched until the views are no longer used.
    template <typename Item>
    static void forEachQueryItem(QStringView query, QueryScratch& scratch, Item&& item);

    // The two readers behind parse, for the equivalence checks.
    static LinkUriFastResult parseFast(QStringView text);
    static std::optional<LinkUri> parseWithQUrl(QStringView text);

    // A query or fragment component decoded as QUrl decodes it: percent escapes as UTF-8
    // (invalid sequences replaced), unless the component holds a "%" that starts no valid
    // escape, in which case the whole component is taken literally. Escaped runs that are
    // no plain UTF-8 (invalid sequences, noncharacters, a byte-order mark) go through
    // QString::fromUtf8, which QUrl does not always agree with: `unusual` is then set.
    static QString decodeComponent(QStringView component, bool* unusual = nullptr);
};

struct LinkUriSplit {
    bool sure = false; // false: the splitter leaves this text to QUrl
    QString userInfo;  // as LinkUri holds them
    QString host;
    int port = -1;
    QStringView query;    // raw, without "?"; null when there is none
    QStringView fragment; // raw, without "#"; null when there is none
};

namespace LinkUriDetail {
// A plain scan: links are short, and a call into the library per search costs more than
// the search itself.
inline qsizetype findChar(QStringView text, char16_t c, qsizetype from = 0) {
    const char16_t* data = text.utf16();
    for (qsizetype i = from; i < text.size(); ++i) {
        if (data[i] == c) {
            return i;
        }
    }
    return -1;
}
inline bool isHexDigit(char16_t u) {
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}
// Whether a valid escape (two hexadecimal digits) starts at the "%" at text[at].
inline bool escapeAt(const char16_t* text, qsizetype size, qsizetype at) {
    return at + 2 < size && isHexDigit(text[at + 1]) && isHexDigit(text[at + 2]);
}
bool escapesValid(QStringView text);
QString percentDecode(QStringView text);
// Writes the decoding to `out`, which has room for text.size() units (decoding never
// lengthens); returns the end of what was written. Sets `unusual` as decodeComponent does.
char16_t* percentDecodeInto(char16_t* out, QStringView text, bool* unusual = nullptr);
} // namespace LinkUriDetail

// Room for the decoded parts of one query, reserved once: decoded text is never longer
// than the query, so the views handed out stay valid.
class QueryScratch {
public:
    explicit QueryScratch(qsizetype querySize) { _buffer.reserve(querySize); }
    QStringView decode(QStringView part) {
        const qsizetype start = _buffer.size();
        _buffer.resize(start + part.size());
        char16_t* end = LinkUriDetail::percentDecodeInto(_buffer.data() + start, part, &_unusual);
        const qsizetype length = end - (_buffer.data() + start);
        _buffer.resize(start + length);
        return QStringView(_buffer.constData() + start, length);
    }
    // Whether a part decoded so far held an escaped run QUrl may decode differently.
    bool unusual() const { return _unusual; }

private:
    QVarLengthArray<char16_t, 1024> _buffer;
    bool _unusual = false;
};

template <typename Item>
void LinkUri::forEachQueryItem(QStringView query, QueryScratch& scratch, Item&& item) {
    const char16_t* data = query.utf16();
    const qsizetype size = query.size();
    // One pass finds every "&", "=" and "%"; the items are then cut at those marks alone.
    // QUrl takes a query with a "%" that starts no valid escape literally, as a whole, so
    // nothing is handed out before the whole query has been looked at.
    QVarLengthArray<qsizetype, 64> marks;
    bool decode = true;
    LinkScan::forEachOf<u'&', u'=', u'%'>(data, size, 0, [&](qsizetype i) {
        if (data[i] == u'%' && !LinkUriDetail::escapeAt(data, size, i)) {
            decode = false;
        }
        marks.append(i);
        return true;
    });
    auto part = [&](qsizetype from, qsizetype to, bool escaped) -> QStringView {
        const QStringView text(data + from, to - from);
        return decode && escaped ? scratch.decode(text) : text;
    };
    qsizetype start = 0;
    qsizetype eq = -1; // the item's first "="
    bool nameEscaped = false;
    bool valueEscaped = false;
    auto finishItem = [&](qsizetype end) {
        if (end == start) {
            return;
        }
        if (eq < 0) {
            item(part(start, end, nameEscaped), QStringView());
        } else if (eq > start || end - start > 1) {
            item(part(start, eq, nameEscaped), part(eq + 1, end, valueEscaped));
        }
    };
    for (const qsizetype mark : marks) {
        switch (data[mark]) {
        case u'&':
            finishItem(mark);
            start = mark + 1;
            eq = -1;
            nameEscaped = valueEscaped = false;
            break;
        case u'=':
            if (eq < 0) {
                eq = mark;
            }
            break;
        default:
            (eq < 0 ? nameEscaped : valueEscaped) = true;
            break;
        }
    }
    finishItem(size);
}

struct LinkUriFastResult {
    bool sure = false; // false: the splitter leaves this text to QUrl
    LinkUri uri;
};
