#pragma once
// Shared helpers for the tests: temporary folders with files, running tekoctl, reading files.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace TestSupport {

QByteArray readAll(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (time limit in ms) with the given environment additions.
ProcessResult run(const QString& program, const QStringList& args, const QByteArray& input = {},
                  const QProcessEnvironment& extraEnv = {}, int timeoutMs = 30000);
// The tekoctl built with the tests (from the TEKOCTL environment variable).
QString tekoctlPath();
// The path of a helper program built beside the test executables' support folder.
QString helperProgram(const QString& name);

// Whether a process is running (a zombie counts as ended: only its parent has not collected it).
bool processAlive(qint64 pid);
// The number of file descriptors this process has open.
int openFileCount();
// The permission bits of a file or folder (07777 mask), or -1 when it is not there.
int unixMode(const QString& path);

} // namespace TestSupport
