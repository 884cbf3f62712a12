#pragma once
// Fetches the installer an update announces into the updates folder and verifies it: a file
// is put under its final name only once it is complete and its SHA-256 is the announced one,
// so whatever lies there under that name has been verified once and can be reused.

#include "features/update/app_update_info.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

class InstallerDownload {
public:
    struct Limits {
        // How long a server may take to answer a request.
        std::chrono::milliseconds response{30000};
        // How long the body may stop arriving before the download is given up.
        std::chrono::milliseconds inactivity{30000};
        // The largest file taken.
        qint64 body;
        Limits();
    };
    // Told the share of the file received (0.0 when a fetch starts, then in steps of at
    // least 0.01, 1.0 at the end); nothing (std::nullopt) once the answer shows that the
    // total is unknown, and no more shares until the end.
    using Progress = std::function<void(std::optional<double> progress)>;

    // The folder "updates" in the user's temporary folder.
    static QString defaultFolder();

    // `manager` must outlive every run.
    InstallerDownload(QNetworkAccessManager* manager, QString folder, Limits limits,
                      Progress progress);

    // Where the installer of `download` is kept; throws Failure when its name names no file.
    QString installerPath(const UpdateDownload& download) const;

    // Answers the verified installer's path: the one on disk when it matches, else downloaded
    // from the first address, then from the fallback one. `download` must carry a digest.
    // Throws Failure with the message the user is shown; no ".part" file survives a failure.
    QCoro::Task<QString> run(UpdateDownload download) const;

    // The SHA-256 of a whole file as lower-case hexadecimal; nothing when it cannot be read.
    // Runs on a worker thread: installers are large.
    static QCoro::Task<std::optional<QString>> sha256OfFile(QString path);

private:
    QNetworkAccessManager* _manager;
    QString _folder;
    Limits _limits;
    Progress _progress;
};
