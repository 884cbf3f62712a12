#include "services/xray/geo_assets.h"

#include "config/build_settings.h"
#include "platform/durable_file.h"
#include "platform/owner_only.h"
#include "utils/logger.h"
#include "utils/reply_body.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>
#include <type_traits>

namespace {

// The assets folders with an ensure running. The core's work folder is one per process, but
// the engine starts a background download after every start, so a reload during a slow
// download would otherwise have two writers on the same ".part" file.
class RunningDownloads : public QObject {
    Q_OBJECT
public:
    static RunningDownloads& instance() {
        static RunningDownloads running;
        return running;
    }
    bool contains(const QString& dir) const { return _dirs.contains(dir); }
    void begin(const QString& dir) { _dirs.insert(dir); }
    void end(const QString& dir) {
        _dirs.remove(dir);
        emit ended(dir);
    }

signals:
    void ended(const QString& dir);

private:
    QSet<QString> _dirs;
};

QString folderKey(const QString& dir) {
    return QDir::cleanPath(QDir(dir).absolutePath());
}

// The prefixes are ASCII, so comparing units with only A to Z lowered is the lower-cased test.
template <typename Unit> bool startsWithGeoPrefix(const Unit* text, size_t size) {
    for (const std::string_view prefix : {"geosite:", "geoip:", "ext:"}) {
        if (size >= prefix.size() &&
            std::equal(prefix.begin(), prefix.end(), text, [](char p, Unit c) {
                const unsigned unit = static_cast<std::make_unsigned_t<Unit>>(c);
                return unsigned(static_cast<unsigned char>(p)) ==
                       (unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit);
            })) {
            return true;
        }
    }
    return false;
}

bool isGeoEntry(const Json& entry) {
    return entry.is_string() &&
           GeoAssets::isGeoEntry(std::string_view(entry.get_ref<const std::string&>()));
}

// Removes geo entries from a list; answers false when the list had entries and none are left.
bool stripList(Json& list) {
    if (list.empty()) {
        return true;
    }
    Json kept = Json::array();
    for (Json& entry : list) {
        if (!isGeoEntry(entry)) {
            kept.push_back(std::move(entry));
        }
    }
    list = std::move(kept);
    return !list.empty();
}

QString transferError(const QNetworkReply& reply, std::chrono::milliseconds timeout) {
    // Nothing else aborts the reply without leaving its own error text first.
    if (reply.error() == QNetworkReply::OperationCanceledError) {
        return QStringLiteral("no data for %1 ms").arg(timeout.count());
    }
    return reply.errorString();
}

// Qt now and then ends a reply whose connection was closed mid-body without an error, so the
// received length is held against the announced one. A compressed body is announced in its
// compressed length and cannot be checked this way.
QString truncation(const QNetworkReply& reply, qint64 received) {
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    if ((encoding.isEmpty() || encoding == "identity") && announced.isValid() &&
        announced.toLongLong() != received) {
        return QStringLiteral("body cut short: %1 of %2 bytes")
            .arg(received)
            .arg(announced.toLongLong());
    }
    return {};
}

// Replies and their manager finish inside their own signals, where the coroutine that owns
// them resumes; deleting them there would pull the object out from under Qt's own code.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->abort();
        reply->deleteLater();
    }
};

