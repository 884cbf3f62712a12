/*
 * Gives tests whole-file reads and writes, child processes with captured output, and facts about
 * processes, descriptors and modes taken from /proc and stat. A failed write ends the test program
 * through qFatal, while a failed read, start or run comes back as an empty or default result that
 * the caller has to check.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

namespace TestSupport {

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

ProcessResult run(const QString& program, const QStringList& args, const QByteArray& input,
                  const QProcessEnvironment& extraEnv, int timeoutMs) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inserted after the system environment, so an extra variable replaces an inherited one of the
    // same name.
    env.insert(extraEnv);
    process.setProcessEnvironment(env);
    process.start(program, args);
    ProcessResult result;
    if (!process.waitForStarted(10000)) {
        qWarning("cannot start %s: %s", qPrintable(program), qPrintable(process.errorString()));
        return result;
    }
    process.write(input);
    // Gives the child its end of input; a program that reads to the end would otherwise sit until
    // the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        qWarning("%s did not finish in time", qPrintable(program));
        return result;
    }
    // A crashed child answers -1, like one that did not start or was killed here.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QString tekoctlPath() {
    return QString::fromLocal8Bit(qgetenv("TEKOCTL"));
}

QString helperProgram(const QString& name) {
    // The helpers are built into the support folder of the build tree, wherever the test
    // executable itself lies.
    return QDir(QStringLiteral(TEKO_TEST_HELPER_DIR)).filePath(name);
}

bool processAlive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    // The program name in parentheses may itself hold a ')', so the state letter is taken after
    // the last one: "7 (a) b) Z 1" gives Z.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

int openFileCount() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                   .size());
}

int unixMode(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return int(info.st_mode & 07777);
}

} // namespace TestSupport
