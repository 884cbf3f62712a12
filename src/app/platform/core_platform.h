#pragma once
// What running the core depends on the operating system for: the names of its files, the
// TUN interface it creates, and recognising and ending a core left behind by an earlier run.

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace CorePlatform {

// The core's executable ("xray.exe" on Windows, "xray" elsewhere).
QString coreExecutableName();
// The driver library that must lie next to the executable ("wintun.dll" on Windows; none
// elsewhere, where the kernel provides TUN devices).
std::optional<QString> coreLibraryName();

// The TUN inbound's settings on this platform.
struct TunSettings {
    QString name;
    int mtu = 1500;
    QStringList gateway;
    QStringList dns;
    QStringList autoSystemRoutingTable;
    QStringList autoSystemWfpBlockLeak;
};
TunSettings tunSettings();

// Where the core is looked for: the program's own folder, then (where that is safe) the work
// folder under the user's application data.
enum class CoreSearch {
    // An elevated program must not run what any process of the user can replace: the core
    // comes only from the installation, which only administrators can write (Windows).
    programFolderOnly,
    // The work folder lies in the running user's own home (Linux).
    programFolderThenWorkFolder,
};
CoreSearch coreSearch();

// True when the process itself holds a TCP socket listening on this port of the loopback
// address (so an answer there comes from it, not from another program on the port). Never
// raises: a process that cannot be inspected does not listen.
bool listensOn(qint64 pid, quint16 port);

// True when the process with this id is running the core executable. Never raises: a
// process that cannot be inspected is not the core.
QCoro::Task<bool> isCoreProcess(qint64 pid);
// Ends the process at once and waits for the system to confirm; raises on failure.
QCoro::Task<> killProcess(qint64 pid);

} // namespace CorePlatform
