#pragma once
// The share links the benchmarks read: one maker per shape of link, each link distinct by its
// number, about 250 to 300 characters as providers write them, and the mixes of them the
// benchmarks use as bodies.

#include <QByteArray>
#include <QLatin1Char>
#include <QString>

namespace BenchLinks {

inline QString base64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

inline QString uuid(int i) {
    return QStringLiteral("0f3c8a52-7d1e-4b6a-9e2f-%1").arg(i, 12, 10, QLatin1Char('0'));
}

// A name with a flag and a space, escaped as in a link's fragment.
inline QString name(int i) {
    return QStringLiteral("#%F0%9F%87%A9%F0%9F%87%AA%20Germany%20") + QString::number(i);
}

// VLESS with Reality; `spiderX` adds the escaped "spx" value.
inline QString vlessReality(int i, bool spiderX = true) {
    return QStringLiteral("vless://") + uuid(i) + QStringLiteral("@de") + QString::number(i) +
           QStringLiteral(".example.com:443?type=tcp&security=reality&pbk="
                          "Lz7mQhT1y0vHkQ0bE0Kx1FQb2mPqYxw3n7s9VbJ4s3c"
                          "&fp=chrome&sni=www.example-cdn.com&sid=6ba85179e30d4fc2") +
           (spiderX ? QStringLiteral("&spx=%2F") : QString()) +
           QStringLiteral("&flow=xtls-rprx-vision") + name(i);
}

inline QString vlessXhttp(int i) {
    return QStringLiteral("vless://") + uuid(i) + QStringLiteral("@xh") + QString::number(i) +
           QStringLiteral(
               ".example.com:443?type=xhttp&security=tls&sni=xh.example.com&path=%2Fxh&mode=auto"
               "&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%7D") +
           name(i);
}

inline QString trojanWs(int i) {
    return QStringLiteral("trojan://pass") + QString::number(i) + QStringLiteral("word@10.0.") +
           QString::number(i % 250) +
           QStringLiteral(
               ".1:8443?security=tls&sni=trojan.example.net&type=ws&host=trojan.example.net"
               "&path=%2Fws%3Fed%3D2048&alpn=h2%2Chttp%2F1.1&fp=firefox") +
           name(i);
}

// Hysteria2 in its short form with obfuscation; `pinned` adds "insecure" and a pinned
// certificate hash.
inline QString hysteria2(int i, bool pinned) {
    const QString n = QString::number(i);
    return QStringLiteral("hy2://hysteria-password-") + n + QStringLiteral("@hy") + n +
           QStringLiteral(
               ".example.org:443?sni=hy.example.org&obfs=salamander&obfs-password=obfs-secret-") +
           n +
           (pinned ? QStringLiteral("&insecure=0&pinSHA256=deadbeefdeadbeefdeadbeefdeadbeef")
                   : QString()) +
           name(i);
}

inline QString tuic(int i) {
    return QStringLiteral("tuic://") + uuid(i) + QStringLiteral(":tuic-password@tuic") +
           QString::number(i) +
           QStringLiteral(".example.com:443?congestion_control=bbr&udp_relay_mode=native&alpn=h3"
                          "&sni=tuic.example.com&allow_insecure=0&disable_sni=0") +
           name(i);
}

// Shadowsocks in the standard form, the user info in Base64, with a plugin.
inline QString shadowsocksPlugin(int i) {
    const QString n = QString::number(i);
    return QStringLiteral("ss://") +
           base64("chacha20-ietf-poly1305:shadowsocks-password-" + n.toUtf8()) +
           QStringLiteral("@ss") + n +
           QStringLiteral(".example.com:8388/?plugin=v2ray-plugin%3Bmode%3Dwebsocket"
                          "%3Bhost%3Dss.example.com%3Bpath%3D%2Fss%3Btls") +
           name(i);
}

// Shadowsocks in the standard form, the user info in Base64, nothing else.
inline QString shadowsocks(int i) {
    return QStringLiteral("ss://") +
           base64("chacha20-ietf-poly1305:ss-password-" + QByteArray::number(i)) +
           QStringLiteral("@ss") + QString::number(i) + QStringLiteral(".example.net:8388") +
           name(i);
}

// Shadowsocks in the older form: everything up to the name in Base64.
inline QString shadowsocksLegacy(int i) {
    const QByteArray n = QByteArray::number(i);
    return QStringLiteral("ss://") +
           base64("chacha20-ietf-poly1305:password-" + n + "@ss" + n + ".example.net:8388") +
           QStringLiteral("#Server%20") + QString::fromLatin1(n);
}

inline QString vmessWs(int i) {
    return QStringLiteral("vmess://") +
           base64(
               QStringLiteral(
                   R"({"v":"2","ps":"VMess server %1","add":"vm%1.example.com","port":"443",)"
                   R"("id":"%2","aid":"0","scy":"auto","net":"ws","type":"none",)"
                   R"("host":"vm.example.com","path":"/vmess","tls":"tls","sni":"vm.example.com"})")
                   .arg(QString::number(i), uuid(i))
                   .toUtf8());
}

inline QString vmessGrpc(int i) {
    return QStringLiteral("vmess://") +
           base64(
               R"({"v":"2","ps":"vm )" + QByteArray::number(i) + R"(","add":"vm)" +
               QByteArray::number(i) + R"(.example.com","port":"443","id":")" + uuid(i).toUtf8() +
               R"(","aid":"0","scy":"auto","net":"grpc","serviceName":"grpc-svc","tls":"tls","sni":"vm.example.com"})");
}

using LinkMaker = QString (*)(int);

// A body of `count` links, the makers taken in turn, each line ended by `lineEnd`.
template <size_t N>
inline QString bodyOf(int count, const LinkMaker (&makers)[N], QLatin1StringView lineEnd) {
    QString body;
    for (int i = 0; i < count; ++i) {
        body += makers[size_t(i) % N](i);
        body += lineEnd;
    }
    return body;
}

// One link of each scheme per round: VLESS Reality, Trojan over WebSocket, Hysteria2 pinned,
// TUIC, Shadowsocks with a plugin, VMess over WebSocket; lines end in "\r\n".
inline QString everySchemeBody(int count) {
    static constexpr LinkMaker makers[] = {[](int i) { return vlessReality(i); },
                                           trojanWs,
                                           [](int i) { return hysteria2(i, true); },
                                           tuic,
                                           shadowsocksPlugin,
                                           vmessWs};
    return bodyOf(count, makers, QLatin1StringView("\r\n"));
}

// Every scheme and transport the configuration writes: VLESS Reality, Trojan over WebSocket,
// Hysteria2, VLESS over XHTTP, plain Shadowsocks, VMess over gRPC; lines end in "\n".
inline QString everyTransportBody(int count) {
    static constexpr LinkMaker makers[] = {[](int i) { return vlessReality(i); },
                                           trojanWs,
                                           [](int i) { return hysteria2(i, false); },
                                           vlessXhttp,
                                           shadowsocks,
                                           vmessGrpc};
    return bodyOf(count, makers, QLatin1StringView("\n"));
}

// As large providers serve them: VLESS Reality links only, without "spx".
inline QByteArray realityBody(int count) {
    QByteArray body;
    body.reserve(count * 260);
    for (int i = 0; i < count; ++i) {
        body += vlessReality(i, false).toUtf8() + '\n';
    }
    return body;
}

} // namespace BenchLinks
