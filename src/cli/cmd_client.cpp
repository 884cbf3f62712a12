// tekoctl as a client of the application state: the same AppState the window uses, driven
// from the command line — imports, the server list, selection, removal, refresh, routing,
// the core configuration, latency and a foreground connection.
#include "command.h"

#include "features/profiles/flag_emoji.h"
#include "l10n/l10n.h"
#include "services/vpn_service.h"
#include "state/app_state.h"
#include "storage/kv_store.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/logger.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <QCoroTask>

#include <csignal>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// ---- running coroutines on the program's event loop ----

QString failureMessage(const std::exception& error) {
    // Failure carries its own message(), so it is used as written; other exceptions go through
    // errorText().
    if (const auto* failure = dynamic_cast<const Failure*>(&error)) {
        return failure->message();
    }
    return errorText(error);
}

// Turns every way the task can end into an exit code: its own result, or 1 after an exception,
// which is printed here and goes no further. The code is written through a pointer to a local of
// runLoop, which stays valid because runLoop does not return before the event loop does.
QCoro::Task<> finish(QCoro::Task<int> task, int* code) {
    try {
        *code = co_await std::move(task);
    } catch (const std::exception& error) {
        Cli::err(QStringLiteral("tekoctl: ") + failureMessage(error) + QLatin1Char('\n'));
        *code = 1;
    } catch (...) {
        Cli::err(QStringLiteral("tekoctl: unknown failure\n"));
        *code = 1;
    }
    // Queued: the task may have finished before the loop even started.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

// Runs the command's task to its end inside the event loop and answers its exit code.
int runLoop(QCoro::Task<int> task) {
    // Stays 1 until the task delivers a result, so a loop that is quit early by something else
    // still reports failure.
    int code = 1;
    // A QCoro task starts running at once, up to its first real suspension, so a command with
    // nothing to wait for may be done before exec() is entered.
    QCoro::Task<> runner = finish(std::move(task), &code);
    QCoreApplication::exec();
    return code;
}

// The store and the language, as the window program sets them up; answers the settings of
// the command's VPN service.
XrayEngineSettings setUp() {
    // The store is opened before the language is loaded; the language command keeps the same
    // order.
    KvStore::init();
    L10n::instance().load();
    // The product finds the core next to the program; tests and custom installs name a folder.
    XrayEngineSettings settings;
    settings.coreDir = qEnvironmentVariable("TEKO_CORE_DIR");
    return settings;
}

// Answers a copy, so a caller can hold the profile across a co_await even if the state's list
// changes meanwhile. An unknown id gives nullopt.
std::optional<Profile> profileById(const AppState& state, const QString& id) {
    for (const Profile& profile : state.profiles()) {
        if (profile.id() == id) {
            return profile;
        }
    }
    return std::nullopt;
}

// Tab-separated lines for scripts, servers first and then subscriptions. A server line is mark,
// id, name, protocol and subscription id, with "-" for a standalone server. A subscription line is
// "sub", id, title, number of servers and last error, with "-" when there is none. refreshCommand
// filters this text by the "sub" prefix, so the prefix and the marks must stay distinct.
QString listText(const AppState& state) {
    QString text;
    for (const Profile& profile : state.profiles()) {
        QString mark;
        // Nothing may be selected, so the pointer-like result is tested before its id is read. The
        // mark stays empty for servers that are not selected.
        if (state.selectedProfile() && state.selectedProfile()->id() == profile.id()) {
            mark = state.autoSelect() ? QStringLiteral("A") : QStringLiteral("*");
        }
        text += mark + QLatin1Char('\t') + profile.id() + QLatin1Char('\t') +
                displayNameFor(profile) + QLatin1Char('\t') + protocolLabel(profile.protocol()) +
                QLatin1Char('\t') +
                (profile.isStandalone() ? QStringLiteral("-") : *profile.subscriptionId()) +
                QLatin1Char('\n');
    }
    for (const Subscription& subscription : state.subscriptions()) {
        text += QStringLiteral("sub\t") + subscription.id() + QLatin1Char('\t') +
                subscription.displayTitle() + QLatin1Char('\t') +
                QString::number(state.profilesOf(subscription.id()).size()) + QLatin1Char('\t') +
                subscription.lastError().value_or(QStringLiteral("-")) + QLatin1Char('\n');
    }
    return text;
}

// One line per server in list order, also for servers without a measurement: those end right after
// the tab, so the number of lines matches the server list.
QString latencyText(const AppState& state) {
    QString text;
    // Held in a local so that constFind() and cend() below refer to the same map; iterators of two
    // separate copies must not be compared.
    const QMap<QString, int> latencies = state.latencyMs();
    for (const Profile& profile : state.profiles()) {
        const auto it = latencies.constFind(profile.id());
        text += profile.id() + QLatin1Char('\t') +
                (it == latencies.cend() ? QString() : QString::number(*it)) + QLatin1Char('\n');
    }
    return text;
}

// Matches exactly, so "On" or "1" gives nullopt. That keeps a bad value apart from a plain "off",
// which is a filled optional holding false.
std::optional<bool> onOff(const QString& value) {
    if (value == QLatin1String("on")) {
        return true;
    }
    if (value == QLatin1String("off")) {
        return false;
    }
    return std::nullopt;
}

// ---- the commands ----
// Only `connect` binds the state to the VPN service: binding creates the engine, and a new
// engine ends any core it finds from an earlier run — which would be the tunnel another
// tekoctl is running right now.

QCoro::Task<int> importTask(AppState* state, QString text) {
    // The text is taken by value because the coroutine may outlive the expression that started it;
    // a reference parameter could dangle after the first suspension.
    const ImportResult result = co_await state->importKey(std::move(text));
    // The message goes to standard output for success and failure alike; only the exit code tells
    // them apart.
    Cli::out(result.message + QLatin1Char('\n'));
    co_return result.ok ? 0 : 1;
}

int importCommand(const QStringList& args) {
    if (args.size() != 1) {
        throw Cli::UsageError{};
    }
    // The service is declared before the state built on it, so it is destroyed after it. The other
    // commands keep the same order.
    VpnService vpn(setUp());
    AppState state(vpn);
    // Handing out the address of a local is fine here, since runLoop blocks until the task has
    // finished.
    return runLoop(importTask(&state, args.first()));
}

int listCommand(const QStringList& args) {
    if (!args.isEmpty()) {
        throw Cli::UsageError{};
    }
    VpnService vpn(setUp());
    // Listing only reads what the state already holds, so no event loop is run.
    const AppState state(vpn);
    Cli::out(listText(state));
    return 0;
}

QCoro::Task<int> selectTask(AppState* state, QString id) {
    // Looked up inside the task and kept in its frame, so the profile passed on below lives for
    // the whole switch.
    const std::optional<Profile> profile = profileById(*state, id);
    if (!profile) {
        Cli::err(QStringLiteral("tekoctl: no server \"%1\"\n").arg(id));
        co_return 1;
    }
    co_await state->switchToProfile(*profile);
    co_return 0;
}

int selectCommand(const QStringList& args) {
    if (args.size() != 1) {
        throw Cli::UsageError{};
    }
    VpnService vpn(setUp());
    AppState state(vpn);
    return runLoop(selectTask(&state, args.first()));
}

QCoro::Task<int> autoTask(AppState* state, QString subscriptionId) {
    // The id is checked by its servers, not by the subscription record: a subscription that exists
    // but has no servers is refused too, as there would be nothing to choose from.
    if (state->profilesOf(subscriptionId).isEmpty()) {
        Cli::err(
            QStringLiteral("tekoctl: no servers of subscription \"%1\"\n").arg(subscriptionId));
        co_return 1;
    }
    co_await state->selectAuto(std::move(subscriptionId));
    co_return 0;
}

int autoCommand(const QStringList& args) {
    if (args.size() != 1) {
        throw Cli::UsageError{};
    }
    VpnService vpn(setUp());
    AppState state(vpn);
    return runLoop(autoTask(&state, args.first()));
}

int removeCommand(const QStringList& args) {
    if (args.size() != 1) {
        throw Cli::UsageError{};
    }
    VpnService vpn(setUp());
    AppState state(vpn);
    // Checked first so that a mistyped id is reported with exit code 1 instead of passing
    // silently.
    if (!profileById(state, args.first())) {
        Cli::err(QStringLiteral("tekoctl: no server \"%1\"\n").arg(args.first()));
        return 1;
    }
    // A plain call with nothing to await, so this command needs no event loop.
    state.removeProfile(args.first());
    return 0;
}

QCoro::Task<int> removeSubscriptionTask(AppState* state, QString id) {
    co_await state->removeSubscription(std::move(id));
    co_return 0;
}

int removeSubscriptionCommand(const QStringList& args) {
    if (args.size() != 1) {
        throw Cli::UsageError{};
    }
    VpnService vpn(setUp());
    AppState state(vpn);
    bool known = false;
    // Checked against the subscription records and not against the servers as `auto` does, so a
    // subscription without servers can still be removed.
    for (const Subscription& subscription : state.subscriptions()) {
        known = known || subscription.id() == args.first();
    }
    if (!known) {
        Cli::err(QStringLiteral("tekoctl: no subscription \"%1\"\n").arg(args.first()));
        return 1;
    }
    return runLoop(removeSubscriptionTask(&state, args.first()));
}

// With an id that one subscription is refreshed; without one, only those the state considers due.
QCoro::Task<int> refreshTask(AppState* state, std::optional<QString> id) {
    if (id) {
        co_await state->refreshSubscription(*id);
    } else {
        co_await state->refreshDueSubscriptions();
    }
    co_return 0;
}

int refreshCommand(const QStringList& args) {
    if (args.size() > 1) {
        throw Cli::UsageError{};
    }
    VpnService vpn(setUp());
    AppState state(vpn);
    std::optional<QString> id;
    if (!args.isEmpty()) {
        id = args.first();
        bool known = false;
        for (const Subscription& subscription : state.subscriptions()) {
            known = known || subscription.id() == *id;
        }
        if (!known) {
            Cli::err(QStringLiteral("tekoctl: no subscription \"%1\"\n").arg(*id));
            return 1;
        }
    }
    // This is 1 only when the refresh throws. An error the state records on a subscription instead
    // shows up in the last column of the lines printed below, with exit code 0.
    const int code = runLoop(refreshTask(&state, id));
    // The subscription lines of `list`, with their last errors.
    const QStringList lines = listText(state).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // Server lines begin with a tab, "*" or "A", so this prefix picks out the subscription
        // lines alone.
        if (line.startsWith(QLatin1String("sub\t"))) {
            Cli::out(line + QLatin1Char('\n'));
        }
    }
    return code;
}

