/*
 * Implements the durable replacement with Win32 calls: flush the file's buffers, then move it over
 * the target with write-through. Failures of either step are turned into text by one shared
 * helper.
 */
#include "platform/durable_file.h"

#include <QDir>

#include <windows.h>

#include <io.h>

namespace DurableFile {

namespace {
QString lastErrorText() {
    wchar_t* buffer = nullptr;
    // Read before anything else, as later system calls may overwrite the thread's error code.
    const DWORD code = GetLastError();
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `buffer`, hence
    // the cast of a pointer to the pointer. If that fails, `buffer` stays null and the number is
    // shown instead.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    QString text =
        buffer ? QString::fromWCharArray(buffer).trimmed() : QStringLiteral("error %1").arg(code);
    LocalFree(buffer);
    return text;
}
} // namespace

bool sync(int fd, QString* error) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle)) {
        return true;
    }
    *error = lastErrorText();
    return false;
}

bool replace(const QString& from, const QString& to, QString* error) {
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    *error = QStringLiteral("Cannot rename %1 to %2: %3").arg(from, to, lastErrorText());
    return false;
}

void syncDir(const QString&) {
    // MOVEFILE_WRITE_THROUGH already waits for the rename to reach the disk.
}

} // namespace DurableFile
