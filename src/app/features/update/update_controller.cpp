/*
 * Asks the update service for the newest version and, on request, downloads and starts the
 * installer or opens the release page. check stores the answer in _info, and the prompt, the
 * getters and run all work from it. run hands the download to InstallerDownload, whose progress
 * callback updates the phase, and then calls install, which starts the installer, stops the VPN
 * and quits. _checking and _busy keep checks and runs from overlapping themselves, and changed()
 * announces new state. The controller may be gone when a wait ends, so the coroutines test a
 * QPointer to it before touching members again.
 */
#include "features/update/update_controller.h"

#include "config/build_settings.h"
#include "features/update/reply_owner.h"
#include "l10n/l10n.h"
#include "storage/kv_store.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/logger.h"
#include "utils/reply_body.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QUrlQuery>

#include <array>
#include <utility>

namespace {

// updatePhaseName searches this table and answers an empty string for a phase it lacks, so a new
// phase needs an entry here and a larger array size.
constexpr std::array<std::pair<UpdatePhase, const char*>, 6> phaseNames{{
    {UpdatePhase::idle, "idle"},
    {UpdatePhase::checking, "checking"},
    {UpdatePhase::downloading, "downloading"},
    {UpdatePhase::installing, "installing"},
    {UpdatePhase::needsPermission, "needsPermission"},
    {UpdatePhase::failed, "failed"},
}};

// Read in both directions. The way back from a name is an exact match: "windows" is found,
// "Windows" is not.
constexpr std::array<std::pair<UpdateChannel, const char*>, 2> channelNames{{
    {UpdateChannel::windows, "windows"},
    {UpdateChannel::linux, "linux"},
}};

// The answer of the update service is a small JSON object.
constexpr qint64 infoBodyLimit = 1024 * 1024;

// Every build that is not for Windows counts as the Linux channel, which run sends to the release
// page.
UpdateChannel platformChannel() {
#ifdef Q_OS_WIN
    return UpdateChannel::windows;
#else
    return UpdateChannel::linux;
#endif
}

// Ends the stop of the tunnel, however long it takes, and says so.
class StopWatch : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QString failure;
    // The flag is set before the signal, so whoever looks after the signal has passed still learns
    // that the stop ended.
    void finish() {
        done = true;
        emit finished();
    }
signals:
    void finished();
};

// Both parameters are taken by value and live in the coroutine's frame. The function object thus
// outlives the task it started, and the watch stays valid after install has given up waiting.
QCoro::Task<> runStop(std::function<QCoro::Task<>()> stop, std::shared_ptr<StopWatch> watch) {
    try {
        co_await stop();
    } catch (...) {
        // Every exception is caught here and turned into text, so that finish is reached whether
        // the stop succeeds or fails.
        watch->failure = currentErrorText();
    }
    watch->finish();
}

// The message a failed run shows: the failure's own message, not its text form.
QString messageOf(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const Failure*>(&error)) {
        return failure->message();
    }
    return ::errorText(error);
}

} // namespace

