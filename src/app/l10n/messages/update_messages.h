#pragma once
// Messages of the interface: updates of the application (the errors of a failed update run).

#include <QString>

class MessageSource;

class UpdateMessages {
public:
    virtual ~UpdateMessages() = default;

    // The downloaded file's digest is not the announced one.
    QString updateFileCorrupted() const;
    // The last address could not be reached (no connection, a time-out).
    QString updateServerUnreachable() const;
    // The download answered with another HTTP status than 200.
    QString updateDownloadHttp(int status) const;
    // The verified installer could not be started.
    QString updateInstallerNotStarted() const;
    // The service gave the installer a file name that names no file.
    QString updateBadFileName() const;

protected:
    virtual const MessageSource& messages() const = 0;
};
