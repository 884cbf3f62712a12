#pragma once
// The prefixes that make a text a share link, and the protocol each names: the one table the
// profile reader and the key parser both go by, so that what the parser calls a link the
// reader tries to read.

#include "features/profiles/profile.h"

#include <QStringView>

#include <algorithm>
#include <array>

struct LinkScheme {
    QStringView prefix;
    ProfileProtocol protocol;
    // "hy2://", the short form of hysteria2, which the key parser names apart.
    bool shortForm = false;
};

namespace LinkSchemes {

// Tested in this order.
inline constexpr std::array<LinkScheme, 7> all{{
    {u"vless://", ProfileProtocol::vless},
    {u"hysteria2://", ProfileProtocol::hysteria2},
    {u"hy2://", ProfileProtocol::hysteria2, true},
    {u"trojan://", ProfileProtocol::trojan},
    {u"tuic://", ProfileProtocol::tuic},
    {u"ss://", ProfileProtocol::shadowsocks},
    {u"vmess://", ProfileProtocol::vmess},
}};

// The scheme whose prefix starts the text (case-sensitive), or nullptr. Every line of a body
// comes through here: a plain comparison of code units, without a library call per prefix.
inline const LinkScheme* of(QStringView text) {
    for (const LinkScheme& scheme : all) {
        if (text.size() >= scheme.prefix.size() &&
            std::equal(scheme.prefix.utf16(), scheme.prefix.utf16() + scheme.prefix.size(),
                       text.utf16())) {
            return &scheme;
        }
    }
    return nullptr;
}

} // namespace LinkSchemes
