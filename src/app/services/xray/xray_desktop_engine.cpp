/*
 * Runs the Xray core as a child process: prepares its folders, writes its configuration, launches
 * and ends it, reads its output and polls its counters for traffic rates. Construction sets
 * preparation going, and configuration work waits for that to finish; start then launches the core
 * on the file written last. _process points at the current core while _children owns the wrappers,
 * so a late line or exit of an earlier core is recognised by comparing pointers. Work that resumes
 * after a wait checks a QPointer to the engine before touching members, because the engine may
 * have been destroyed meanwhile.
 */
#include "services/xray/xray_desktop_engine.h"

#include "config/build_settings.h"
#include "l10n/l10n.h"
#include "platform/child_process.h"
#include "platform/owner_only.h"
#include "platform/paths.h"
#include "services/xray/xray_probes.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/logger.h"
#include "utils/reply_body.h"
#include "utils/utf8.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>

#include <cmath>

namespace {

// Passed to Qt as the transfer timeout, which starts over whenever bytes move. A reply that
// trickles in could outlast it, so the total limit below caps the whole exchange.
constexpr std::chrono::milliseconds statsTransferLimit{2000};
// Connecting (1 s), sending the request (1 s) and the answer (2 s), end to end.
constexpr std::chrono::milliseconds statsTotalLimit{4000};

const QString& closedText() {
    static const QString text = QStringLiteral("Движок закрыт");
    return text;
}

// For use right after a co_await. The QPointer turns null when the engine is destroyed, and the
// throw ends the coroutine before it reaches a member. prepare and pollTraffic run detached, with
// no caller to catch a throw, so they test the pointer and return instead.
void ensureAlive(const QPointer<XrayDesktopEngine>& self) {
    if (!self) {
        throw StateError(closedText());
    }
}

QString workDirIn(const QString& appSupportDir) {
    return QDir(appSupportDir).filePath(QStringLiteral("xray"));
}

QString coreDirIn(const QString& appSupportDir, const QString& executableName,
                  CorePlatform::CoreSearch search) {
    return XrayDesktopEngine::chooseCoreDir(QCoreApplication::applicationDirPath(),
                                            workDirIn(appSupportDir), executableName, search);
}

// Takes its argument by value on purpose: the copy lives in the coroutine frame, so the work does
// not depend on the engine or its _geo still existing.
QCoro::Task<> ensureGeoInBackground(GeoAssets geo) {
    co_await geo.ensure();
}

// A missing key or a value that is not a number counts as 0, so a partial answer still gives a
// reading. Fractions are cut off: 1536.7 gives 1536.
qint64 counter(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return 0;
    }
    return found->is_number_float() ? qint64(found->get<double>()) : found->get<qint64>();
}

} // namespace

XrayDesktopEngine::XrayDesktopEngine(XrayEngineSettings settings, QObject* parent)
    : VpnEngine(parent), _settings(std::move(settings)) {
    if (_settings.appSupportDir.isEmpty()) {
        _settings.appSupportDir = Paths::appSupportDir();
    }
    _workDir = workDirIn(_settings.appSupportDir);
    // QCoro tasks run at once up to their first suspension, so prepareDirs has already filled _geo
    // and _configPath when the constructor returns. Only the check for a leftover core may
    // continue later.
    detach(prepare());
}

XrayDesktopEngine::~XrayDesktopEngine() {
    stopTraffic();
    // Read before the list is cleared. An engine that holds no child leaves the pid file alone,
    // since the number in it is not that of a core it is ending.
    const bool hadCore = !_children.empty();
    // Each process wrapper kills its core as it goes.
    _children.clear();
    if (hadCore) {
        removePidFile();
    }
}

// Both GeoAssets and the core's XRAY_LOCATION_ASSET variable get this folder, so the two must keep
// agreeing on it.
QString XrayDesktopEngine::assetsDir() const {
    return QDir(_workDir).filePath(QStringLiteral("assets"));
}

QString XrayDesktopEngine::configPath() const {
    return QDir(_workDir).filePath(QStringLiteral("config.json"));
}

QString XrayDesktopEngine::pidFilePath() const {
    return QDir(_workDir).filePath(QStringLiteral("xray.pid"));
}

