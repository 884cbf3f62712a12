#pragma once
// A routing profile: site and IP lists sent direct, through the proxy or blocked, plus the DNS
// servers to use. A subscription delivers one in its "routing" response header (as JSON,
// Base64 or a routing link); the built-in Runet-direct profile serves the ruDirect mode.

#include "utils/json.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// One DNS server of a profile: a plain IP, or a DNS-over-HTTPS URL with its IP.
class RoutingDns {
public:
    explicit RoutingDns(QString ip, std::optional<QString> domain = std::nullopt)
        : _ip(std::move(ip)), _domain(std::move(domain)) {}

    const QString& ip() const { return _ip; }
    const std::optional<QString>& domain() const { return _domain; }
    bool isDoh() const { return _domain && !_domain->isEmpty(); }

    // Nothing without an IP; the domain is kept only for type "doh" (any case).
    static std::optional<RoutingDns> fromProfile(const QString& domain, const QString& ip,
                                                 const QString& type);

    friend bool operator==(const RoutingDns&, const RoutingDns&) = default;

private:
    QString _ip;
    std::optional<QString> _domain;
};

// Static host entries in the order the profile lists them.
using RoutingHosts = QList<QPair<QString, QString>>;

class RoutingProfile {
public:
    struct Fields {
        QString name;
        std::optional<QDateTime> lastUpdated;
        bool globalProxy = true;
        QStringList directSites;
        QStringList directIp;
        QStringList proxySites;
        QStringList proxyIp;
        QStringList blockSites;
        QStringList blockIp;
        // Each "block", "proxy" or "direct"; a group may appear more than once.
        QStringList routeOrder;
        QString domainStrategy;
        std::optional<RoutingDns> remoteDns;
        std::optional<RoutingDns> domesticDns;
        RoutingHosts hosts;
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    explicit RoutingProfile(Fields fields) : _f(std::move(fields)) {}

    const QString& name() const { return _f.name; }
    const std::optional<QDateTime>& lastUpdated() const { return _f.lastUpdated; }
    bool globalProxy() const { return _f.globalProxy; }
    const QStringList& directSites() const { return _f.directSites; }
    const QStringList& directIp() const { return _f.directIp; }
    const QStringList& proxySites() const { return _f.proxySites; }
    const QStringList& proxyIp() const { return _f.proxyIp; }
    const QStringList& blockSites() const { return _f.blockSites; }
    const QStringList& blockIp() const { return _f.blockIp; }
    const QStringList& routeOrder() const { return _f.routeOrder; }
    const QString& domainStrategy() const { return _f.domainStrategy; }
    const std::optional<RoutingDns>& remoteDns() const { return _f.remoteDns; }
    const std::optional<RoutingDns>& domesticDns() const { return _f.domesticDns; }
    const RoutingHosts& hosts() const { return _f.hosts; }
    const Fields& fields() const { return _f; }

    // Whether domains are resolved so that IP rules can match them (any strategy but AsIs).
    bool resolvesForIpRules() const;

    // Reads a routing header: a "<scheme>://routing/add/<percent-encoded>" link, "base64:"
    // followed by Base64, bare Base64 (standard or URL-safe) or bare JSON. Nothing for a
    // blank or unreadable header. Throws Failure only when the link form holds a malformed
    // percent escape or escaped bytes that are not UTF-8.
    static std::optional<RoutingProfile> parseHeader(const std::optional<QString>& text);
    // Reads a profile object leniently: missing keys take their defaults, scalar keys may also
    // be written in lower case. Never throws.
    static RoutingProfile fromJson(const Json& object);

    // The built-in profile of the ruDirect mode: Russian sites and addresses go direct.
    static const RoutingProfile& runetDirect();

    friend bool operator==(const RoutingProfile&, const RoutingProfile&) = default;

private:
    Fields _f;
};
