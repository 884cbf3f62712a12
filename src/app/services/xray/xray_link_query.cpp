#include "services/xray/xray_link_query.h"

#include "features/profiles/link_uri.h"
#include "utils/errors.h"
#include "utils/hex_digits.h"
#include "utils/utf8.h"

namespace {

using namespace Qt::StringLiterals;

// The byte the escape at `percent` stands for; throws when two hexadecimal digits do not follow.
int escapedByte(QStringView text, qsizetype percent) {
    if (percent + 2 >= text.size()) {
        throw Failure(u"неверная %-последовательность"_s);
    }
    const int high = hexValue(text[percent + 1].unicode());
    const int low = hexValue(text[percent + 2].unicode());
    if (high < 0 || low < 0) {
        throw Failure(u"неверная %-последовательность"_s);
    }
    return high * 16 + low;
}

// The general case: escaped bytes collected and decoded as UTF-8.
QString decodeStrictUtf8(QStringView text, qsizetype percent) {
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype plainStart = 0;
    while (percent >= 0) {
        bytes.append(text.mid(plainStart, percent - plainStart).toUtf8());
        bytes.append(char(escapedByte(text, percent)));
        plainStart = percent + 3;
        percent = LinkUriDetail::findChar(text, u'%', plainStart);
    }
    bytes.append(text.mid(plainStart).toUtf8());
    // An escaped sequence cut off at the end is refused like any other invalid one: the core
    // would get a credential short of its last character.
    std::optional<QString> decoded = Utf8::decodeStrict(bytes, Utf8::InitialBom::dropped);
    if (!decoded) {
        throw Failure(u"%-последовательность не в UTF-8"_s);
    }
    return std::move(*decoded);
}

} // namespace

QString XrayLinkText::decodeStrict(QStringView text) {
    const qsizetype percent = LinkUriDetail::findChar(text, u'%');
    if (percent < 0) {
        return text.toString();
    }
    // Links are ASCII, and so are the bytes their escapes stand for, almost always: then each
    // escape simply becomes its character. Anything else takes the way through UTF-8.
    QString decoded(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(decoded.data());
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char16_t u = text[i].unicode();
        if (u >= 0x80) {
            return decodeStrictUtf8(text, percent);
        }
        if (u != u'%') {
            out[length++] = u;
            ++i;
            continue;
        }
        const int byte = escapedByte(text, i);
        if (byte >= 0x80) {
            return decodeStrictUtf8(text, percent);
        }
        out[length++] = char16_t(byte);
        i += 3;
    }
    decoded.truncate(length);
    return decoded;
}

QStringView XrayLinkQuery::_own(QString text) {
    // A QString's characters stay where they are when the vector moves the QString itself.
    return _owned.emplace_back(std::move(text));
}

XrayLinkQuery XrayLinkQuery::parse(QStringView rawQuery) {
    using LinkUriDetail::findChar;
    XrayLinkQuery query;
    qsizetype items = 1;
    for (const QChar c : rawQuery) {
        items += c == u'&';
    }
    query._items.reserve(items);
    // Most items hold no escape and are read in place.
    auto decoded = [&query](QStringView part) {
        return findChar(part, u'%') >= 0 ? query._own(XrayLinkText::decodeStrict(part)) : part;
    };
    qsizetype start = 0;
    while (start < rawQuery.size()) {
        qsizetype end = findChar(rawQuery, u'&', start);
        if (end < 0) {
            end = rawQuery.size();
        }
        const QStringView item = rawQuery.mid(start, end - start);
        if (!item.isEmpty()) {
            const qsizetype eq = findChar(item, u'=');
            if (eq < 0) {
                query._items.append({decoded(item), QStringView()});
            } else {
                query._items.append({decoded(item.left(eq)), decoded(item.mid(eq + 1))});
            }
        }
        start = end + 1;
    }
    return query;
}

void XrayLinkQuery::set(QLatin1StringView name, QString value) {
    const QStringView owned = _own(std::move(value));
    for (auto& [itemName, itemValue] : _items) {
        if (itemName == name) {
            itemValue = owned;
            return;
        }
    }
    _items.append({_own(QString(name)), owned});
}

std::optional<QStringView> XrayLinkQuery::find(QLatin1StringView name) const {
    for (const auto& [itemName, itemValue] : _items) {
        if (itemName.size() == name.size() && itemName == name) {
            return itemValue;
        }
    }
    return std::nullopt;
}

QStringView XrayLinkQuery::text(QLatin1StringView name) const {
    return find(name).value_or(QStringView());
}