QString XrayDesktopEngine::errorLogPath() const {
    return QDir(_workDir).filePath(QStringLiteral("xray-error.log"));
}

// Works from the platform's defaults, not from an engine's settings, so an engine given its own
// coreDir or executable name may use a different folder.
QCoro::Task<QString> XrayDesktopEngine::binaryDir() {
    co_return coreDirIn(Paths::appSupportDir(), CorePlatform::coreExecutableName(),
                        CorePlatform::coreSearch());
}

// The program's folder wins when the executable is in it. With programFolderOnly it is returned
// even when the executable is absent, so start then reports a missing core instead of running one
// from the work folder.
QString XrayDesktopEngine::chooseCoreDir(const QString& programDir, const QString& workDir,
                                         const QString& executableName,
                                         CorePlatform::CoreSearch search) {
    if (QFileInfo::exists(QDir(programDir).filePath(executableName)) ||
        search == CorePlatform::CoreSearch::programFolderOnly) {
        return programDir;
    }
    return workDir;
}

// A folder given in the settings is used as it is, with no look at its contents; start checks that
// the files are there.
QCoro::Task<QString> XrayDesktopEngine::coreDir() const {
    if (!_settings.coreDir.isEmpty()) {
        co_return _settings.coreDir;
    }
    co_return coreDirIn(_settings.appSupportDir, _settings.executableName, _settings.coreSearch);
}

// ---- preparation and the stale core ----

QCoro::Task<> XrayDesktopEngine::prepare() {
    QPointer<XrayDesktopEngine> self(this);
    prepareDirs();
    // killStale catches its own errors, so a failed check still leads to the ready state and does
    // not leave waitReady hanging.
    co_await killStale();
    if (!self) {
        co_return;
    }
    // Set before the signal, because a waiter woken by it tests the flag again. In the opposite
    // order it could go back to waiting for a signal that has already passed.
    _ready = true;
    emit prepared();
}

void XrayDesktopEngine::prepareDirs() {
    if (_dirsPrepared) {
        return;
    }
    // The data folder and everything in it hold credentials: owner-only.
    OwnerOnly::makeDir(_settings.appSupportDir);
    OwnerOnly::makeDir(_workDir);
    _geo.emplace(assetsDir());
    _configPath = configPath();
    _dirsPrepared = true;
}

// Tests the flag before waiting: preparation may have finished inside the constructor, and then
// the signal is long gone.
QCoro::Task<> XrayDesktopEngine::waitReady() {
    QPointer<XrayDesktopEngine> self(this);
    while (!_ready) {
        co_await qCoro(this, &XrayDesktopEngine::prepared);
        ensureAlive(self);
    }
}

QCoro::Task<> XrayDesktopEngine::killStale() {
    const QString pidFile = pidFilePath();
    if (!QFileInfo::exists(pidFile)) {
        co_return;
    }
    try {
        QByteArray text;
        {
            // The inner scope closes the file before the removal below, as Windows does not delete
            // a file that is open this way.
            QFile file(pidFile);
            if (!file.open(QIODevice::ReadOnly)) {
                throw Failure(file.errorString());
            }
            text = file.readAll().trimmed();
        }
        QFile::remove(pidFile);
        bool isNumber = false;
        // An empty or damaged file leaves isNumber false and nothing is ended. The file is already
        // removed by then, so bad content is not met again on the next start.
        const qint64 pid = QString::fromLatin1(text).toLongLong(&isNumber, 10);
        // Only a process that is running the core executable is ended: the number may be
        // stale and belong to anything by now.
        if (isNumber && co_await CorePlatform::isCoreProcess(pid)) {
            logVpnInfo(QStringLiteral("Завершаем оставшийся Xray, pid %1").arg(pid));
            co_await CorePlatform::killProcess(pid);
        }
    } catch (...) {
        // A leftover core that cannot be checked or ended is logged and does not stop preparation
        // or a start.
        logVpnError(QStringLiteral("Не удалось проверить прошлый Xray"), currentErrorText());
    }
}

// ---- configuration ----

