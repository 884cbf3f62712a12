#include "features/profiles/profile_factory.h"

#include "features/profiles/link_scan.h"
#include "features/profiles/link_schemes.h"
#include "l10n/l10n.h"

#include <QException>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <exception>
#include <numeric>

namespace {

// The links in order, each as fromLink reads it.
void readLinks(const QStringView* begin, const QStringView* end,
               const ProfileFactory::Origin& origin, const QString& fallbackName,
               QList<Profile>& profiles) {
    profiles.reserve(end - begin);
    for (const QStringView* link = begin; link != end; ++link) {
        if (auto profile = ProfileFactory::fromLink(*link, origin, fallbackName)) {
            profiles.append(std::move(*profile));
        }
    }
}

// A big body's links are read in shares on the global thread pool. The readers are pure
// functions of their link (the tables they share are constant), so the shares joined in order
// are the list one thread builds. Below a couple of thousand links, handing work to other
// threads costs more than it saves.
int readerThreadCount(qsizetype links) {
    constexpr qsizetype linksPerThread = 1000;
    constexpr qsizetype mostThreads = 8;
    const qsizetype cores = qsizetype(QThread::idealThreadCount());
    return int(std::clamp<qsizetype>(std::min(links / linksPerThread, cores), 1, mostThreads));
}

} // namespace

std::optional<ProfileProtocol> ProfileFactory::protocolOfLink(QStringView text) {
    if (const LinkScheme* scheme = LinkSchemes::of(text)) {
        return scheme->protocol;
    }
    return std::nullopt;
}

QList<QStringView> ProfileFactory::scanLinks(QStringView text) {
    QList<QStringView> links;
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start <= size) {
        qsizetype end = LinkScan::findFirstOf<u'\n'>(data, size, start);
        if (end < 0) {
            end = size;
        }
        // Trimmed as QStringView::trimmed trims, without a call per line.
        qsizetype first = start;
        qsizetype last = end;
        while (first < last && QChar::isSpace(data[first])) {
            ++first;
        }
        while (last > first && QChar::isSpace(data[last - 1])) {
            --last;
        }
        const QStringView line(data + first, last - first);
        if (protocolOfLink(line)) {
            links.append(line);
        }
        start = end + 1;
    }
    return links;
}

std::optional<Profile> ProfileFactory::fromLink(QStringView link, const Origin& origin,
                                                const QString& fallbackName) {
    FastResult fast = fromLinkFast(link, origin, fallbackName);
    if (fast.sure) {
        return std::move(fast.profile);
    }
    return fromLinkGeneral(link, origin, fallbackName);
}

QList<Profile> ProfileFactory::fromAllKeys(const QString& text, const Origin& origin) {
    const QStringView trimmed = QStringView(text).trimmed();
    // Every link prefix holds a ":", a Base64 body none: such a body is spared the look at
    // each of its lines.
    QList<QStringView> links;
    if (LinkScan::findFirstOf<u':'>(trimmed.utf16(), trimmed.size()) >= 0) {
        links = scanLinks(trimmed);
    }
    std::optional<QString> decoded; // owns the lines when the body was Base64
    if (links.isEmpty()) {
        decoded = decodeBody(trimmed);
        if (!decoded) {
            return {};
        }
        links = scanLinks(*decoded);
    }
    const QString fallbackName = L10n::instance().s().profileNewName();
    const int threads = readerThreadCount(links.size());
    QList<Profile> profiles;
    if (threads == 1) {
        readLinks(links.constData(), links.constData() + links.size(), origin, fallbackName,
                  profiles);
        return profiles;
    }
    // Each task reads one contiguous share; the shares come back in order.
    QList<int> shareIndices(threads);
    std::iota(shareIndices.begin(), shareIndices.end(), 0);
    auto readShare = [&](int share) {
        const qsizetype from = links.size() * share / threads;
        const qsizetype to = links.size() * (share + 1) / threads;
        QList<Profile> read;
        readLinks(links.constData() + from, links.constData() + to, origin, fallbackName, read);
        return read;
    };
    QList<QList<Profile>> shares;
    try {
        shares = QtConcurrent::blockingMapped<QList<QList<Profile>>>(shareIndices, readShare);
    } catch (const QUnhandledException& failure) {
        // What a reader threw, as if it had been read on this thread.
        if (failure.exception()) {
            std::rethrow_exception(failure.exception());
        }
        throw;
    }
    qsizetype total = 0;
    for (const QList<Profile>& share : shares) {
        total += share.size();
    }
    profiles.reserve(total);
    for (QList<Profile>& share : shares) {
        for (Profile& profile : share) {
            profiles.append(std::move(profile));
        }
    }
    return profiles;
}
