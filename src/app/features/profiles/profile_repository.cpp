#include "features/profiles/profile_repository.h"

#include "l10n/l10n.h"
#include "storage/kv_store.h"

#include <type_traits>

namespace {

// Lists handed over are moved element by element only when this holds.
static_assert(std::is_nothrow_move_constructible_v<Profile>);

bool belongsTo(const Profile& profile, const QString& subscriptionId) {
    return profile.subscriptionId() && *profile.subscriptionId() == subscriptionId;
}

// Whether two date-times certainly format alike: the same instant in the same kind of time
// (a UTC time and a local time of the same instant are written differently).
bool sameText(const QDateTime& a, const QDateTime& b) {
    return a.timeSpec() == b.timeSpec() && a.timeSpec() != Qt::TimeZone &&
           a.offsetFromUtc() == b.offsetFromUtc() && a == b;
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
    return QString::fromUtf8(write(profiles, JsonWriter::Nesting::plain));
}

QByteArray ProfileRepository::encodeLiteral(const QList<Profile>& profiles) {
    return write(profiles, JsonWriter::Nesting::inLiteral);
}

QByteArray ProfileRepository::write(const QList<Profile>& profiles, JsonWriter::Nesting nesting) {
    QByteArray out;
    qsizetype estimate = 4;
    for (const Profile& profile : profiles) {
        estimate += profile.rawKey().size() + profile.id().size() + 2 * profile.name().size() + 320;
    }
    out.reserve(estimate);
    const bool literal = nesting == JsonWriter::Nesting::inLiteral;
    if (literal) {
        out.append('"');
    }
    out.append('[');
    // The profiles of one subscription share their expiry: format it once per run.
    std::optional<QDateTime> lastExpiry;
    QString expiresText;
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        const Profile& profile = profiles.at(i);
        if (i > 0) {
            out.append(',');
        }
        const auto& expiry = profile.expiresAt();
        if (expiry && !(lastExpiry && sameText(*lastExpiry, *expiry))) {
            expiresText = dateTimeToIso(*expiry);
            lastExpiry = expiry;
        }
        profile.appendJson(out, expiresText, nesting);
    }
    out.append(']');
    if (literal) {
        out.append('"');
    }
    return out;
}

void ProfileRepository::load() {
    const auto stored = _store.getString(QString::fromLatin1(profilesKey));
    _profiles = decode(stored.value_or(QString()), L10n::instance().s().profileUntitled());
}

void ProfileRepository::save() {
    // The store skips the write when the text is unchanged.
    _store.setStringLiteral(QString::fromLatin1(profilesKey), encodeLiteral(_profiles));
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
                                               QList<Profile> profiles) {
    // The new profiles go where the first old one was, which counted among the profiles
    // that stay is the number of those before it; with none, at the front. The kept
    // profiles are moved, not copied: the list is ours.
    const bool found = std::any_of(_profiles.cbegin(), _profiles.cend(),
                                   [&](const Profile& p) { return belongsTo(p, subscriptionId); });
    QList<Profile> result;
    result.reserve(_profiles.size() + profiles.size());
    bool inserted = false;
    if (!found) {
        result.append(std::move(profiles));
        inserted = true;
    }
    for (Profile& profile : _profiles) {
        if (belongsTo(profile, subscriptionId)) {
            if (!inserted) {
                result.append(std::move(profiles));
                inserted = true;
            }
        } else {
            result.append(std::move(profile));
        }
    }
    _profiles = std::move(result);
    save();
}

void ProfileRepository::replaceAll(const QList<Profile>& profiles) {
    _profiles = profiles;
    save();
}