QCoro::Task<XrayEngineSetup> XrayDesktopEngine::prepareConfig() {
    QPointer<XrayDesktopEngine> self(this);
    co_await waitReady();
    ensureAlive(self);
    const QString core = co_await coreDir();
    ensureAlive(self);
    // Seeding has to come before isReady is asked, so that the answer reflects what seeding left
    // in the assets folder.
    co_await _geo->seedFromCoreDir(core);
    ensureAlive(self);
    XrayEngineSetup setup;
    setup.errorLog = QDir::toNativeSeparators(errorLogPath());
    setup.geoFilesReady = _geo->isReady();
    co_return setup;
}

// Adapts a configuration supplied as text to this engine. Text that does not parse, or whose root
// is not an object, ends in a Failure before anything is written to disk.
QByteArray XrayDesktopEngine::configFromText(const QString& text, const XrayEngineSetup& setup) {
    Json config;
    try {
        config = Json::parse(text.toStdString());
    } catch (const Json::exception& error) {
        throw Failure(QString::fromUtf8(error.what()));
    }
    if (!config.is_object()) {
        throw Failure(QStringLiteral("Конфигурация не JSON-объект"));
    }
    const auto existing = config.find("log");
    // An existing "log" object keeps its other keys; anything else under that name is replaced.
    // With an error log set, {"loglevel":"info","access":"a.log"} keeps its loglevel, gains
    // "error" and has "access" turned to "none".
    Json log = existing != config.end() && existing->is_object() ? *existing : Json::object();
    if (setup.errorLog) {
        log["error"] = setup.errorLog->toStdString();
        log["access"] = "none";
    }
    config["log"] = std::move(log);

    if (!setup.geoFilesReady) {
        GeoAssets::stripGeoRules(config);
    }
    return QByteArray::fromStdString(dumpCompactUtf8(config));
}

QCoro::Task<> XrayDesktopEngine::init(QString configJson) {
    QPointer<XrayDesktopEngine> self(this);
    const XrayEngineSetup setup = co_await prepareConfig();
    ensureAlive(self);
    writeConfig(configFromText(configJson, setup), !setup.geoFilesReady);
}

// The text is written unchanged, so it must have been built with this same setup. Here the setup
// only decides whether the note about left-out geo rules is logged.
QCoro::Task<> XrayDesktopEngine::initBuilt(QByteArray utf8, XrayEngineSetup setup) {
    QPointer<XrayDesktopEngine> self(this);
    co_await waitReady();
    ensureAlive(self);
    writeConfig(std::move(utf8), !setup.geoFilesReady);
}

// The order matters: the old core is gone before its file is replaced, and start reads the new
// file. If the write fails, the exception leaves the core stopped.
QCoro::Task<> XrayDesktopEngine::reloadBuilt(QByteArray utf8, XrayEngineSetup setup) {
    QPointer<XrayDesktopEngine> self(this);
    co_await stop();
    ensureAlive(self);
    co_await initBuilt(std::move(utf8), std::move(setup));
    ensureAlive(self);
    co_await start();
}

