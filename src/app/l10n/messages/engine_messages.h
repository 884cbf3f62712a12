#pragma once
// Messages of the interface: the tunnel engine's start failures (running the core).

#include <QString>

class MessageSource;

class EngineMessages {
public:
    virtual ~EngineMessages() = default;

    // The core executable is missing from the core folder.
    QString engineCoreNotFound(const QString& executable) const;
    // The driver library is missing next to the core executable.
    QString engineLibraryNotFound(const QString& library, const QString& executable) const;
    // The system refused to start the core: "Couldn't start <file>: <reason>".
    QString coreStartFailed(const QString& file, const QString& reason) const;
    // The tunnel did not come up within the given number of seconds.
    QString engineTunnelTimeout(qint64 seconds) const;
    QString engineExitedOnStartup() const;
    // The core ended by itself with this exit code.
    QString xrayExitCode(int code) const;
    // Appended (after a blank) to start failures: the core needs administrator rights.
    QString engineAdminHint() const;

protected:
    virtual const MessageSource& messages() const = 0;
};