QCoro::Task<int> routingTask(AppState* state, RoutingSettings settings) {
    co_await state->setRouting(std::move(settings));
    // Read back from the state after the change, so the output shows the settings now held rather
    // than the ones asked for.
    Cli::out(dumpCompact(state->routing().toJson()) + QLatin1Char('\n'));
    co_return 0;
}

// All options are read before the store is opened, so a bad argument leaves the settings
// untouched. An option given twice takes its last value.
int routingCommand(const QStringList& args) {
    std::optional<RoutingMode> mode;
    std::optional<bool> bypassLan;
    std::optional<bool> blockAds;
    std::optional<bool> blockQuic;
    for (qsizetype i = 0; i < args.size(); i += 2) {
        // Options come in pairs. With "--mode ruDirect --block-ads" the size is 3; at i = 2 the
        // value would be at index 3, so the missing value is reported instead of read out of
        // range.
        if (i + 1 >= args.size()) {
            throw Cli::UsageError{QStringLiteral("%1 needs a value").arg(args[i])};
        }
        const QString& option = args[i];
        const QString& value = args[i + 1];
        if (option == QLatin1String("--mode")) {
            mode = routingModeFromName(value);
            if (!mode) {
                throw Cli::UsageError{QStringLiteral("unknown mode \"%1\"").arg(value)};
            }
            continue;
        }
        // Picks the variable the on/off value goes to, so the three switches share one check; a
        // null pointer means the option is unknown.
        std::optional<bool>* target = option == QLatin1String("--bypass-lan")   ? &bypassLan
                                      : option == QLatin1String("--block-ads")  ? &blockAds
                                      : option == QLatin1String("--block-quic") ? &blockQuic
                                                                                : nullptr;
        if (!target) {
            throw Cli::UsageError{QStringLiteral("unknown option \"%1\"").arg(option)};
        }
        *target = onOff(value);
        if (!*target) {
            throw Cli::UsageError{QStringLiteral("%1 takes on or off").arg(option)};
        }
    }
    VpnService vpn(setUp());
    AppState state(vpn);
    // Options that were not given are passed as nullopt, which copyWith can tell apart from an
    // explicit "off".
    return runLoop(
        routingTask(&state, state.routing().copyWith(mode, bypassLan, blockAds, blockQuic)));
}