void XrayDesktopEngine::writeConfig(QByteArray utf8, bool geoRulesLeftOut) {
    if (geoRulesLeftOut) {
        logVpnInfo(QStringLiteral(
            "Гео-файлов нет: подключаемся без geosite/geoip-правил, докачаем в фоне"));
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short
    // write leaves the previous configuration whole.
    QSaveFile file(_configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(utf8) != utf8.size() || !file.commit()) {
        throw Failure(QStringLiteral("Не удалось записать ") + _configPath + QStringLiteral(": ") +
                      file.errorString());
    }
    OwnerOnly::restrictFile(_configPath);
    // Kept only once the file is written and restricted, so after a failure the member still holds
    // the earlier text.
    _configUtf8 = std::move(utf8);
    // The length as text, as the log has always given it.
    logVpnInfo(QStringLiteral("XrayDesktopEngine.init: конфиг записан, %1 байт")
                   .arg(Utf8::utf16Length(_configUtf8)));
}

// ---- start, exit, stop ----

QString XrayDesktopEngine::withHint(const QString& text) const {
    // Text can pass through here twice: onExit adds the hint to an exit-code message, and start
    // wraps the same _lastError again. The ending test keeps the hint from appearing two times.
    const QString hint = L10n::instance().s().engineAdminHint();
    if (text.endsWith(hint)) {
        return text;
    }
    return text + QLatin1Char(' ') + hint;
}

// Launches the core on the configuration file and returns once the tunnel is up, meaning the
// counters answer and the metrics port belongs to the new process. Otherwise it throws, with a
// message for a missing file, a failed launch, an early exit or a timeout. A core that is already
// running is stopped first.
QCoro::Task<> XrayDesktopEngine::start() {
    QPointer<XrayDesktopEngine> self(this);
    if (_process) {
        co_await stop();
        ensureAlive(self);
    }
    reapChildren();

    const QString core = co_await coreDir();
    ensureAlive(self);
    const AppLocalizations& s = L10n::instance().s();
    const QString executable = QDir(core).filePath(_settings.executableName);
    // The files are checked before the starting status goes out, so listeners are not told of a
    // start that cannot happen.
    if (!QFileInfo::exists(executable)) {
        throw Failure(s.engineCoreNotFound(_settings.executableName));
    }
    if (_settings.libraryName && !QFileInfo::exists(QDir(core).filePath(*_settings.libraryName))) {
        throw Failure(s.engineLibraryNotFound(*_settings.libraryName, _settings.executableName));
    }

    // No process is current at this point and onExit removes the file of one that ends, so a pid
    // file found here is a leftover.
    co_await killStale();
    ensureAlive(self);
    // These three must be cleared before the launch. An old _lastError would be given as the
    // reason for a new failure, and stop leaves _stopping set, which would make onExit treat a
    // crash as a requested stop.
    _lastError.reset();
    _running = false;
    _stopping = false;
    emitStatus(VpnConnectionStatus::starting);

    auto owned = std::make_unique<ChildProcess>();
    ChildProcess* process = owned.get();
    _children.push_back(std::move(owned));
    // The handlers capture the process they belong to, which lets onOutput and onExit compare it
    // with _process.
    connect(process, &ChildProcess::line, this,
            [this, process](const QString& line) { onOutput(process, line); });
    connect(process, &ChildProcess::exited, this,
            [this, process](int code) { onExit(process, code); });

    protectCoreLog();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XRAY_LOCATION_ASSET"),
                       QDir::toNativeSeparators(assetsDir()));
    // Built outside the co_await expression: GCC 12 miscompiles brace lists inside it.
    const QStringList arguments{QStringLiteral("run"), QStringLiteral("-c"),
                                QDir::toNativeSeparators(_configPath)};
    const std::optional<QString> startError =
        co_await process->start(executable, arguments, core, environment);
    ensureAlive(self);
    if (startError) {
        // This process never became current, so onExit ignores it. The wrapper is dropped and the
        // stopped status sent here instead.
        std::erase_if(_children, [process](const auto& child) { return child.get() == process; });
        emitStatus(VpnConnectionStatus::stopped);
        throw Failure(L10n::instance().s().coreStartFailed(_settings.executableName, *startError));
    }

    // From here on onExit acts on this process, and a null _process tells the loop below that the
    // core has ended.
    _process = process;
    const qint64 pid = process->pid();
    writePidFile(pid);

    // Poll the counters until they answer, the process goes, or the time is up.
    QElapsedTimer waited;
    waited.start();
    bool up = false;
    while (_process == process && waited.elapsed() < _settings.readyLimit.count()) {
        const std::optional<Stats> stats = co_await fetchStats();
        ensureAlive(self);
        // The core may have ended, or been stopped by another call, while the request was under
        // way; its answer then no longer counts.
        if (_process != process) {
            break;
        }
        // An answer without tun-in counters is still an answer: fetchStats gives zeros for it, so
        // a tunnel with no traffic yet can pass.
        if (stats && answersAsOurCore(process)) {
            up = true;
            break;
        }
        co_await QCoro::sleepFor(_settings.readyPollInterval);
        ensureAlive(self);
    }

    if (up) {
        // Set only now, so an exit during the wait is not reported as unexpected: start throws its
        // reason, and errorStream stays silent. An exit after this line goes to errorStream.
        _running = true;
        _connectedAt = QDateTime::currentDateTime();
        emitStatus(VpnConnectionStatus::started);
        startTraffic();
        logVpnInfo(QStringLiteral("Xray запущен, pid %1").arg(pid));
        // The running core keeps the configuration it was started with. Files fetched now count
        // the next time prepareConfig asks whether they are ready.
        if (!_geo->isReady()) {
            detach(ensureGeoInBackground(*_geo));
        }
        co_return;
    }

    if (_process == process) {
        co_await stop();
        ensureAlive(self);
        // Rounds up to whole seconds: 1500 ms gives 2499 / 1000 = 2, while 1000 ms stays 1.
        const qint64 seconds = (_settings.readyLimit.count() + 999) / 1000;
        throw Failure(withHint(L10n::instance().s().engineTunnelTimeout(seconds)));
    }

    // The process ended during the wait; its exit handling has run (it is what made it
    // stop being current) and left the reason, if any.
    throw Failure(withHint(_lastError.value_or(L10n::instance().s().engineExitedOnStartup())));
}

