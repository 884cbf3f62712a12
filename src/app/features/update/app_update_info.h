#pragma once
// What the update service says about the newest version: the version, whether it is newer
// or required, the release notes and where the Windows installer can be downloaded.

#include "utils/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Where the installer comes from and how to recognise it.
struct UpdateDownload {
    QString url;
    std::optional<QString> fallbackUrl;
    // The installer's file name as the service gives it (see installerFileName).
    QString name;
    // Expected size in bytes; 0 when the service does not say.
    qint64 size = 0;
    // Expected SHA-256 of the whole file, hexadecimal in any case.
    std::optional<QString> sha256;

    // Throws Failure when "url" or "name" is missing or a field has the wrong type.
    static UpdateDownload fromJson(const Json& json);

    // The name reduced to its last path component, "/" and "\" both counting as separators,
    // so that no name can reach outside the folder it is saved in; nothing when that
    // component is empty, "." or "..".
    static std::optional<QString> installerFileName(const QString& name);
};

struct AppUpdateInfo {
    QString latest;
    bool updateAvailable = false;
    bool mandatory = false;
    QString notes;
    QString releaseUrl;
    std::optional<UpdateDownload> download;

    // Reads the service's object. Missing keys and nulls take their defaults; a text field
    // of another type, a "size" that is no number, a "minVersion" that is no text, or a
    // download object without "url" or "name" throw Failure.
    static AppUpdateInfo fromJson(const Json& json);
    // The body of the service's answer: UTF-8 JSON holding an object; anything else throws
    // Failure.
    static AppUpdateInfo fromBody(const QByteArray& body);
};