QCoro::Task<int> configTask(AppState* state) {
    // No session means there is no server to build a configuration for. Otherwise it stays in this
    // frame while the configuration is built from it.
    const std::optional<VpnSession> session = state->buildSession();
    if (!session) {
        Cli::err(QStringLiteral("Нет выбранного сервера\n"));
        co_return 1;
    }
    const QString config = co_await buildSessionConfigJson(*session);
    Cli::out(config + QLatin1Char('\n'));
    co_return 0;
}

int configCommand(const QStringList& args) {
    if (!args.isEmpty()) {
        throw Cli::UsageError{};
    }
    VpnService vpn(setUp());
    AppState state(vpn);
    return runLoop(configTask(&state));
}

QCoro::Task<int> pingTask(AppState* state) {
    // A named list in the coroutine frame stays alive until the probe is over. The results are
    // then read from the state by latencyText.
    const QList<Profile> all = state->profiles();
    co_await state->probeLatencies(all);
    Cli::out(latencyText(*state));
    co_return 0;
}

int pingCommand(const QStringList& args) {
    if (!args.isEmpty()) {
        throw Cli::UsageError{};
    }
    VpnService vpn(setUp());
    AppState state(vpn);
    return runLoop(pingTask(&state));
}

// ---- connect: the foreground tunnel ----

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};