void XrayDesktopEngine::protectCoreLog() const {
    // The core appends to its log and keeps the mode of a file that is there; a new one
    // would get the core's umask.
    const QString path = errorLogPath();
    QFile log(path);
    if (!QFileInfo::exists(path)) {
        if (log.open(QIODevice::WriteOnly | QIODevice::Append, OwnerOnly::filePermissions)) {
            log.close();
        }
    }
    // The permissions given to open apply only when it creates the file, so a log that was already
    // there is restricted here.
    OwnerOnly::restrictFile(path);
}

void XrayDesktopEngine::writePidFile(qint64 pid) const {
    // A failure to write is ignored: the file only helps the next run find a stale core.
    QFile file(pidFilePath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate, OwnerOnly::filePermissions)) {
        file.write(QByteArray::number(pid));
        file.close();
        OwnerOnly::restrictFile(pidFilePath());
    }
}

// hasExited is asked first, because the number of a process that has ended may pass to another
// one.
bool XrayDesktopEngine::answersAsOurCore(const ChildProcess* process) const {
    // Another program on the metrics port (a core left by someone else, any local server)
    // answers the same request; only the process started here counts, and only while it runs.
    return !process->hasExited() &&
           CorePlatform::listensOn(process->pid(), quint16(BuildSettings::metricsPort));
}

void XrayDesktopEngine::onOutput(ChildProcess* process, const QString& line) {
    if (line.trimmed().isEmpty()) {
        return;
    }
    logVpnCore(line);
    // A late line of an earlier process is logged but says nothing about the current one.
    if (process == _process && line.startsWith(QLatin1String("Failed to start"))) {
        // The last such line wins. onExit prefers it to the bare exit code, as it names the actual
        // cause.
        _lastError = line.trimmed();
    }
}

// Reached from the exited signal and also directly from stop. Clearing _process makes a second
// call for the same process return at the check, so the statuses are not sent twice.
void XrayDesktopEngine::onExit(ChildProcess* process, int code) {
    if (process != _process) {
        return;
    }
    _process = nullptr;
    stopTraffic();
    removePidFile();

    // Taken before _running is cleared. A core that dies while up gives true and an error; one
    // that dies during startup, or is stopped on request, gives false.
    const bool unexpected = _running && !_stopping;
    _running = false;
    _connectedAt.reset();
    if (!_stopping) {
        if (!_lastError) {
            _lastError = withHint(L10n::instance().s().xrayExitCode(code));
        }
        logVpnError(QStringLiteral("Xray завершился"), *_lastError);
    }
    emitStatus(VpnConnectionStatus::stopped);
    if (unexpected) {
        emitError(*_lastError);
    }
}

