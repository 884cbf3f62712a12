#pragma once
// Decides what a pasted text is: a share link, a subscription URL, another client's deep
// link that wraps one of these (unwrapped), or nothing usable.

#include <QString>

enum class KeyType {
    vless,
    hysteria2,
    hy2,
    trojan,
    tuic,
    shadowsocks,
    vmess,
    subscription,
    unknown
};

QString keyTypeName(KeyType type);

struct ParsedKey {
    QString text; // the trimmed input, or the link unwrapped from a deep link
    KeyType type = KeyType::unknown;
};

class KeyParser {
public:
    static ParsedKey parse(const QString& text);
    // The link another client's deep link wraps; empty when the text is no such link.
    static QString unwrapClientLink(const QString& text);

    // Wrappers inside wrappers are unwrapped up to this depth; deeper nesting is no
    // real client's link and is not followed, so a crafted text cannot exhaust the stack.
    static constexpr int maxUnwrapDepth = 8;
};
