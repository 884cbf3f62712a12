/*
 * Answers the platform's questions about the core on Windows: its file names, the tunnel's
 * settings, and whether a process is the core or listens on a port. Port checks go through
 * TcpListeners, while identifying and ending a process run tasklist and taskkill, awaited under
 * one time limit. A tool that cannot be started surfaces as a Failure.
 */
#include "platform/core_platform.h"

#include "platform/child_process.h"
#include "platform/tcp_listeners_win.h"
#include "utils/errors.h"

namespace CorePlatform {

namespace {
// tasklist and taskkill normally answer within a second; the limit only keeps a wedged
// system tool from holding up the start for ever.
constexpr std::chrono::milliseconds toolLimit{10000};
} // namespace

QString coreExecutableName() {
    return QStringLiteral("xray.exe");
}

std::optional<QString> coreLibraryName() {
    return QStringLiteral("wintun.dll");
}

TunSettings tunSettings() {
    return TunSettings{
        QStringLiteral("TekoVPN"),         1500,
        {QStringLiteral("172.19.0.1/30")}, {QStringLiteral("1.1.1.1")},
        {QStringLiteral("0.0.0.0/0")},     {QStringLiteral("dns"), QStringLiteral("misconfigtun")},
    };
}

CoreSearch coreSearch() {
    return CoreSearch::programFolderOnly;
}

bool listensOn(qint64 pid, quint16 port) {
    // The sign is tested before the cast, since -1 would turn into a huge unsigned id.
    return pid > 0 && TcpListeners::processListensOn(static_cast<unsigned long>(pid), port);
}

QCoro::Task<bool> isCoreProcess(qint64 pid) {
    if (pid <= 0) {
        co_return false;
    }
    // Built outside the co_await expression: GCC 12 miscompiles brace lists inside it.
    const QStringList arguments{QStringLiteral("/FI"), QStringLiteral("PID eq %1").arg(pid),
                                QStringLiteral("/FO"), QStringLiteral("CSV"),
                                QStringLiteral("/NH")};
    const CommandResult result =
        co_await runCommand(QStringLiteral("tasklist"), arguments, QString(), toolLimit);
    if (!result.started) {
        throw Failure(QStringLiteral("tasklist: ") + result.error);
    }
    // CSV output puts each field in quotes, so searching with the quotes matches "xray.exe" but
    // not "myxray.exe". Only the output is lowered, so coreExecutableName() has to stay in lower
    // case.
    const QString quotedImage = QLatin1Char('"') + coreExecutableName() + QLatin1Char('"');
    co_return QString::fromLocal8Bit(result.out).toLower().contains(quotedImage);
}

QCoro::Task<> killProcess(qint64 pid) {
    // isCoreProcess() merely answers false for such an id; here it is an error.
    if (pid <= 0) {
        throw Failure(QStringLiteral("taskkill: неверный pid %1").arg(pid));
    }
    const QStringList arguments{QStringLiteral("/F"), QStringLiteral("/PID"), QString::number(pid)};
    const CommandResult result =
        co_await runCommand(QStringLiteral("taskkill"), arguments, QString(), toolLimit);
    if (!result.started) {
        throw Failure(QStringLiteral("taskkill: ") + result.error);
    }
}

} // namespace CorePlatform
