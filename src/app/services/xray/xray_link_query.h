#pragma once
// Share-link text as the core's outbounds take it: percent-decoded strictly, so that a
// credential or a query value the core gets is exactly what the link says or an error.

#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <optional>
#include <utility>
#include <vector>

namespace XrayLinkText {

// Percent-decoding that refuses what it cannot decode: a "%" without two hexadecimal digits
// after it, or escaped bytes that are not UTF-8. The lenient decoding of the profile reader
// would keep such text literally and hand the core a wrong credential instead.
// Throws Failure for either.
QString decodeStrict(QStringView text);

} // namespace XrayLinkText

// The query items of a share link, percent-decoded, in link order. A name written twice is
// read from its first occurrence. Items without escapes refer to the text they were read
// from, which must outlive the query; decoded and set items are owned.
class XrayLinkQuery {
public:
    XrayLinkQuery() = default;
    // Throws Failure when an item holds a malformed percent escape or escaped bytes that are
    // not UTF-8.
    static XrayLinkQuery parse(QStringView rawQuery);

    // Replaces the value of the first item with this name, or adds the item.
    void set(QLatin1StringView name, QString value);
    // The value of the first item with this name; nothing when there is none.
    std::optional<QStringView> find(QLatin1StringView name) const;
    bool contains(QLatin1StringView name) const { return find(name).has_value(); }
    // The value, or "" when the name is absent.
    QStringView text(QLatin1StringView name) const;

private:
    QStringView _own(QString text);

    // A link's query rarely has more items than this: no allocation for the list.
    QVarLengthArray<std::pair<QStringView, QStringView>, 24> _items;
    std::vector<QString> _owned; // the texts of decoded and set items; views into them stay valid
};