QCoro::Task<bool> download(QNetworkAccessManager* manager, QString url, QString target,
                           std::chrono::milliseconds timeout, qint64 fileLimit) {
    const QString part = target + QStringLiteral(".part");
    const QString name = QFileInfo(target).fileName();
    QFile::remove(part);

    QFile file(part);
    qint64 written = 0;
    QNetworkRequest request{QUrl(url)};
    // An inactivity limit: a silent mirror is given up on before its answer and mid-body
    // alike, while a large file on a slow line still comes through.
    request.setTransferTimeout(int(timeout.count()));
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(manager->get(request));

    // Pieces go straight to the temporary file, which holds no more than the limit.
    const ReplyBody body(reply.get(), fileLimit, [&](const QByteArray& chunk) {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            return QString();
        }
        if (!file.isOpen() &&
            !file.open(QIODevice::WriteOnly | QIODevice::Truncate, OwnerOnly::filePermissions)) {
            return file.errorString();
        }
        if (file.write(chunk) != chunk.size()) {
            return file.errorString();
        }
        written += chunk.size();
        return QString();
    });
    co_await reply.get();

    auto fail = [&] {
        file.close();
        QFile::remove(part);
        return false;
    };
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200) {
        logVpnInfo(QStringLiteral("Гео: ") + url + QStringLiteral(" → HTTP ") +
                   QString::number(status.toInt()));
        co_return fail();
    }
    QString error = body.sinkError();
    if (error.isEmpty() && body.exceeded()) {
        error = QStringLiteral("larger than %1 bytes").arg(fileLimit);
    }
    if (error.isEmpty() && reply->error() != QNetworkReply::NoError) {
        error = transferError(*reply, timeout);
    }
    if (error.isEmpty()) {
        error = truncation(*reply, written);
    }
    if (error.isEmpty() && file.isOpen() &&
        (!file.flush() || !DurableFile::sync(file.handle(), &error))) {
        if (error.isEmpty()) {
            error = file.errorString();
        }
    }
    if (!error.isEmpty()) {
        logVpnInfo(QStringLiteral("Гео: ") + url + QStringLiteral(" не скачался: ") + error);
        co_return fail();
    }
    const qint64 size = written;
    file.close();
    // Only what would count as usable is kept: a file of exactly the limit would be renamed
    // into place, reported as downloaded, and then downloaded again at every start.
    if (size <= GeoAssets::minimumFileSize) {
        co_return fail();
    }
    if (!DurableFile::replace(part, target, &error)) {
        logVpnInfo(QStringLiteral("Гео: ") + url + QStringLiteral(" не скачался: ") + error);
        co_return fail();
    }
    DurableFile::syncDir(QFileInfo(target).absolutePath());
    logVpnInfo(QStringLiteral("Гео: ") + name + QStringLiteral(" скачан, ") +
               QString::number(size) + QStringLiteral(" байт"));
    co_return true;
}

QCoro::Task<> seed(GeoAssets geo, QString coreDir) {
    if (geo.isReady()) {
        co_return;
    }
    OwnerOnly::makeDir(geo.assetsDir());
    for (const QString& name : GeoAssets::fileNames()) {
        const QString target = geo.filePath(name);
        const QString source = QDir(coreDir).filePath(name);
        if (QFileInfo::exists(target) || !QFileInfo::exists(source)) {
            continue;
        }
        QFile file(source);
        if (!file.copy(target)) {
            logVpnError(QStringLiteral("Гео: не скопирован ") + name +
                            QStringLiteral(" из установки"),
                        file.errorString());
            continue;
        }
        // A copy keeps the installation's modes, which let every user read it.
        OwnerOnly::restrictFile(target);
    }
}

QCoro::Task<bool> ensureAll(GeoAssets geo, QStringList mirrors, std::chrono::milliseconds timeout,
                            qint64 fileLimit) {
    if (geo.isReady()) {
        co_return true;
    }
    RunningDownloads& running = RunningDownloads::instance();
    const QString key = folderKey(geo.assetsDir());
    if (running.contains(key)) {
        while (running.contains(key)) {
            co_await qCoro(&running, &RunningDownloads::ended);
        }
        co_return geo.isReady();
    }
    running.begin(key);
    struct EndGuard {
        RunningDownloads& running;
        QString key;
        ~EndGuard() { running.end(key); }
    } endGuard{running, key};
    OwnerOnly::makeDir(geo.assetsDir());
    const std::unique_ptr<QNetworkAccessManager, LaterDeleter> manager(new QNetworkAccessManager);
    for (const QString& name : GeoAssets::fileNames()) {
        if (geo.isUsable(name)) {
            continue;
        }
        bool done = false;
        for (const QString& mirror : mirrors) {
            // Named outside the co_await expression: GCC 12 may destroy temporaries built
            // inside it twice.
            const QString url = mirror + name;
            const QString target = geo.filePath(name);
            if (co_await download(manager.get(), url, target, timeout, fileLimit)) {
                done = true;
                break;
            }
        }
        if (!done) {
            logVpnError(QStringLiteral("Гео-файл ") + name +
                        QStringLiteral(" не скачан ни с одного зеркала"));
        }
    }
    co_return geo.isReady();
}

} // namespace

