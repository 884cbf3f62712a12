// Address pinning: the server domains of Reality and Hysteria outbounds replaced by an IPv4
// address looked up once per domain, with a deadline for each lookup.
#include "services/xray/xray_outbound.h"

#include "utils/logger.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using Id = JsonTree::Id;

// The object holding the server address that pinning rewrites, or nothing for outbounds whose
// address stays a domain.
Id serverEntry(const JsonTree& tree, Id outbound) {
    // pinGroups hands over whatever the outbounds array holds, so an element that is not an object
    // is answered with none instead of being searched for members.
    if (tree.kind(outbound) != JsonTree::Kind::object) {
        return JsonTree::none;
    }
    const Id settings = tree.member(outbound, "settings");
    const Id streamSettings = tree.member(outbound, "streamSettings");
    if (settings == JsonTree::none || tree.kind(settings) != JsonTree::Kind::object ||
        streamSettings == JsonTree::none || tree.kind(streamSettings) != JsonTree::Kind::object) {
        return JsonTree::none;
    }
    const Id protocol = tree.member(outbound, "protocol");
    if (tree.isString(protocol, "hysteria")) {
        // With no serverName of its own, Xray takes the TLS name from the address. Only an
        // outbound that spells the name out can have its address turned into an IP without
        // changing the name it asks the server for.
        const Id tls = tree.member(streamSettings, "tlsSettings");
        const Id serverName = tree.member(tls, "serverName");
        const bool named = serverName != JsonTree::none &&
                           tree.kind(serverName) == JsonTree::Kind::string &&
                           !tree.text(serverName).empty();
        return named ? settings : JsonTree::none;
    }
    if (tree.isString(protocol, "vless") || tree.isString(protocol, "trojan")) {
        // Only Reality is pinned here: vless or trojan with any other security, or with none,
        // keeps its domain.
        if (!tree.isString(tree.member(streamSettings, "security"), "reality")) {
            return JsonTree::none;
        }
        // The server entry sits under "vnext" or, failing that, under "servers". The answer is a
        // single id, so a list of two entries cannot be represented and counts as nothing to pin.
        Id list = tree.member(settings, "vnext");
        if (list == JsonTree::none) {
            list = tree.member(settings, "servers");
        }
        if (list == JsonTree::none || tree.kind(list) != JsonTree::Kind::array ||
            tree.size(list) != 1 || tree.kind(tree.first(list)) != JsonTree::Kind::object) {
            return JsonTree::none;
        }
        return tree.first(list);
    }
    return JsonTree::none;
}

// Three outcomes: an address, an error, or both empty for a lookup that was answered without an
// IPv4 address. pinAddresses keeps the domain in the last two cases and logs only the error.
struct LookupOutcome {
    QString firstIpv4; // empty when the answer held no IPv4 address
    std::optional<QString> error;
};

// One host lookup with a deadline. A resolver cannot be asked for one address family, so the
// answer is filtered to IPv4; a lookup past its deadline is abandoned.
class HostLookup : public QObject {
    Q_OBJECT
public:
    HostLookup(NameResolver& resolver, const QString& domain, std::chrono::milliseconds limit)
        : _resolver(resolver) {
        _timer.setSingleShot(true);
        // Qt's default coarse timer may be off by about 5 percent, which on a limit of 3000 ms
        // would be 150 ms.
        _timer.setTimerType(Qt::PreciseTimer);
        connect(&_timer, &QTimer::timeout, this, [this, limit] {
            // The timeout is delivered by the event loop, so the constructor has finished and _id
            // already names the running lookup.
            _resolver.abort(_id);
            settle({{}, u"нет ответа за %1 мс"_s.arg(limit.count())});
        });
        _timer.start(limit);
        _id = _resolver.lookup(domain, this, [this](const NameResolver::Answer& answer) {
            if (answer.error) {
                settle({{}, *answer.error});
                return;
            }
            for (const QHostAddress& address : answer.addresses) {
                // The first IPv4 address wins: from an IPv6 address followed by two IPv4 ones, the
                // second item is taken.
                if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                    settle({address.toString(), std::nullopt});
                    return;
                }
            }
            settle({});
        });
    }
    // The resolver's callback captures this object, so a lookup that has not settled is withdrawn
    // before the object goes.
    ~HostLookup() override {
        if (!_settled) {
            _resolver.abort(_id);
        }
    }

    bool isSettled() const { return _settled; }
    const LookupOutcome& outcome() const { return _outcome; }

signals:
    void settled();

