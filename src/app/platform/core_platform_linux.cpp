#include "platform/core_platform.h"

#include "utils/errors.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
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
        QStringLiteral("TekoVPN"),         1500,
        {QStringLiteral("172.19.0.1/30")}, {QStringLiteral("1.1.1.1")},
        {QStringLiteral("0.0.0.0/0")},     {},
    };
}

CoreSearch coreSearch() {
    return CoreSearch::programFolderThenWorkFolder;
}

namespace {
bool processExists(qint64 pid) {
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The inodes of the TCP sockets listening on the port, from the kernel's socket tables
// (IPv4 and IPv6; a wildcard listener takes loopback connections too).
QSet<QByteArray> listenerInodes(quint16 port) {
    QSet<QByteArray> inodes;
    const QByteArray portHex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        file.readLine(); // the column titles
        while (!file.atEnd()) {
            // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout
            // inode
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            constexpr qsizetype inodeField = 9;
            if (fields.size() <= inodeField || fields[3] != "0A") { // 0A: listening
                continue;
            }
            const QByteArray& local = fields[1];
            if (local.endsWith(':' + portHex)) {
                inodes.insert(fields[inodeField]);
            }
        }
    }
    return inodes;
}
} // namespace

bool listensOn(qint64 pid, quint16 port) {
    if (pid <= 0) {
        return false;
    }
    const QSet<QByteArray> inodes = listenerInodes(port);
    if (inodes.isEmpty()) {
        return false;
    }
    // Our own child: its descriptor links are readable without any privilege.
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    const QStringList fds =
        QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : fds) {
        const QByteArray link = QFile::encodeName(fdDir + QLatin1Char('/') + fd);
        char target[64];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length <= 0) {
            continue;
        }
        const QByteArray text(target, qsizetype(length));
        // "socket:[INODE]"
        if (text.startsWith("socket:[") && text.endsWith(']') &&
            inodes.contains(text.mid(8, text.size() - 9))) {
            return true;
        }
    }
    return false;
}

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
        throw Failure(QStringLiteral("kill %1: %2")
                          .arg(pid)
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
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
