#include "features/profiles/profile_repository.h"

#include "l10n/l10n.h"
#include "storage/kv_store.h"

namespace {

bool belongsTo(const Profile& profile, const QString& subscriptionId) {
    return profile.subscriptionId() && *profile.subscriptionId() == subscriptionId;
}

} // namespace

ProfileRepository::ProfileRepository() : ProfileRepository(KvStore::instance()) {}

ProfileRepository::ProfileRepository(KvStore& store) : _store(store) {
    load();
}

QList<Profile> ProfileRepository::decode(const QString& text, const QString& untitledName) {
    if (text.isEmpty()) {
        return {};
    }
    const QByteArray bytes = text.toUtf8();
    const Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!json.is_array()) {
        return {};
    }
    QList<Profile> profiles;
    profiles.reserve(qsizetype(json.size()));
    for (const Json& element : json) {
        auto profile = Profile::fromJson(element, untitledName);
        if (!profile) {
            return {};
        }
        profiles.append(std::move(*profile));
    }
    return profiles;
}

QString ProfileRepository::encode(const QList<Profile>& profiles) {
    Json array = Json::array();
    for (const Profile& profile : profiles) {
        array.push_back(profile.toJson());
    }
    return dumpCompact(array);
}

void ProfileRepository::load() {
    const auto stored = _store.getString(QString::fromLatin1(profilesKey));
    _profiles = decode(stored.value_or(QString()), L10n::instance().s().profileUntitled());
}

void ProfileRepository::save() {
    // The store skips the write when the text is unchanged.
    _store.setString(QString::fromLatin1(profilesKey), encode(_profiles));
}

std::optional<Profile> ProfileRepository::getActive() const {
    const auto activeId = _store.getString(QString::fromLatin1(activeIdKey));
    if (activeId && !activeId->isEmpty()) {
        for (const Profile& profile : _profiles) {
            if (profile.id() == *activeId) {
                return profile;
            }
        }
    }
    if (_profiles.isEmpty()) {
        return std::nullopt;
    }
    return _profiles.first();
}

void ProfileRepository::setActiveId(const QString& id) {
    _store.setString(QString::fromLatin1(activeIdKey), id);
}

bool ProfileRepository::containsId(const QString& id) const {
    return std::any_of(_profiles.cbegin(), _profiles.cend(),
                       [&](const Profile& profile) { return profile.id() == id; });
}

QList<Profile> ProfileRepository::bySubscription(const QString& subscriptionId) const {
    QList<Profile> result;
    for (const Profile& profile : _profiles) {
        if (belongsTo(profile, subscriptionId)) {
            result.append(profile);
        }
    }
    return result;
}

void ProfileRepository::addOrReplace(const Profile& profile) {
    const auto it = std::find_if(_profiles.begin(), _profiles.end(),
                                 [&](const Profile& p) { return p.id() == profile.id(); });
    if (it != _profiles.end()) {
        *it = profile;
    } else {
        _profiles.prepend(profile);
    }
    save();
}

void ProfileRepository::remove(const QString& id) {
    _profiles.removeIf([&](const Profile& profile) { return profile.id() == id; });
    save();
}

void ProfileRepository::removeBySubscription(const QString& subscriptionId) {
    _profiles.removeIf([&](const Profile& profile) { return belongsTo(profile, subscriptionId); });
    save();
}

void ProfileRepository::replaceForSubscription(const QString& subscriptionId,
                                               const QList<Profile>& profiles) {
    // Counted among the profiles that stay, the first old one's position is where it was
    // in the full list: nothing before it belongs to the subscription.
    qsizetype position = 0;
    bool found = false;
    for (; position < _profiles.size(); ++position) {
        if (belongsTo(_profiles.at(position), subscriptionId)) {
            found = true;
            break;
        }
    }
    QList<Profile> kept;
    kept.reserve(_profiles.size());
    for (const Profile& profile : _profiles) {
        if (!belongsTo(profile, subscriptionId)) {
            kept.append(profile);
        }
    }
    const qsizetype at = found ? std::min(position, kept.size()) : 0;
    QList<Profile> result;
    result.reserve(kept.size() + profiles.size());
    result.append(kept.mid(0, at));
    result.append(profiles);
    result.append(kept.mid(at));
    _profiles = std::move(result);
    save();
}

void ProfileRepository::replaceAll(const QList<Profile>& profiles) {
    _profiles = profiles;
    save();
}