private:
    void settle(LookupOutcome outcome) {
        // The answer and the deadline can both arrive; the first one counts and settled() is
        // emitted once.
        if (_settled) {
            return;
        }
        // The state is complete before the signal goes out, because emitting settled() resumes
        // lookupIpv4, which reads the outcome at once.
        _settled = true;
        _timer.stop();
        _outcome = std::move(outcome);
        emit settled();
    }

    NameResolver& _resolver;
    QTimer _timer;
    int _id = -1;
    bool _settled = false;
    LookupOutcome _outcome;
};

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// The domain is copied into the coroutine, but the resolver is held by reference and must outlive
// the task.
QCoro::Task<LookupOutcome> lookupIpv4(NameResolver& resolver, QString domain,
                                      std::chrono::milliseconds limit) {
    // Deleted later: the lookup's own callback is still on the stack when this resumes.
    std::unique_ptr<HostLookup, DeleteLater> lookup(new HostLookup(resolver, domain, limit));
    // If the resolver answers inside the constructor, settled() has already been emitted, and
    // waiting for it now would never end.
    if (!lookup->isSettled()) {
        co_await qCoro(lookup.get(), &HostLookup::settled);
    }
    co_return lookup->outcome();
}

} // namespace

// Collects the address nodes to rewrite, one group per distinct domain in order of first
// appearance. Outbounds with the domains a, b, a give two groups: a with two nodes and b with one,
// so a is looked up once.
std::vector<XrayPinGroup> XrayOutbound::pinGroups(const JsonTree& tree, JsonTree::Id outbounds) {
    std::vector<XrayPinGroup> groups;
    if (tree.kind(outbounds) != JsonTree::Kind::array) {
        return groups;
    }
    // Holds positions in groups rather than pointers, since the vector may move its elements as it
    // grows.
    QHash<QString, size_t> groupOf;
    for (Id outbound = tree.first(outbounds); outbound != JsonTree::none;
         outbound = tree.next(outbound)) {
        const Id address = tree.member(serverEntry(tree, outbound), "address");
        if (address == JsonTree::none || tree.kind(address) != JsonTree::Kind::string) {
            continue;
        }
        const std::string_view utf8 = tree.text(address);
        const QString domain = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        // An address that is already an IP, of either family, needs no lookup.
        if (QHostAddress().setAddress(domain)) {
            continue;
        }
        auto it = groupOf.constFind(domain);
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(domain, groups.size());
            groups.push_back({domain, {}});
        }
        groups[it.value()].addresses.push_back(address);
    }
    return groups;
}

// Takes the tree over and returns the same tree, changed or not, so ids the caller holds stay
// usable with the result. `outbounds` must be an id of this tree.
QCoro::Task<JsonTree> XrayOutbound::pinAddresses(JsonTree tree, JsonTree::Id outbounds,
                                                 NameResolver& resolver,
                                                 std::chrono::milliseconds limit) {
    // The address nodes stay where they are: only their text is replaced below.
    const std::vector<XrayPinGroup> groups = pinGroups(tree, outbounds);
    if (groups.empty()) {
        co_return tree;
    }

    // Every lookup starts before the first is waited for.
    std::vector<QCoro::Task<LookupOutcome>> lookups;
    lookups.reserve(groups.size());
    for (const XrayPinGroup& group : groups) {
        // A QCoro task runs from its creation up to its first wait. The deadlines therefore
        // overlap: ten unreachable domains cost about one limit, not ten.
        lookups.push_back(lookupIpv4(resolver, group.domain, limit));
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        const LookupOutcome outcome = co_await lookups[i];
        const XrayPinGroup& group = groups[i];
        // A failed lookup does not fail the start. The outbound keeps its domain, and resolving it
        // is left to the core.
        if (outcome.error) {
            logVpnInfo(u"Нода "_s + group.domain + u": не зарезолвилась заранее ("_s +
                       *outcome.error + u"), оставляем домен"_s);
            continue;
        }
        if (outcome.firstIpv4.isEmpty()) {
            continue;
        }
        // Outbounds that share the domain all get the same address.
        for (const JsonTree::Id address : group.addresses) {
            tree.setString(address, outcome.firstIpv4);
        }
        logVpnInfo(u"Нода "_s + group.domain + u" → "_s + outcome.firstIpv4);
    }
    co_return tree;
}

QCoro::Task<Json> XrayOutbound::pinAddresses(Json outbounds, NameResolver& resolver,
                                             std::chrono::milliseconds limit) {
    JsonTree tree;
    // The id of the root stays valid across the move, because pinning replaces texts and leaves
    // the nodes in place.
    const JsonTree::Id root = tree.fromJson(outbounds);
    JsonTree pinned = co_await pinAddresses(std::move(tree), root, resolver, limit);
    co_return pinned.toJson(root);
}

#include "xray_address_pinning.moc"
