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

// True when the process with this id is running the core executable. Never raises: a
// process that cannot be inspected is not the core.
QCoro::Task<bool> isCoreProcess(qint64 pid);
// Ends the process at once and waits for the system to confirm; raises on failure.
QCoro::Task<> killProcess(qint64 pid);

} // namespace CorePlatform
