#pragma once
// Asks the update service whether a newer version exists, decides whether to prompt, and on
// request downloads the installer, verifies it, starts it and ends the program. Screens read
// its state through the properties and follow `changed`; every run of it records its outcome
// in that state and never throws.

#include "features/update/app_update_info.h"
#include "features/update/installer_download.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class KvStore;
class QNetworkAccessManager;

enum class UpdatePhase { idle, checking, downloading, installing, needsPermission, failed };

// The platform's way of installing updates: an installer on Windows, the release page
// everywhere else.
enum class UpdateChannel { windows, linux };

QString updatePhaseName(UpdatePhase phase);
QString updateChannelName(UpdateChannel channel);
std::optional<UpdateChannel> updateChannelFromName(const QString& name);

class UpdateController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasInfo READ hasInfo NOTIFY changed FINAL)
    Q_PROPERTY(QString latest READ latest NOTIFY changed FINAL)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY changed FINAL)
    Q_PROPERTY(bool mandatory READ mandatory NOTIFY changed FINAL)
    Q_PROPERTY(QString notes READ notes NOTIFY changed FINAL)
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed FINAL)
    Q_PROPERTY(bool checking READ checking NOTIFY changed FINAL)
    Q_PROPERTY(bool busy READ busy NOTIFY changed FINAL)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY changed FINAL)
    Q_PROPERTY(double progress READ progressValue NOTIFY changed FINAL)
    Q_PROPERTY(QString error READ errorText NOTIFY changed FINAL)
    Q_PROPERTY(bool lastCheckFailed READ lastCheckFailed NOTIFY changed FINAL)
    Q_PROPERTY(QString channel READ channelName CONSTANT FINAL)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT FINAL)

public:
    static constexpr const char* dismissedKey = "update_dismissed";
    static constexpr std::chrono::hours checkInterval{12};

    struct Settings {
        UpdateChannel channel;
        QString currentVersion;
        // The service's API base URL and the public install page.
        QString apiBase;
        QString installPage;
        // Where installers are downloaded to.
        QString updatesFolder;
        // The settings store; nothing: the process-wide one, when it is open.
        KvStore* store = nullptr;
        std::chrono::milliseconds checkTimeout{15000};
        std::chrono::milliseconds stopVpnTimeout{6000};
        InstallerDownload::Limits download;
        // The platform's channel, the build's version, the endpoints of the build settings,
        // the user's temporary "updates" folder.
        Settings();
    };

    // What the controller does to the world; each has a default but the opener and the
    // tunnel stop, which the window supplies.
    struct Hooks {
        std::function<QDateTime()> now;
        // Opens a page in the external browser.
        std::function<bool(const QUrl& url)> openUrl;
        // Starts a program that outlives this one.
        std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
        // Stops the tunnel before the program ends for the installer.
        std::function<QCoro::Task<>()> stopVpn;
        // Ends the program's event loop with an exit code.
        std::function<void(int code)> quit;
        Hooks();
    };

    // Nothing is fetched: the first check is the caller's.
    static QCoro::Task<std::unique_ptr<UpdateController>> create(Settings settings = {},
                                                                 Hooks hooks = {});
    ~UpdateController() override;

    // Asks the service (unless a check or an update run is going on, or, unless forced, the
    // last successful check is less than 12 hours old). A failure is logged and kept in
    // lastCheckFailed; the previous info stays. Emits checkFinished at the end of every call.
    QCoro::Task<> check(bool force = false);
    // Whether the prompt should be shown: a mandatory update always, an available one while
    // the user has not postponed that version.
    Q_INVOKABLE bool shouldPrompt() const;
    // Postpones the announced version (stored; an empty text without info).
    Q_INVOKABLE void dismiss();
    // Downloads, verifies and starts the installer, stops the tunnel and ends the program;
    // without a verifiable installer opens the release page (or the install page).
    QCoro::Task<> update();
    // The same run up to the verified installer, which is neither started nor acted upon:
    // afterwards installerPath holds it (or openedPage the page that was opened instead).
    QCoro::Task<> download();
    // Only for another platform's install path; does nothing here.
    Q_INVOKABLE void resumeAfterPermission();

    // Fire-and-forget forms of the runs, for the screens.
    Q_INVOKABLE void startCheck(bool force);
    Q_INVOKABLE void startUpdate();

    const std::optional<AppUpdateInfo>& info() const { return _info; }
    UpdatePhase phase() const { return _phase; }
    bool busy() const { return _busy; }
    const std::optional<double>& progress() const { return _progress; }
    const std::optional<QString>& error() const { return _error; }
    bool lastCheckFailed() const { return _lastCheckFailed; }
    // The text form of the last check's failure (empty after a successful check).
    const QString& lastCheckError() const { return _lastCheckError; }
    const std::optional<QDateTime>& lastCheck() const { return _lastCheck; }
    UpdateChannel channel() const { return _settings.channel; }
    const QString& currentVersion() const { return _settings.currentVersion; }
    // The verified installer of the last run, and the page the last run opened instead.
    const std::optional<QString>& installerPath() const { return _installerPath; }
    const std::optional<QUrl>& openedPage() const { return _openedPage; }

    bool hasInfo() const { return _info.has_value(); }
    QString latest() const;
    bool updateAvailable() const;
    bool mandatory() const;
    QString notes() const;
    QString phaseName() const { return updatePhaseName(_phase); }
    bool checking() const { return _checking; }
    bool hasProgress() const { return _progress.has_value(); }
    double progressValue() const { return _progress.value_or(0.0); }
    QString errorText() const { return _error.value_or(QString()); }
    QString channelName() const { return updateChannelName(_settings.channel); }

signals:
    void changed();
    void checkFinished();

private:
    UpdateController(Settings settings, Hooks hooks);

    QCoro::Task<AppUpdateInfo> fetchInfo();
    QCoro::Task<> run(bool install);
    QCoro::Task<> install(QString installer);
    void openReleasePage();
    void setPhase(UpdatePhase phase);
    KvStore* store() const;

    Settings _settings;
    Hooks _hooks;
    QNetworkAccessManager* _manager;
    InstallerDownload _download;

    std::optional<AppUpdateInfo> _info;
    UpdatePhase _phase = UpdatePhase::idle;
    bool _checking = false;
    bool _busy = false;
    std::optional<double> _progress;
    std::optional<QString> _error;
    std::optional<QDateTime> _lastCheck;
    bool _lastCheckFailed = false;
    QString _lastCheckError;
    std::optional<QString> _installerPath;
    std::optional<QUrl> _openedPage;
};
