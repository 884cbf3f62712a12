#pragma once
// Links whose parts take every length from 0 to 31 around the characters the readers look
// for ("#", "?", "/", "@", ":", ".", "%", "&", "="), so that each of them falls at every
// position of an eight-unit block and at every distance from the end of its part: the
// readers search eight units at a time and read the last block of a part as its final
// eight units.

#include <QString>
#include <QStringList>

namespace LinkOffsets {

// %1 and %2 are fillers of two independent lengths.
inline const QStringList& shapes() {
    static const QStringList list{
        QStringLiteral("vless://%1@h%2.example.com:443?type=tcp&security=%1&sni=x%2.example#%1"),
        QStringLiteral(
            "trojan://p%1%40%2@%1x.%2y.example:8443/p%1?a=%2&b=%41%1&c=#%F0%9F%98%80%1%20%2"),
        QStringLiteral("ss://%1:%2@%2h-%1.ex:1/?plugin=%1%3B%2#n%1"),
        QStringLiteral("ss://YWVzLTI1Ni1nY206c2VjcmV0%1@s%2.ex:8388#%C3%A9%1"),
        QStringLiteral("hy2://%1@H%1.EXAMPLE%2.COM:443?x=%1%zz%2#a%1%"),
        QStringLiteral("hysteria2://%2@%1%2.ex:443/%1?&&%1=%2&=%1&%1#%1%23%2"),
        QStringLiteral("tuic://u%1:%2@%1.%2.:443?k%1=v%2&k%1=w#%ED%A0%80%1"),
        QStringLiteral("vless://%2%7E%1@%1-%2.ex:80?p=%2F%1%2F%2%F0%9F%87%A9#%EF%BB%BF%1"),
        QStringLiteral("trojan://%1@%2.%1.%2.%1.ex:1?%E2%82%AC%1=%C0%80%2#%1%F4%90%80%80"),
        QStringLiteral("vless://%1@%2xn--%1.ex:443#%1"),
        QStringLiteral(
            "trojan://%1@%2.ex:1?n=%EF%BB%BF%FF%1#%EF%BB%BF%EF%BB%BF%C3%1%EF%BF%BE%2%EF%B7%90"),
        QStringLiteral(
            "vless://%1@%2.ex:1?n=%EF%BF%BF%1&m=%EF%B7%AF%2#%F0%9F%98%80%EF%BB%BF%1%E2%82"),
    };
    return list;
}

inline QString filler(int length, int seed) {
    static const QString units = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ");
    QString text;
    for (int i = 0; i < length; ++i) {
        text += units.at((i * 7 + seed) % units.size());
    }
    return text;
}

inline QStringList links() {
    QStringList list;
    for (const QString& shape : shapes()) {
        for (int a = 0; a < 32; ++a) {
            for (int b = 0; b < 32; b += 3) {
                list << shape.arg(filler(a, b), filler(b, a));
            }
        }
    }
    return list;
}

} // namespace LinkOffsets