QCoro::Task<> XrayDesktopEngine::stop() {
    QPointer<XrayDesktopEngine> self(this);
    stopTraffic();
    // Held as a QPointer since the wrapper could be destroyed during the wait below.
    QPointer<ChildProcess> process = _process;
    if (!process) {
        // With nothing running, listeners still get a stopped status in answer to the request.
        emitStatus(VpnConnectionStatus::stopped);
        co_return;
    }
    // Must be set before the kill, or onExit would log the exit as a failure and could report an
    // error.
    _stopping = true;
    emitStatus(VpnConnectionStatus::stopping);
    process->kill();
    const std::optional<int> code = co_await process->waitForExit(_settings.stopLimit);
    ensureAlive(self);
    // Still current: the exit has not been seen in time. Let go of it; when it does end,
    // its exit handling finds it is no longer current and leaves the next process alone.
    if (process && process == _process) {
        // The code is -1 when no exit was seen in time. It is not shown to anyone, since onExit
        // uses the code only when no stop was requested.
        onExit(process, code.value_or(-1));
    }
}

// Drops a wrapper only when it is not current, has exited and is not being waited on; destroying
// it earlier would pull it from under a stop still waiting. A core that outlived the stop limit
// stays owned until a later start or the destructor.
void XrayDesktopEngine::reapChildren() {
    std::erase_if(_children, [this](const std::unique_ptr<ChildProcess>& child) {
        return child.get() != _process && child->hasExited() && !child->isWaitedOn();
    });
}

void XrayDesktopEngine::removePidFile() const {
    QFile::remove(pidFilePath());
}

// ---- counters and traffic ----

QCoro::Task<std::optional<XrayDesktopEngine::Stats>> XrayDesktopEngine::fetchStats() {
    // A fresh client each time: nothing is kept open towards a core that may be gone.
    QNetworkAccessManager client;
    // The request goes to the loopback address, so a proxy set for the application must not take
    // it.
    client.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1/debug/vars").arg(BuildSettings::metricsPort)));
    request.setTransferTimeout(int(statsTransferLimit.count()));
    // Declared after the client, so the reply is destroyed first; the client, its parent, would
    // otherwise delete it too.
    std::unique_ptr<QNetworkReply> reply(client.get(request));
    ReplyBody received(reply.get(), BuildSettings::metricsBodyLimit);
    if (!co_await qCoro(reply.get()).waitForFinished(statsTotalLimit)) {
        reply->abort();
        co_return std::nullopt;
    }
    // A reply that timed out is already closed; a non-200 answer is read to its end.
    const QByteArray body = received.take();
    if (received.exceeded() || reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        co_return std::nullopt;
    }
    try {
        const Json document = Json::parse(body.constData(), body.constData() + body.size());
        if (!document.is_object()) {
            co_return std::nullopt;
        }
        Stats stats;
        const Json* node = &document;
        // Walks down to stats.inbound.tun-in. When a level is absent the result is zeros, not
        // nullopt: the core did answer, it just has no counters there. nullopt stands for no
        // usable answer at all.
        for (const char* key : {"stats", "inbound", "tun-in"}) {
            const auto found = node->find(key);
            if (found == node->end() || !found->is_object()) {
                co_return stats;
            }
            node = &*found;
        }
        stats.up = counter(*node, "uplink");
        stats.down = counter(*node, "downlink");
        co_return stats;
    } catch (const Json::exception&) {
        co_return std::nullopt;
    }
}

void XrayDesktopEngine::startTraffic() {
    stopTraffic();
    // A new core counts from the beginning, so a rate taken against the old sample could come out
    // negative.
    _lastSample.reset();
    auto* timer = new QTimer(this);
    timer->setInterval(_settings.trafficInterval);
    // The timer carries its generation by value. After stopTraffic raises the member, a poll from
    // this timer no longer matches and its result is discarded.
    const quint64 generation = _trafficGeneration;
    connect(timer, &QTimer::timeout, this, [this, generation] { detach(pollTraffic(generation)); });
    timer->start();
    _trafficTimer = timer;
}

void XrayDesktopEngine::stopTraffic() {
    // A reading still on its way belongs to the poll being cancelled and is dropped.
    ++_trafficGeneration;
    if (_trafficTimer) {
        _trafficTimer->stop();
        _trafficTimer->deleteLater();
        _trafficTimer = nullptr;
    }
}

