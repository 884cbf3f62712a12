#include "platform/core_platform.h"

#include "utils/errors.h"

#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <unistd.h>

namespace CorePlatform {

QString coreExecutableName() {
    return QStringLiteral("xray");
}

std::optional<QString> coreLibraryName() {
    return std::nullopt;
}

TunSettings tunSettings() {
    // The kernel ignores the inbound's DNS list here and there is no WFP; the interface name
    // fits the 15-character limit of Linux interface names.
    return TunSettings{
        QStringLiteral("TekoVPN"),
        1500,
        {QStringLiteral("172.19.0.1/30")},
        {QStringLiteral("1.1.1.1")},
        {QStringLiteral("0.0.0.0/0")},
        {},
    };
}

namespace {
bool processExists(qint64 pid) {
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}
} // namespace

QCoro::Task<bool> isCoreProcess(qint64 pid) {
    if (pid <= 0 || pid == qint64(::getpid()) || !processExists(pid)) {
        co_return false;
    }
    // The executable's real file, not the changeable process name: a process of another
    // program that calls itself "xray" is left alone.
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted)) {
        target.chop(deleted.size());
    }
    co_return !target.isEmpty() && QFileInfo(target).fileName() == coreExecutableName();
}

QCoro::Task<> killProcess(qint64 pid) {
    if (pid <= 0) {
        // kill() with 0 or a negative id signals whole process groups.
        throw Failure(QStringLiteral("kill: неверный pid %1").arg(pid));
    }
    if (::kill(pid_t(pid), SIGKILL) != 0 && errno != ESRCH) {
        throw Failure(QStringLiteral("kill %1: %2").arg(pid).arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    // The signal is delivered at once; give the kernel a moment to tear the process down so
    // that its ports are free when the caller goes on. A child of someone else stays a zombie
    // until reaped, which holds no ports.
    for (int i = 0; i < 20; ++i) {
        const QByteArray stat = [&] {
            QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const qsizetype close = stat.lastIndexOf(')');
        if (stat.isEmpty() || (close > 0 && stat.mid(close + 2, 1) == "Z")) {
            co_return;
        }
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(std::chrono::milliseconds(25));
        co_await timer;
    }
}

} // namespace CorePlatform
