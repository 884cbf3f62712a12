#pragma once
// File operations that survive a crash or power cut: data forced to the disk before a file
// is moved over another, and the move itself atomic.

#include <QString>

namespace DurableFile {

// Forces the written data of an open file descriptor to the disk. On failure returns false
// and sets `error`.
bool sync(int fd, QString* error);
// Moves `from` over `to`, replacing it atomically. On failure returns false and sets `error`.
bool replace(const QString& from, const QString& to, QString* error);
// Makes a completed rename inside `dir` durable (a no-op where the platform needs none).
void syncDir(const QString& dir);

} // namespace DurableFile
