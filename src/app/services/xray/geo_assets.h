#pragma once
// The core's geo data files ("geoip.dat", "geosite.dat") in the assets folder: whether they
// are usable, seeding them from the installation, downloading them from the public mirrors,
// and taking geo entries out of a configuration while the files are missing, so that the
// core still starts.

#include "utils/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <string_view>

class GeoAssets {
public:
    // Smaller files are taken for error pages or truncated downloads.
    static constexpr qint64 minimumFileSize = 102400;
    static constexpr std::chrono::milliseconds defaultResponseTimeout{60000};

    // "geoip.dat", "geosite.dat", always in this order.
    static const QStringList& fileNames();
    // The mirror base URLs from the build settings, in the order they are tried.
    static QStringList defaultMirrors();

    // `responseTimeout` is how long a mirror may stay silent, before its answer and between
    // pieces of the body; `fileLimit` the largest file taken from a mirror, in bytes.
    explicit GeoAssets(QString assetsDir, QStringList mirrors = defaultMirrors(),
                       std::chrono::milliseconds responseTimeout = defaultResponseTimeout,
                       qint64 fileLimit = defaultFileLimit());
    static qint64 defaultFileLimit();

    const QString& assetsDir() const { return _assetsDir; }
    QString filePath(const QString& name) const;
    // The file exists and is larger than minimumFileSize.
    bool isUsable(const QString& name) const;
    bool isReady() const;

    // Copies the files the assets folder lacks from the core's folder (an existing file is
    // kept whatever its size). Failures are logged; never throws.
    QCoro::Task<> seedFromCoreDir(const QString& coreDir) const;
    // Downloads every file that is not usable, each from the first mirror that serves it, and
    // answers isReady. A second call for the same folder while one runs waits for that one
    // instead of writing the same temporary files. Never throws.
    QCoro::Task<bool> ensure() const;

    // A geo entry: a text starting with "geosite:", "geoip:" or "ext:" in any case (ASCII
    // letters only: the core compares the prefixes that way).
    static bool isGeoEntry(QStringView text);
    static bool isGeoEntry(std::string_view utf8);

    // Removes geo entries ("geosite:", "geoip:", "ext:") from the routing rules and the DNS
    // servers; a rule or server left with nothing to match is dropped. Changes `config` in
    // place and returns it.
    static Json& stripGeoRules(Json& config);

private:
    QString _assetsDir;
    QStringList _mirrors;
    std::chrono::milliseconds _responseTimeout;
    qint64 _fileLimit;
};
