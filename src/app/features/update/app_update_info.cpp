/*
 * Reads the update server's JSON answer into AppUpdateInfo and UpdateDownload. fromBody parses the
 * bytes and passes the tree to AppUpdateInfo::fromJson, which reads the members and hands a
 * download object on to UpdateDownload::fromJson. Absent or null optional members get defaults,
 * while text or numbers of the wrong type throw Failure, so the caller gets no partly filled
 * result.
 */
#include "features/update/app_update_info.h"

#include "utils/errors.h"

#include <cmath>
#include <limits>

namespace {

// The member's value is absent when the key is missing or null.
const Json* valueOf(const Json& object, const char* key) {
    // The returned pointer refers into the object, so it is valid only while that object lives
    // unchanged.
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json* value = valueOf(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw Failure(QStringLiteral("update info: \"") + QString::fromUtf8(key) +
                      QStringLiteral("\" is not a string"));
    }
    return value->get<QString>();
}

// Null counts as missing, but an empty string is accepted.
QString requiredText(const Json& object, const char* key) {
    std::optional<QString> text = optionalText(object, key);
    if (!text) {
        throw Failure(QStringLiteral("update info: \"") + QString::fromUtf8(key) +
                      QStringLiteral("\" is missing"));
    }
    return *std::move(text);
}

// More lenient than the text readers: a value such as "true" or 1 is not a boolean and reads as
// false without a failure.
bool flag(const Json& object, const char* key) {
    const Json* value = valueOf(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// A number truncated towards zero; fractions and values beyond the integer range included.
qint64 integer(const Json& object, const char* key) {
    const Json* value = valueOf(object, key);
    if (!value) {
        return 0;
    }
    if (value->is_number_integer()) {
        // The unsigned value is capped before the cast, since 18446744073709551615 would otherwise
        // turn negative; it becomes 9223372036854775807.
        return value->is_number_unsigned()
                   ? qint64(std::min<quint64>(value->get<quint64>(),
                                              quint64(std::numeric_limits<qint64>::max())))
                   : value->get<qint64>();
    }
    if (value->is_number_float()) {
        // 12.9 becomes 12 and -12.9 becomes -12. The range checks must come before the final cast,
        // because converting a double that does not fit in qint64 is undefined behaviour.
        const double number = std::trunc(value->get<double>());
        if (std::isnan(number)) {
            return 0;
        }
        constexpr double top = 9.2233720368547748e18; // 2^63, the first double past qint64
        if (number >= top) {
            return std::numeric_limits<qint64>::max();
        }
        if (number <= -top) {
            return std::numeric_limits<qint64>::min();
        }
        return qint64(number);
    }
    throw Failure(QStringLiteral("update info: \"") + QString::fromUtf8(key) +
                  QStringLiteral("\" is not a number"));
}

} // namespace

// The URL and name are mandatory. A missing size becomes 0, so 0 cannot be told apart from a size
// that was not sent.
UpdateDownload UpdateDownload::fromJson(const Json& json) {
    UpdateDownload download;
    download.url = requiredText(json, "url");
    download.fallbackUrl = optionalText(json, "fallbackUrl");
    download.name = requiredText(json, "name");
    download.size = integer(json, "size");
    download.sha256 = optionalText(json, "sha256");
    return download;
}

// Keeps what follows the last separator of either kind, on any platform: "a/b\c.exe" gives
// "c.exe". Without a separator both searches return -1, so mid starts at 0 and keeps the whole
// name. Names ending in a separator, and the directory names "." and "..", give nothing.
std::optional<QString> UpdateDownload::installerFileName(const QString& name) {
    const qsizetype separator =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString last = name.mid(separator + 1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..")) {
        return std::nullopt;
    }
    return last;
}

AppUpdateInfo AppUpdateInfo::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw Failure(QStringLiteral("update info: not a JSON object"));
    }
    // Not kept, but a version of another type means the answer is not what we understand.
    optionalText(json, "minVersion");
    AppUpdateInfo info;
    info.latest = optionalText(json, "latest").value_or(QString());
    info.updateAvailable = flag(json, "updateAvailable");
    info.mandatory = flag(json, "mandatory");
    info.notes = optionalText(json, "notes").value_or(QString());
    info.releaseUrl = optionalText(json, "releaseUrl").value_or(QString());
    // A download that is null or not an object is treated as absent, but an object without a URL
    // or name throws and rejects the whole answer.
    if (const Json* download = valueOf(json, "download"); download && download->is_object()) {
        info.download = UpdateDownload::fromJson(*download);
    }
    return info;
}

AppUpdateInfo AppUpdateInfo::fromBody(const QByteArray& body) {
    // With exceptions off, bad input gives a discarded value, which is turned into the same
    // Failure type as the other errors. Valid JSON that is not an object, such as [], is refused
    // later by fromJson.
    Json json = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (json.is_discarded()) {
        throw Failure(QStringLiteral("update info: not JSON"));
    }
    return fromJson(json);
}