// The byte written here wakes the socket notifier made by ForegroundConnection, which calls
// stop(0) on the event loop, where Qt calls are allowed.
void onSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: the event loop picks the byte up.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}
#endif

// Keeps the tunnel in the foreground and prints what the state and the service report. It ends in
// one of two ways: stop() disconnects and then quits, or coreEnded() waits until the disconnected
// status has been printed and then quits with 1. Whichever comes first sets _stopping, and the
// other then does nothing. A failed connect also sets it and quits.
class ForegroundConnection : public QObject {
public:
    ForegroundConnection(AppState& state, VpnService& vpn) : _state(state) {
        // changed is emitted for more than status changes, so printStatus filters out repeats.
        // With `this` as the context object, these connections end when this object is destroyed.
        QObject::connect(&state, &AppState::changed, this, [this] { printStatus(); });
        QObject::connect(&state, &AppState::notice, this, [](const QString& text) {
            Cli::out(QStringLiteral("notice: ") + text + QLatin1Char('\n'));
        });
        QObject::connect(&vpn, &VpnService::errorStream, this, [this](const QString& text) {
            Cli::out(QStringLiteral("error: ") + text + QLatin1Char('\n'));
            coreEnded();
        });
        QObject::connect(&vpn, &VpnService::trafficStream, this, [](const VpnTraffic& traffic) {
            Cli::out(QStringLiteral("traffic: down %1 B/s up %2 B/s\n")
                         .arg(traffic.down())
                         .arg(traffic.up()));
        });
#ifdef Q_OS_UNIX
        // The notifier is in place before the handlers are installed, so a handler never writes to
        // an unset descriptor. If the pair cannot be made, the signals keep their default action
        // and simply end the process.
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
            _signals = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
            QObject::connect(_signals, &QSocketNotifier::activated, this, [this] {
                char byte = 0;
                // Takes one byte per activation. A second Ctrl+C activates the notifier again, but
                // stop() ignores it.
                [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
                stop(0);
            });
            std::signal(SIGINT, onSignal);
            std::signal(SIGTERM, onSignal);
        }
        // Lines on standard input act on the running tunnel (scripts and tests use them).
        _input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        QObject::connect(_input, &QSocketNotifier::activated, this, [this] { readInput(); });
#endif
    }

