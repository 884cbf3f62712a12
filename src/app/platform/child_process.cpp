#include "platform/child_process.h"

#include <QCoroProcess>
#include <QCoroSignal>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include "platform/kill_on_close_job_win.h"
#endif

namespace {
constexpr std::chrono::milliseconds startLimit{10000};
constexpr std::chrono::milliseconds reapLimit{2000};

// Reports the end of a start attempt, successful or not. (QCoro's waitForStarted only
// listens for success, so a program that cannot be run would cost the whole limit.)
class StartWatch : public QObject {
    Q_OBJECT
public:
    explicit StartWatch(QProcess* process) {
        connect(process, &QProcess::stateChanged, this, [this](QProcess::ProcessState state) {
            if (state != QProcess::Starting) {
                emit settled();
            }
        });
    }
signals:
    void settled();
};

QCoro::Task<bool> waitStarted(QProcess& process) {
    if (process.state() == QProcess::Starting) {
        StartWatch watch(&process);
        co_await qCoro(&watch, &StartWatch::settled, startLimit);
    }
    co_return process.state() == QProcess::Running;
}
} // namespace

ChildProcess::ChildProcess(QObject* parent) : QObject(parent) {
    connect(&_process, &QProcess::readyReadStandardOutput, this,
            [this] { readChannel(QProcess::StandardOutput, _pendingOut, false); });
    connect(&_process, &QProcess::readyReadStandardError, this,
            [this] { readChannel(QProcess::StandardError, _pendingErr, false); });
    connect(&_process, &QProcess::finished, this, &ChildProcess::onFinished);
    endWithTheProgram();
}

void ChildProcess::endWithTheProgram() {
#if defined(Q_OS_LINUX)
    // The kernel kills the child when this process goes, even by SIGKILL or a crash, where
    // no destructor runs. Set in the child between fork and exec; when the parent died in
    // between, the child already has another parent and ends at once instead.
    const pid_t parent = ::getpid();
    _process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
    });
#endif
}

ChildProcess::~ChildProcess() {
    // Nobody listens any more; end the process rather than leave it running unowned.
    _process.disconnect(this);
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(int(reapLimit.count()));
    }
}

QCoro::Task<std::optional<QString>> ChildProcess::start(QString program, QStringList arguments,
                                                        QString workDir,
                                                        QProcessEnvironment environment) {
    _process.setProgram(program);
    _process.setArguments(arguments);
    _process.setWorkingDirectory(workDir);
    _process.setProcessEnvironment(environment);
    _process.start(QIODevice::ReadOnly);
    const bool started = co_await waitStarted(_process);
    if (!started) {
        const QString reason = _process.errorString();
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
        }
        co_return reason;
    }
    _pid = _process.processId();
#if defined(Q_OS_WIN)
    // The job ends the child with the program. A child the system refuses to adopt (a
    // program started inside a job that forbids it) still runs; it is ended by kill() and
    // by this object's destructor, only not after a crash.
    KillOnCloseJob::adopt(static_cast<unsigned long>(_pid));
#endif
    co_return std::nullopt;
}

void ChildProcess::kill() {
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
    }
}

QCoro::Task<std::optional<int>> ChildProcess::waitForExit(std::chrono::milliseconds limit) {
    if (_exitCode || limit.count() <= 0) {
        co_return _exitCode;
    }
    ++_waiters;
    const std::optional<int> code = co_await qCoro(this, &ChildProcess::exited, limit);
    --_waiters;
    co_return code ? code : _exitCode;
}

void ChildProcess::readChannel(QProcess::ProcessChannel channel, QByteArray& pending, bool flush) {
    _process.setReadChannel(channel);
    pending += _process.readAll();
    qsizetype start = 0;
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', start)) {
        QByteArray bytes = pending.mid(start, end - start);
        if (bytes.endsWith('\r')) {
            bytes.chop(1);
        }
        start = end + 1;
        emit line(QString::fromUtf8(bytes));
    }
    pending.remove(0, start);
    if (flush && !pending.isEmpty()) {
        // A last line without its line break still counts.
        const QString last = QString::fromUtf8(pending);
        pending.clear();
        emit line(last);
    }
}

void ChildProcess::onFinished(int code, QProcess::ExitStatus status) {
    // QProcess has collected everything the pipes held by now; deliver it before the exit.
    readChannel(QProcess::StandardOutput, _pendingOut, true);
    readChannel(QProcess::StandardError, _pendingErr, true);
    _exitCode = status == QProcess::NormalExit ? code : -1;
    emit exited(*_exitCode);
}

QCoro::Task<CommandResult> runCommand(QString program, QStringList arguments, QString workDir,
                                      std::chrono::milliseconds limit) {
    CommandResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workDir.isEmpty()) {
        process.setWorkingDirectory(workDir);
    }
    process.start(QIODevice::ReadOnly);
    if (!co_await waitStarted(process)) {
        result.error = process.errorString();
        co_return result;
    }
    result.started = true;
    if (!co_await qCoro(process).waitForFinished(limit)) {
        result.timedOut = true;
        process.kill();
        co_await qCoro(process).waitForFinished(reapLimit);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    co_return result;
}

#include "child_process.moc"