QCoro::Task<> XrayDesktopEngine::pollTraffic(quint64 generation) {
    QPointer<XrayDesktopEngine> self(this);
    const std::optional<Stats> stats = co_await fetchStats();
    if (!self || generation != _trafficGeneration || !stats) {
        co_return;
    }
    // The first reading only sets the base; rates begin with the second.
    if (_lastSample) {
        // Divides by the time really passed, since answers do not arrive at exact intervals:
        // 300000 more bytes over 1500 ms give 200000 per second.
        const qint64 elapsedMs = _lastSample->time.elapsed();
        const double seconds = double(elapsedMs) / 1000.0;
        if (seconds > 0) {
            const qint64 up = std::llround(double(stats->up - _lastSample->up) / seconds);
            const qint64 down = std::llround(double(stats->down - _lastSample->down) / seconds);
            QMetaObject::invokeMethod(
                this, [this, up, down] { emit trafficStream(VpnTraffic(up, down)); },
                Qt::QueuedConnection);
        }
    }
    Sample sample;
    sample.time.start();
    sample.down = stats->down;
    sample.up = stats->up;
    _lastSample = sample;
}

// ---- balancer and probes ----

QCoro::Task<> XrayDesktopEngine::selectOutbound(QString tag) {
    QPointer<XrayDesktopEngine> self(this);
    if (!_process) {
        throw StateError(QStringLiteral("Ядро не запущено"));
    }
    // The tag is passed as the command's last argument; one that looks like an option would
    // change what the command does.
    if (tag.isEmpty() || tag.startsWith(QLatin1Char('-'))) {
        throw StateError(QStringLiteral("Недопустимый тег: ") + tag);
    }
    const QString core = co_await coreDir();
    ensureAlive(self);
    // The api command overrides the choice of the balancer tagged "auto". Passing "auto" as the
    // tag puts -r in the last place, which removes the override and lets the balancer choose
    // again.
    const QStringList arguments{
        QStringLiteral("api"),
        QStringLiteral("bo"),
        QStringLiteral("--server=127.0.0.1:%1").arg(BuildSettings::apiPort),
        QStringLiteral("-b"),
        QStringLiteral("auto"),
        tag == QLatin1String("auto") ? QStringLiteral("-r") : tag,
    };
    const QString executable = QDir(core).filePath(_settings.executableName);
    const CommandResult result =
        co_await runCommand(executable, arguments, core, _settings.apiLimit);
    ensureAlive(self);
    // The checks go in this order because an exit code means something only for a command that
    // started and finished in time.
    if (!result.started) {
        throw Failure(QStringLiteral("xray api bo: ") + result.error);
    }
    if (result.timedOut) {
        throw Failure(
            QStringLiteral("xray api bo: нет ответа за %1 мс").arg(_settings.apiLimit.count()));
    }
    if (result.exitCode != 0) {
        throw Failure(QStringLiteral("xray api bo: ") + QString::fromUtf8(result.err).trimmed());
    }
}

QCoro::Task<> XrayDesktopEngine::urlTest() {
    QPointer<XrayDesktopEngine> self(this);
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    const XrayProbes::OnResult onResult = [self](const QString& tag, int ms) {
        if (self) {
            self->emitDelays(VpnDelays{{tag, ms}});
        }
    };
    // A local copy, so the text stays valid through the measurement even if the engine is
    // destroyed or reconfigured meanwhile.
    const QString config = configJson();
    co_await XrayProbes::measureAll(config, onResult);
    ensureAlive(self);
}

// ---- streams: delivered from the event loop, never inside the engine's own step ----

void XrayDesktopEngine::emitStatus(VpnConnectionStatus status) {
    // With the engine as context, Qt drops the queued call if the engine is destroyed first.
    // Queued calls keep their order, so listeners see starting before started.
    QMetaObject::invokeMethod(
        this, [this, status] { emit statusStream(status); }, Qt::QueuedConnection);
}

// onExit queues the stopped status before calling this, so listeners learn of the stop first and
// the reason after it.
void XrayDesktopEngine::emitError(const QString& message) {
    QMetaObject::invokeMethod(
        this, [this, message] { emit errorStream(message); }, Qt::QueuedConnection);
}

void XrayDesktopEngine::emitDelays(const VpnDelays& delays) {
    QMetaObject::invokeMethod(
        this, [this, delays] { emit delayStream(delays); }, Qt::QueuedConnection);
}
