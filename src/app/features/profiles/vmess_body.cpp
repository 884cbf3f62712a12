/*
 * Decodes a vmess link into one JSON object and hands out its top-level members as text.
 */
#include "features/profiles/vmess_body.h"

#include "features/profiles/profile_factory.h"

std::optional<VmessBody> VmessBody::fromLink(QStringView link) {
    const auto decoded = ProfileFactory::decodeFlexible(link.mid(8));
    if (!decoded) {
        return std::nullopt;
    }
    return parse(*decoded);
}

std::optional<VmessBody> VmessBody::parse(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Broken JSON gives a discarded value instead of throwing, and the object check refuses it.
    Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    return VmessBody(std::move(json));
}

std::optional<QString> VmessBody::find(const char* key) const {
    const auto it = _object.find(key);
    if (it == _object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get_ref<const std::string&>());
    }
    // The number 443 becomes "443"; a list or object becomes its JSON text.
    return QString::fromStdString(dumpCompactUtf8(*it));
}

QString VmessBody::scalarText(const char* key) const {
    const auto it = _object.find(key);
    // Lists and objects are refused here because text() would return their JSON.
    if (it == _object.end() || it->is_null() || it->is_structured()) {
        return {};
    }
    return text(key);
}