    ~ForegroundConnection() override {
#ifdef Q_OS_UNIX
        // Back to the default actions, as nobody reads the socket pair once this object is gone.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
#endif
    }

    int exitCode() const {
        return _exitCode;
    }

    void start() {
        runTask(connectTask(this));
    }

private:
    void printStatus() {
        // _printed is empty at first, so the first change is always printed, whatever the status
        // is.
        if (_printed && *_printed == _state.status()) {
            return;
        }
        // Stored before quitIfCoreEnded() runs, because that decides by the last printed status.
        _printed = _state.status();
        Cli::out(QStringLiteral("status: ") + connectionStatusName(_state.status()) +
                 QLatin1Char('\n'));
        quitIfCoreEnded();
    }

    // The core ended by itself while the tunnel was up. Nothing brings the tunnel back, so
    // the foreground connection ends too, as a failure, once it has said so.
    void coreEnded() {
        // An error that arrives during a deliberate stop must not replace the exit code chosen
        // there.
        if (_stopping) {
            return;
        }
        _stopping = true;
        _coreEnded = true;
        _exitCode = 1;
        // The error and the status change may come in either order. If "disconnected" has been
        // printed already, this call quits; otherwise printStatus() does so once it prints it.
        quitIfCoreEnded();
    }

    void quitIfCoreEnded() {
        // An empty _printed compares unequal to any status, so nothing quits before a status has
        // been shown. The flag is cleared so that quitting is queued once.
        if (_coreEnded && _printed == ConnectionStatus::disconnected) {
            _coreEnded = false;
            quitSoon();
        }
    }

    // Reached from a signal and from the "disconnect" input line. Only the first call acts; the
    // loop is left by disconnectTask, not here.
    void stop(int code) {
        if (_stopping) {
            return;
        }
        _stopping = true;
        _exitCode = code;
        runTask(disconnectTask(this));
    }

#ifdef Q_OS_UNIX
    void readInput() {
        char buffer[4096];
        // One read per activation, so it does not block; anything beyond 4096 bytes triggers the
        // notifier again.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // End of input: the tunnel keeps running until a signal.
            _input->setEnabled(false);
            return;
        }
        _pending += QByteArray(buffer, qsizetype(got));
        qsizetype end;
        // A read may hold part of a line or several. After "pi" nothing runs and the bytes wait in
        // _pending; "ng\nauto x\n" then yields "ping" and "auto x". A last line without a line end
        // is not run.
        while ((end = _pending.indexOf('\n')) >= 0) {
            // Decoded per whole line, so a UTF-8 character split between two reads stays intact.
            // trimmed() also drops a carriage return.
            const QString line = QString::fromUtf8(_pending.left(end)).trimmed();
            _pending.remove(0, end + 1);
            // Not awaited: the next line may start while an earlier command is still suspended.
            runTask(commandTask(this, line));
        }
    }