QString updatePhaseName(UpdatePhase phase) {
    for (const auto& [value, name] : phaseNames) {
        if (value == phase) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

QString updateChannelName(UpdateChannel channel) {
    for (const auto& [value, name] : channelNames) {
        if (value == channel) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

std::optional<UpdateChannel> updateChannelFromName(const QString& name) {
    for (const auto& [value, text] : channelNames) {
        if (name == QLatin1String(text)) {
            return value;
        }
    }
    return std::nullopt;
}

UpdateController::Settings::Settings()
    : channel(platformChannel()), currentVersion(QString::fromLatin1(BuildSettings::appVersion)),
      apiBase(BuildSettings::value(BuildSettings::apiBase)),
      installPage(BuildSettings::value(BuildSettings::installPage)),
      updatesFolder(InstallerDownload::defaultFolder()) {}

UpdateController::Hooks::Hooks()
    : now([] { return QDateTime::currentDateTimeUtc(); }),
      startDetached([](const QString& program, const QStringList& arguments) {
          // The installer's own folder becomes its working directory. The result is false when the
          // process could not be started, and install turns that into a Failure.
          return QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath());
      }),
      quit([](int code) { QCoreApplication::exit(code); }) {}

QCoro::Task<std::unique_ptr<UpdateController>> UpdateController::create(Settings settings,
                                                                        Hooks hooks) {
    co_return std::unique_ptr<UpdateController>(
        new UpdateController(std::move(settings), std::move(hooks)));
}

// Members are initialised in the order of their declaration, so _settings and _manager must be
// declared before _download, which is built from both.
UpdateController::UpdateController(Settings settings, Hooks hooks)
    : _settings(std::move(settings)), _hooks(std::move(hooks)),
      _manager(new QNetworkAccessManager(this)),
      _download(_manager, _settings.updatesFolder, _settings.download,
                [this](std::optional<double> progress) {
                    // Each progress step sets the phase again, including the final 1.0, which
                    // InstallerDownload announces before run moves on to installing.
                    _phase = UpdatePhase::downloading;
                    _progress = progress;
                    emit changed();
                }) {}

UpdateController::~UpdateController() = default;

// Until a check has succeeded there is no _info, and this getter and the three below answer empty
// or false.
QString UpdateController::latest() const {
    return _info ? _info->latest : QString();
}

bool UpdateController::updateAvailable() const {
    return _info && _info->updateAvailable;
}

bool UpdateController::mandatory() const {
    return _info && _info->mandatory;
}

QString UpdateController::notes() const {
    return _info ? _info->notes : QString();
}

// A store given in the settings takes precedence over the shared instance. Callers must be ready
// for null.
KvStore* UpdateController::store() const {
    if (_settings.store) {
        return _settings.store;
    }
    try {
        return &KvStore::instance();
    } catch (const StateError&) {
        // Without the settings store nothing is read and nothing written.
        return nullptr;
    }
}

void UpdateController::setPhase(UpdatePhase phase) {
    _phase = phase;
    emit changed();
}

QCoro::Task<AppUpdateInfo> UpdateController::fetchInfo() {
    QString base = _settings.apiBase;
    // The path below starts with a slash, so a base ending in one or more of them would otherwise
    // double it.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    QUrl url(base + QStringLiteral("/api/app/update"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), channelName());
    query.addQueryItem(QStringLiteral("version"), _settings.currentVersion);
    url.setQuery(query);

    QNetworkRequest request(url);
    // Two limits with the same length: the transfer timeout ends a connection on which nothing
    // moves, while waitForFinished bounds the whole exchange, which a slow trickle of bytes could
    // otherwise stretch.
    request.setTransferTimeout(int(_settings.checkTimeout.count()));
    const ReplyOwner reply(_manager->get(request));
    ReplyBody body(reply.get(), infoBodyLimit);
    const bool finished = co_await qCoro(reply.get()).waitForFinished(_settings.checkTimeout);
    if (!reply) {
        throw Failure(QStringLiteral("cancelled"));
    }
    if (!finished) {
        reply->abort();
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The most telling reason comes first: a wrong status, then an oversized body, then the
    // time-out, then Qt's own error. An aborted reply also carries an error, so the general test
    // has to stay last.
    if (status.isValid() && status.toInt() != 200) {
        throw Failure(QStringLiteral("HTTP ") + QString::number(status.toInt()));
    }
    if (body.exceeded()) {
        throw Failure(QStringLiteral("update info larger than %1 bytes").arg(infoBodyLimit));
    }
    if (!finished || reply->error() == QNetworkReply::OperationCanceledError) {
        throw Failure(QStringLiteral("no answer within %1 s")
                          .arg(double(_settings.checkTimeout.count()) / 1000.0));
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw Failure(reply->errorString());
    }
    co_return AppUpdateInfo::fromBody(body.take());
}

QCoro::Task<> UpdateController::check(bool force) {
    const QPointer<UpdateController> self(this);
    const QDateTime now = _hooks.now();
    // A last check "in the future" (the clock was set back) does not hold the next one off.
    const bool recent = _lastCheck && _lastCheck->msecsTo(now) >= 0 &&
                        _lastCheck->msecsTo(now) < std::chrono::milliseconds(checkInterval).count();
    // A skipped check still emits checkFinished, so a listener waiting for the end is not left
    // hanging. `force` overrides only the interval, not a check or an update under way. With the
    // last check at 10:00 and the clock now at 09:00 the difference is negative, and the check
    // goes ahead.
    if (_checking || _busy || (!force && recent)) {
        emit checkFinished();
        co_return;
    }
    _checking = true;
    setPhase(UpdatePhase::checking);
    try {
        AppUpdateInfo info = co_await fetchInfo();
        if (!self) {
            co_return;
        }
        // Only a successful answer replaces _info and moves _lastCheck. After a failure the
        // earlier information stays in use and the next check is not held off by the failed one.
        _info = std::move(info);
        _lastCheck = _hooks.now();
        _lastCheckFailed = false;
        _lastCheckError.clear();
    } catch (const std::exception& error) {
        if (!self) {
            co_return;
        }
        _lastCheckFailed = true;
        _lastCheckError = ::errorText(error);
        logVpnInfo(QStringLiteral("Проверка обновлений не удалась: ") + _lastCheckError);
    }
    _checking = false;
    // An update may have started while the answer was awaited, since run does not look at
    // _checking. Its phase must not be overwritten with idle.
    if (_phase == UpdatePhase::checking) {
        _phase = UpdatePhase::idle;
    }
    emit changed();
    emit checkFinished();
}

bool UpdateController::shouldPrompt() const {
    if (!_info) {
        return false;
    }
    // A mandatory update prompts even when its version was dismissed or updateAvailable is false.
    if (_info->mandatory) {
        return true;
    }
    if (!_info->updateAvailable) {
        return false;
    }
    const KvStore* kv = store();
    const QString dismissed =
        kv ? kv->getString(QString::fromLatin1(dismissedKey)).value_or(QString()) : QString();
    // Dismissal holds for one version: after 1.4 was dismissed, 1.4 stays quiet and 1.5 prompts
    // again. Without a store the dismissed version reads as empty.
    return dismissed != _info->latest;
}

void UpdateController::dismiss() {
    if (KvStore* kv = store()) {
        try {
            // A failed write is only logged; the version then does not count as dismissed, and
            // shouldPrompt goes by what the store still holds.
            kv->setString(QString::fromLatin1(dismissedKey), _info ? _info->latest : QString());
        } catch (const std::exception& error) {
            logVpnError(QStringLiteral("Не удалось сохранить настройки"), error);
        }
    }
    emit changed();
}

void UpdateController::resumeAfterPermission() {
    // Installing needs no extra permission on this platform's path: there is nothing to
    // resume.
}

void UpdateController::startCheck(bool force) {
    // Nobody awaits this task; its outcome shows in the members and in the signals changed and
    // checkFinished.
    detach(check(force));
}

void UpdateController::startUpdate() {
    detach(update());
}

QCoro::Task<> UpdateController::update() {
    return run(true);
}

QCoro::Task<> UpdateController::download() {
    return run(false);
}

void UpdateController::openReleasePage() {
    const QString page =
        _info && !_info->releaseUrl.isEmpty() ? _info->releaseUrl : _settings.installPage;
    const QUrl url(page);
    // Recorded before the attempt, so the address is available even when no hook is set or the
    // page does not open.
    _openedPage = url;
    if (!_hooks.openUrl || !_hooks.openUrl(url)) {
        logVpnError(QStringLiteral("Обновление: не открылась страница ") + page);
    }
}

QCoro::Task<> UpdateController::run(bool install) {
    // A second call during a run ends at once, without a signal and without waiting for the first.
    // The flag also makes check decline.
    if (_busy) {
        co_return;
    }
    const QPointer<UpdateController> self(this);
    _busy = true;
    _error.reset();
    _progress.reset();
    _installerPath.reset();
    _openedPage.reset();
    setPhase(UpdatePhase::downloading);

    // A copy, because a check already under way may replace _info while the download is awaited.
    const std::optional<UpdateDownload> download = _info ? _info->download : std::nullopt;
    // Only a Windows installer whose digest can be checked is ever started; everything
    // else goes through the release page.
    if (_settings.channel != UpdateChannel::windows || !download || !download->sha256 ||
        download->sha256->isEmpty()) {
        _phase = UpdatePhase::idle;
        openReleasePage();
    } else {
        try {
            const QString installer = co_await _download.run(*download);
            if (!self) {
                co_return;
            }
            // Set before the installation, and kept by the handler below, so the verified file's
            // path remains known when the installer fails to start.
            _installerPath = installer;
            if (install) {
                co_await this->install(installer);
                if (!self) {
                    co_return;
                }
            } else {
                // Only a plain download returns to idle. After a successful install the phase
                // stays at installing while the application closes.
                _phase = UpdatePhase::idle;
            }
        } catch (const std::exception& error) {
            if (!self) {
                co_return;
            }
            logVpnError(QStringLiteral("Обновление не удалось"), error);
            _phase = UpdatePhase::failed;
            _error = messageOf(error);
            _progress.reset();
        }
    }
    _busy = false;
    emit changed();
}

QCoro::Task<> UpdateController::install(QString installer) {
    const QPointer<UpdateController> self(this);
    setPhase(UpdatePhase::installing);
    // The installer is started before the VPN is stopped: if it does not start, the exception
    // leaves the tunnel up and the application running, and run shows the failure.
    if (!_hooks.startDetached || !_hooks.startDetached(installer, {})) {
        throw Failure(L10n::instance().s().updateInstallerNotStarted());
    }
    logVpnInfo(QStringLiteral("Обновление: установщик запущен, приложение закрывается"));
    if (_hooks.stopVpn) {
        auto watch = std::make_shared<StopWatch>();
        detach(runStop(_hooks.stopVpn, watch));
        // The stop may end before detach returns. Its signal would then already have passed, and
        // waiting for it would use up the whole time limit.
        if (!watch->done) {
            co_await qCoro(watch.get(), &StopWatch::finished, _settings.stopVpnTimeout);
        }
        if (!self) {
            co_return;
        }
        // A stop that hangs or fails is only logged; the installer is already running, so the
        // application quits either way.
        if (!watch->done) {
            logVpnError(QStringLiteral("stopVpn перед установкой"),
                        QStringLiteral("не остановился за %1 с")
                            .arg(double(_settings.stopVpnTimeout.count()) / 1000.0));
        } else if (!watch->failure.isEmpty()) {
            logVpnError(QStringLiteral("stopVpn перед установкой"), watch->failure);
        }
    }
    if (_hooks.quit) {
        // The default hook calls QCoreApplication::exit, which only asks the event loop to end;
        // control still returns to run, which clears _busy.
        _hooks.quit(0);
    }
}

#include "update_controller.moc"
