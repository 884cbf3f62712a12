#pragma once
// The desktop engine: runs the Xray core as a child process with a TUN inbound, decides when
// the tunnel is up, watches the process, polls its traffic counters, switches its balancer,
// and ends a core left running by an earlier run of the program.

#include "platform/core_platform.h"
#include "services/vpn_engine.h"
#include "services/xray/geo_assets.h"
#include "services/xray/xray_engine_setup.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class ChildProcess;
class QTimer;

// Where the engine works and how long it waits. The defaults are the product's; tests use
// their own folders and short limits.
struct XrayEngineSettings {
    // The per-user application-support folder; empty: the platform's.
    QString appSupportDir;
    // The folder holding the core's files; empty: XrayDesktopEngine::binaryDir().
    QString coreDir;
    QString executableName = CorePlatform::coreExecutableName();
    // Where the core is looked for when coreDir is empty.
    CorePlatform::CoreSearch coreSearch = CorePlatform::coreSearch();
    std::optional<QString> libraryName = CorePlatform::coreLibraryName();

    std::chrono::milliseconds readyLimit{15000};
    std::chrono::milliseconds readyPollInterval{250};
    std::chrono::milliseconds stopLimit{5000};
    std::chrono::milliseconds apiLimit{5000};
    std::chrono::milliseconds trafficInterval{1000};
};

class XrayDesktopEngine final : public VpnEngine {
    Q_OBJECT
public:
    // Prepares the folders and checks for a stale core in the background; init waits for it.
    explicit XrayDesktopEngine(XrayEngineSettings settings = {}, QObject* parent = nullptr);
    ~XrayDesktopEngine() override;

    // A configuration text from outside (tekoctl, tests): read, its "log" section given the
    // engine's log file, geo rules stripped while the data files are missing, then written.
    QCoro::Task<> init(QString configJson) override;
    // What a configuration written for this engine holds of it; waits for the folders and
    // seeds the geo data files first, as init does.
    QCoro::Task<XrayEngineSetup> prepareConfig();
    // Writes a configuration built with prepareConfig()'s setup (UTF-8), as it is: a session
    // start does not read its own configuration again.
    QCoro::Task<> initBuilt(QByteArray utf8, XrayEngineSetup setup);
    // stop, initBuilt, start.
    QCoro::Task<> reloadBuilt(QByteArray utf8, XrayEngineSetup setup);
    // What init writes for a text: the text read, its "log" section given the setup's log
    // file, its geo rules stripped when the setup says the data files are missing. Throws
    // Failure for text that is not a JSON object.
    static QByteArray configFromText(const QString& text, const XrayEngineSetup& setup);
    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> selectOutbound(QString tag) override;
    QCoro::Task<> urlTest() override;

    // When the tunnel came up, while it is up.
    std::optional<QDateTime> connectedAt() const { return _connectedAt; }
    bool isRunning() const { return _running; }
    // Folder preparation and the stale-core check have run.
    bool isPrepared() const { return _ready; }
    // The configuration last written ("" until then), in UTF-8 and as text.
    const QByteArray& configUtf8() const { return _configUtf8; }
    QString configJson() const { return QString::fromUtf8(_configUtf8); }

    QString workDir() const { return _workDir; }
    QString assetsDir() const;
    QString configPath() const;
    QString pidFilePath() const;
    QString errorLogPath() const;

    // The core folder: the program's own folder when it holds the core executable, else the
    // work folder where the platform allows it (CorePlatform::coreSearch), else the program's
    // folder all the same (where the start then finds no core).
    static QCoro::Task<QString> binaryDir();
    // The core folder by that rule, for the given folders.
    static QString chooseCoreDir(const QString& programDir, const QString& workDir,
                                 const QString& executableName, CorePlatform::CoreSearch search);

signals:
    // Folder preparation and the stale-core check have run (once, shortly after construction).
    void prepared();

private:
    struct Sample {
        QElapsedTimer time;
        qint64 down = 0;
        qint64 up = 0;
    };
    struct Stats {
        qint64 down = 0;
        qint64 up = 0;
    };

    QCoro::Task<> prepare();
    void prepareDirs();
    QCoro::Task<> waitReady();
    QCoro::Task<> killStale();
    QCoro::Task<QString> coreDir() const;
    QString withHint(const QString& text) const;
    void writeConfig(QByteArray utf8, bool geoRulesLeftOut);

    void protectCoreLog() const;
    void writePidFile(qint64 pid) const;
    bool answersAsOurCore(const ChildProcess* process) const;

    void onOutput(ChildProcess* process, const QString& line);
    void onExit(ChildProcess* process, int code);
    void reapChildren();
    void removePidFile() const;

    static QCoro::Task<std::optional<Stats>> fetchStats();
    void startTraffic();
    void stopTraffic();
    QCoro::Task<> pollTraffic(quint64 generation);

    void emitStatus(VpnConnectionStatus status);
    void emitError(const QString& message);
    void emitDelays(const VpnDelays& delays);

    XrayEngineSettings _settings;
    bool _ready = false;
    bool _dirsPrepared = false;
    QString _workDir;
    std::optional<GeoAssets> _geo;
    QString _configPath;
    QByteArray _configUtf8;

    // Every core process this engine started that may still be running or still be waited
    // on; `_process` is the current one.
    std::vector<std::unique_ptr<ChildProcess>> _children;
    QPointer<ChildProcess> _process;
    bool _stopping = false;
    bool _running = false;
    std::optional<QString> _lastError;
    std::optional<QDateTime> _connectedAt;

    QPointer<QTimer> _trafficTimer;
    quint64 _trafficGeneration = 0;
    std::optional<Sample> _lastSample;
};