const QStringList& GeoAssets::fileNames() {
    static const QStringList names{QStringLiteral("geoip.dat"), QStringLiteral("geosite.dat")};
    return names;
}

QStringList GeoAssets::defaultMirrors() {
    return {BuildSettings::value(BuildSettings::geoMirrorPrimary),
            BuildSettings::value(BuildSettings::geoMirrorSecondary)};
}

GeoAssets::GeoAssets(QString assetsDir, QStringList mirrors,
                     std::chrono::milliseconds responseTimeout, qint64 fileLimit)
    : _assetsDir(std::move(assetsDir)), _mirrors(std::move(mirrors)),
      _responseTimeout(responseTimeout), _fileLimit(fileLimit) {}

qint64 GeoAssets::defaultFileLimit() {
    return BuildSettings::geoFileLimit;
}

QString GeoAssets::filePath(const QString& name) const {
    return QDir(_assetsDir).filePath(name);
}

bool GeoAssets::isUsable(const QString& name) const {
    const QFileInfo info(filePath(name));
    return info.isFile() && info.size() > minimumFileSize;
}

bool GeoAssets::isReady() const {
    for (const QString& name : fileNames()) {
        if (!isUsable(name)) {
            return false;
        }
    }
    return true;
}

QCoro::Task<> GeoAssets::seedFromCoreDir(const QString& coreDir) const {
    // The coroutine gets its own copies: the caller may go away while it runs.
    return seed(*this, coreDir);
}

QCoro::Task<bool> GeoAssets::ensure() const {
    return ensureAll(*this, _mirrors, _responseTimeout, _fileLimit);
}

bool GeoAssets::isGeoEntry(QStringView text) {
    return startsWithGeoPrefix(text.utf16(), size_t(text.size()));
}

bool GeoAssets::isGeoEntry(std::string_view utf8) {
    return startsWithGeoPrefix(utf8.data(), utf8.size());
}

Json& GeoAssets::stripGeoRules(Json& config) {
    if (config.is_object()) {
        const auto routing = config.find("routing");
        if (routing != config.end() && routing->is_object()) {
            const auto rules = routing->find("rules");
            if (rules != routing->end() && rules->is_array()) {
                Json kept = Json::array();
                for (Json& rule : *rules) {
                    bool keep = true;
                    if (rule.is_object()) {
                        for (const char* key : {"domain", "ip"}) {
                            const auto list = rule.find(key);
                            if (list != rule.end() && list->is_array() && !stripList(*list)) {
                                keep = false;
                            }
                        }
                    }
                    if (keep) {
                        kept.push_back(std::move(rule));
                    }
                }
                *rules = std::move(kept);
            }
        }
        const auto dns = config.find("dns");
        if (dns != config.end() && dns->is_object()) {
            const auto servers = dns->find("servers");
            if (servers != dns->end() && servers->is_array()) {
                Json kept = Json::array();
                for (Json& server : *servers) {
                    if (server.is_object()) {
                        const auto domains = server.find("domains");
                        // A server for a list of domains with none left would take no query.
                        if (domains != server.end() && domains->is_array() &&
                            (!stripList(*domains) || domains->empty())) {
                            continue;
                        }
                    }
                    kept.push_back(std::move(server));
                }
                *servers = std::move(kept);
            }
        }
    }
    return config;
}

#include "geo_assets.moc"
