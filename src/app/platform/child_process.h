#pragma once
// One owned child process: start with arguments, folder and environment, its output as
// UTF-8 lines, its exit code, kill, and a bounded wait for the end. The process is killed
// when its owner goes, and by the system when this program ends in any way (a parent-death
// signal on Linux, a kill-on-close job on Windows). Plus a run-to-completion helper for short
// commands.

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class ChildProcess : public QObject {
    Q_OBJECT
public:
    explicit ChildProcess(QObject* parent = nullptr);
    ~ChildProcess() override;

    // Starts the program; answers the system's reason when it could not be started.
    QCoro::Task<std::optional<QString>> start(QString program, QStringList arguments,
                                              QString workDir, QProcessEnvironment environment);
    qint64 pid() const { return _pid; }
    bool hasExited() const { return _exitCode.has_value(); }
    // The exit code once the process has ended; −1 for a process that was killed or crashed.
    std::optional<int> exitCode() const { return _exitCode; }
    void kill();
    // The exit code, or nothing when the process has not ended within the limit (a limit of
    // zero or less does not wait at all).
    QCoro::Task<std::optional<int>> waitForExit(std::chrono::milliseconds limit);
    // Someone is inside waitForExit; the object must outlive that wait.
    bool isWaitedOn() const { return _waiters > 0; }

signals:
    // A line of standard output or standard error, without its line break.
    void line(const QString& text);
    // Emitted once, after every line of output has been delivered.
    void exited(int code);

private:
    void endWithTheProgram();
    void readChannel(QProcess::ProcessChannel channel, QByteArray& pending, bool flush);
    void onFinished(int code, QProcess::ExitStatus status);

    QProcess _process;
    QByteArray _pendingOut;
    QByteArray _pendingErr;
    qint64 _pid = 0;
    std::optional<int> _exitCode;
    int _waiters = 0;
};

struct CommandResult {
    bool started = false;  // false: the program could not be started (see error)
    bool timedOut = false; // the limit passed; the program was killed
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString error;
};

// Runs a program to its end in workDir (empty: the current folder), killing it when it takes
// longer than the limit.
QCoro::Task<CommandResult> runCommand(QString program, QStringList arguments, QString workDir,
                                      std::chrono::milliseconds limit);