#endif

    static QCoro::Task<> connectTask(ForegroundConnection* self) {
        // The object may be destroyed while the coroutine is suspended, so the guard is tested
        // before any member is touched afterwards.
        QPointer<ForegroundConnection> guard(self);
        try {
            co_await self->_state.connect();
        } catch (const std::exception& error) {
            if (guard) {
                Cli::err(failureMessage(error) + QLatin1Char('\n'));
                guard->_exitCode = 1;
                // Nothing is left to disconnect, so a later signal must not start disconnectTask.
                guard->_stopping = true;
                quitSoon();
            }
        }
    }

    // Quits whether or not the disconnect succeeds, so the program cannot hang on a failure; a
    // failure only turns the exit code into 1.
    static QCoro::Task<> disconnectTask(ForegroundConnection* self) {
        QPointer<ForegroundConnection> guard(self);
        try {
            co_await self->_state.disconnect();
        } catch (const std::exception& error) {
            Cli::err(QStringLiteral("tekoctl: ") + failureMessage(error) + QLatin1Char('\n'));
            if (guard) {
                guard->_exitCode = 1;
            }
        }
        quitSoon();
    }

    static QCoro::Task<> commandTask(ForegroundConnection* self, QString line) {
        // Taken before the first suspension, so code after a co_await reaches the state without
        // going through self.
        AppState& state = self->_state;
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        // Everything after the first space, trimmed: "select  abc" gives the verb "select" and the
        // argument "abc".
        const QString argument = line.section(QLatin1Char(' '), 1).trimmed();
        if (verb == QLatin1String("select")) {
            if (const std::optional<Profile> profile = profileById(state, argument)) {
                co_await state.switchToProfile(*profile);
            } else {
                Cli::err(QStringLiteral("tekoctl: no server \"%1\"\n").arg(argument));
            }
        } else if (verb == QLatin1String("auto")) {
            co_await state.selectAuto(argument);
        } else if (verb == QLatin1String("ping")) {
            const QList<Profile> all = state.profiles();
            co_await state.probeLatencies(all);
            Cli::out(latencyText(state));
        } else if (verb == QLatin1String("disconnect")) {
            // Same path as a signal, so the exit code is 0 unless disconnecting fails.
            self->stop(0);
        } else if (!verb.isEmpty()) {
            Cli::err(QStringLiteral("tekoctl: unknown input \"%1\"\n").arg(line));
        }
    }

    // Queued: a start may fail before the event loop is running.
    static void quitSoon() {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    }

    // Fire-and-forget with the failure logged, never lost.
    static void runTask(QCoro::Task<> task) {
        detachLogged(std::move(task));
    }

    // The task is a by-value parameter, so it lives in this coroutine's frame until it has
    // finished or thrown.
    static QCoro::Task<> logged(QCoro::Task<> task) {
        try {
            co_await std::move(task);
        } catch (const std::exception& error) {
            logVpnError(QStringLiteral("tekoctl"), error);
        }
    }
    static void detachLogged(QCoro::Task<> task) {
        // The returned task is dropped on purpose: QCoro lets a started coroutine run on without
        // its handle.
        logged(std::move(task));
    }

    AppState& _state;
    QSocketNotifier* _signals = nullptr;
    QSocketNotifier* _input = nullptr;
    // Bytes of an input line whose end has not arrived yet.
    QByteArray _pending;
    std::optional<ConnectionStatus> _printed;
    bool _stopping = false;
    bool _coreEnded = false;
    int _exitCode = 0;
};

int connectCommand(const QStringList& args) {
    if (!args.isEmpty()) {
        throw Cli::UsageError{};
    }
    VpnService vpn(setUp());
    AppState state(vpn);
    state.bindVpnStatus();
    // Declared last and so destroyed first, while the state and the service it listens to still
    // exist.
    ForegroundConnection connection(state, vpn);
    connection.start();
    // runLoop does not fit here: it would quit as soon as its task ended, while the tunnel must
    // outlive the connect call. The loop runs until quitSoon().
    QCoreApplication::exec();
    return connection.exitCode();
}

// These constants register their commands during static initialisation, before main looks a name
// up. The second field is the argument text of the usage line.
const Cli::Registration importReg({QStringLiteral("import"), QStringLiteral("TEXT"),
                                   importCommand});
const Cli::Registration listReg({QStringLiteral("list"), QString(), listCommand});
const Cli::Registration selectReg({QStringLiteral("select"), QStringLiteral("ID"), selectCommand});
const Cli::Registration autoReg({QStringLiteral("auto"), QStringLiteral("SUBSCRIPTION_ID"),
                                 autoCommand});
const Cli::Registration removeReg({QStringLiteral("remove"), QStringLiteral("ID"), removeCommand});
const Cli::Registration removeSubReg({QStringLiteral("remove-subscription"), QStringLiteral("ID"),
                                      removeSubscriptionCommand});
const Cli::Registration refreshReg({QStringLiteral("refresh"), QStringLiteral("[SUBSCRIPTION_ID]"),
                                    refreshCommand});
const Cli::Registration
    routingReg({QStringLiteral("routing"),
                QStringLiteral("[--mode subscription|ruDirect] [--bypass-lan on|off] "
                               "[--block-ads on|off] [--block-quic on|off]"),
                routingCommand});
const Cli::Registration configReg({QStringLiteral("config"), QString(), configCommand});
const Cli::Registration pingReg({QStringLiteral("ping"), QString(), pingCommand});
const Cli::Registration connectReg({QStringLiteral("connect"), QString(), connectCommand});

} // namespace
