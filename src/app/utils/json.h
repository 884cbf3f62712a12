#pragma once
// nlohmann::json glue: ordered objects (stored files and core configurations keep their key
// order) and QString conversion in both directions.

#include <QString>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace nlohmann {
template <> struct adl_serializer<QString> {
    static void to_json(ordered_json& j, const QString& s) { j = s.toStdString(); }
    static void to_json(json& j, const QString& s) { j = s.toStdString(); }
    static void from_json(const ordered_json& j, QString& s) {
        s = QString::fromStdString(j.get_ref<const std::string&>());
    }
    static void from_json(const json& j, QString& s) {
        s = QString::fromStdString(j.get_ref<const std::string&>());
    }
};
} // namespace nlohmann

// Compact serialisation, UTF-8, invalid UTF-8 replaced rather than thrown.
inline QString dumpCompact(const Json& value) {
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}
inline std::string dumpCompactUtf8(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
