/*
 * Keeps a list of profiles in memory in step with one JSON array in the key-value store. Reads go
 * through current(), which decodes the array again only when the store's version of the key has
 * moved. Edits go through change(), which refreshes that list, runs a lambda on it and writes the
 * whole list back in one transaction. The selected id lives under its own key and is matched
 * against the list only when it is read.
 */
#include "features/profiles/profile_repository.h"

#include "l10n/l10n.h"
#include "storage/kv_store.h"
#include "storage/stored_json.h"
#include "utils/json_dom.h"

#include <QHash>

#include <limits>
#include <type_traits>

namespace {

// Lists handed over are moved element by element only when this holds.
static_assert(std::is_nothrow_move_constructible_v<Profile>);

// A profile without a subscription id belongs to no subscription, not even when the id asked for
// is empty.
bool belongsTo(const Profile& profile, const QString& subscriptionId) {
    return profile.subscriptionId() && *profile.subscriptionId() == subscriptionId;
}

// Whether two date-times certainly format alike: the same instant in the same kind of time
// (a UTC time and a local time of the same instant are written differently).
bool sameText(const QDateTime& a, const QDateTime& b) {
    // Date-times with a named zone never count as alike, even with equal offsets; a false here
    // only costs another formatting.
    return a.timeSpec() == b.timeSpec() && a.timeSpec() != Qt::TimeZone &&
           a.offsetFromUtc() == b.offsetFromUtc() && a == b;
}

} // namespace

ProfileRepository::ProfileRepository() : ProfileRepository(KvStore::instance()) {}

ProfileRepository::ProfileRepository(KvStore& store) : _store(store) {
    current();
}

QList<Profile> ProfileRepository::decode(const QString& text, const QString& untitledName) {
    return decodeUtf8(text.toUtf8(), untitledName);
}

QList<Profile> ProfileRepository::decodeUtf8(QByteArrayView utf8, const QString& untitledName) {
    // An absent key reaches this as empty bytes from current() and means an empty list.
    if (utf8.isEmpty()) {
        return {};
    }
    Profile::DomReader reader(untitledName);
    return JsonDom::readArray<Profile>(
        utf8, [&reader](const simdjson::dom::element& element) { return reader.read(element); },
        [&untitledName](QByteArrayView text) { return decodeWithLibrary(text, untitledName); });
}

QList<Profile> ProfileRepository::decodeWithLibrary(QByteArrayView utf8,
                                                    const QString& untitledName) {
    // With exceptions off, broken text parses to a discarded value, which is no array and so ends
    // as an empty list.
    const Json json = Json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (!json.is_array()) {
        return {};
    }
    QList<Profile> profiles;
    profiles.reserve(qsizetype(json.size()));
    for (const Json& element : json) {
        auto profile = Profile::fromJson(element, untitledName);
        // One unreadable element drops the whole list, including the profiles already read.
        if (!profile) {
            return {};
        }
        profiles.append(std::move(*profile));
    }
    return profiles;
}

QString ProfileRepository::encode(const QList<Profile>& profiles) {
    return QString::fromUtf8(encodeUtf8(profiles));
}

QByteArray ProfileRepository::encodeUtf8(const QList<Profile>& profiles) {
    QByteArray out;
    out.reserve(sizeHint(profiles));
    write<JsonWriter::Plain>(out, profiles);
    return out;
}

QByteArray ProfileRepository::encodeLiteral(const QList<Profile>& profiles) {
    return StoredJson::literal(sizeHint(profiles), [&profiles](QByteArray& out) {
        write<StoredJson::InLiteral>(out, profiles);
    });
}

// Only a starting capacity, since write() reserves again before each piece. A raw key of 200
// units, an id of 100 and a name of 10 give 4 + 200 + 100 + 20 + 320 = 644.
qsizetype ProfileRepository::sizeHint(const QList<Profile>& profiles) {
    qsizetype estimate = 4;
    for (const Profile& profile : profiles) {
        estimate += profile.rawKey().size() + profile.id().size() + 2 * profile.name().size() + 320;
    }
    return estimate;
}

template <JsonWriter::TextWriter W>
void ProfileRepository::write(QByteArray& out, const QList<Profile>& profiles) {
    JsonWriter::commit(out, W::template piece<"[">(JsonWriter::reserve(out, W::maxRawSize(1))));
    // The profiles of one subscription share their expiry: format it once per run.
    std::optional<QDateTime> lastExpiry;
    QString expiresText;
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        const Profile& profile = profiles.at(i);
        const auto& expiry = profile.expiresAt();
        // A profile without an expiry leaves the remembered text alone, so the run A, none, A
        // formats A once.
        if (expiry && !(lastExpiry && sameText(*lastExpiry, *expiry))) {
            expiresText = dateTimeToIso(*expiry);
            lastExpiry = expiry;
        }
        // The room depends on the expiry text, so that must be settled first. One reservation
        // covers the comma and the profile, as both are written through d before the commit.
        char* d = JsonWriter::reserve(out, W::maxRawSize(1) + profile.jsonRoom<W>(expiresText));
        if (i > 0) {
            d = W::template piece<",">(d);
        }
        JsonWriter::commit(out, profile.writeJson<W>(d, expiresText));
    }
    JsonWriter::commit(out, W::template piece<"]">(JsonWriter::reserve(out, W::maxRawSize(1))));
}

// The reference is to the cache itself: a later read or change may replace its contents, so it
// must not be held across other calls.
const QList<Profile>& ProfileRepository::current() const {
    const QString key = QString::fromLatin1(profilesKey);
    // Taken before the value: if the value moves in between, the older version is recorded and the
    // next call decodes again.
    const quint64 version = _store.version(key);
    if (version != _version) {
        const auto stored = _store.getStringUtf8(key);
        _profiles =
            decodeUtf8(stored.value_or(QByteArray()), L10n::instance().s().profileUntitled());
        _version = version;
    }
    return _profiles;
}

template <typename Edit> void ProfileRepository::change(Edit&& edit) {
    // Opened before the list is refreshed, so that the read, the edit and the write belong to one
    // transaction.
    KvStore::Transaction transaction(_store);
    current();
    // Until the edited list is stored, the copy is not the stored list.
    _version = std::numeric_limits<quint64>::max();
    // If the edit or the write throws, _version keeps its maximum and the next current() reloads
    // the stored list instead of serving a half-edited one.
    edit(_profiles);
    // The store skips the write when the text is unchanged.
    const QString key = QString::fromLatin1(profilesKey);
    _store.setStringLiteral(key, encodeLiteral(_profiles));
    // Read after the write, or the next current() would decode the very list just written.
    _version = _store.version(key);
    transaction.commit();
}

std::optional<Profile> ProfileRepository::getActive() const {
    const QList<Profile>& profiles = current();
    const auto activeId = _store.getString(QString::fromLatin1(activeIdKey));
    // An empty id counts as no selection, and an id that matches no profile falls through to the
    // first one.
    if (activeId && !activeId->isEmpty()) {
        for (const Profile& profile : profiles) {
            if (profile.id() == *activeId) {
                return profile;
            }
        }
    }
    if (profiles.isEmpty()) {
        return std::nullopt;
    }
    return profiles.first();
}

void ProfileRepository::setActiveId(const QString& id) {
    // The id is not checked against the list; getActive() copes with an unknown one.
    _store.setString(QString::fromLatin1(activeIdKey), id);
}

bool ProfileRepository::containsId(const QString& id) const {
    const QList<Profile>& profiles = current();
    return std::any_of(profiles.cbegin(), profiles.cend(),
                       [&](const Profile& profile) { return profile.id() == id; });
}

QList<Profile> ProfileRepository::bySubscription(const QString& subscriptionId) const {
    QList<Profile> result;
    for (const Profile& profile : current()) {
        if (belongsTo(profile, subscriptionId)) {
            result.append(profile);
        }
    }
    return result;
}

void ProfileRepository::addOrReplace(const Profile& profile) {
    change([&](QList<Profile>& profiles) {
        // Only the first match is replaced; later profiles with the same id stay as they are.
        const auto it = std::find_if(profiles.begin(), profiles.end(),
                                     [&](const Profile& p) { return p.id() == profile.id(); });
        if (it != profiles.end()) {
            *it = profile;
        } else {
            profiles.prepend(profile);
        }
    });
}

void ProfileRepository::addOrReplaceAll(const QList<Profile>& added) {
    // One pass instead of a search per profile: each id's last profile is the one that stays
    // (a later one replaced an earlier one in place); a known id keeps the place of its first
    // profile in the list, and the new ids go to the front, the last one first.
    change([&](QList<Profile>& profiles) {
        // Maps an id to its index in `latest`, which points into `added`. With the list a, b and
        // x, b2, y, x2 added (b2 and x2 repeating the ids of b and x), `latest` is x2, b2, y and
        // the result is y, x2, a, b2.
        QHash<QString, qsizetype> slotOf;
        slotOf.reserve(added.size());
        QList<const Profile*> latest;
        for (const Profile& profile : added) {
            const auto it = slotOf.constFind(profile.id());
            if (it == slotOf.cend()) {
                slotOf.insert(profile.id(), latest.size());
                latest.append(&profile);
            } else {
                latest[*it] = &profile;
            }
        }
        QList<bool> placed(latest.size(), false);
        for (Profile& profile : profiles) {
            const auto it = slotOf.constFind(profile.id());
            // The placed flag keeps a second profile with the same id from being overwritten too.
            if (it != slotOf.cend() && !placed[*it]) {
                profile = *latest[*it];
                placed[*it] = true;
            }
        }
        QList<Profile> result;
        result.reserve(profiles.size() + latest.size());
        for (qsizetype i = latest.size() - 1; i >= 0; --i) {
            if (!placed[i]) {
                result.append(*latest[i]);
            }
        }
        result.append(std::move(profiles));
        profiles = std::move(result);
    });
}

void ProfileRepository::remove(const QString& id) {
    change([&](QList<Profile>& profiles) {
        // Removes every match. The stored active id is left alone, so getActive() falls back to
        // the first profile if it named this one.
        profiles.removeIf([&](const Profile& profile) { return profile.id() == id; });
    });
}

void ProfileRepository::removeBySubscription(const QString& subscriptionId) {
    change([&](QList<Profile>& profiles) {
        profiles.removeIf(
            [&](const Profile& profile) { return belongsTo(profile, subscriptionId); });
    });
}

void ProfileRepository::replaceForSubscription(const QString& subscriptionId,
                                               QList<Profile> replacement) {
    // The new profiles go where the first old one was, which counted among the profiles
    // that stay is the number of those before it; with none, at the front. The kept
    // profiles are moved, not copied: the list is ours.
    change([&](QList<Profile>& profiles) {
        // Searched beforehand because, without an old profile, the replacement must precede
        // everything the loop appends.
        const bool found = std::any_of(profiles.cbegin(), profiles.cend(), [&](const Profile& p) {
            return belongsTo(p, subscriptionId);
        });
        QList<Profile> result;
        result.reserve(profiles.size() + replacement.size());
        bool inserted = false;
        if (!found) {
            result.append(std::move(replacement));
            inserted = true;
        }
        for (Profile& profile : profiles) {
            if (belongsTo(profile, subscriptionId)) {
                // The replacement is moved out at the first old profile, and later old ones are
                // just dropped: a, s1, b, s2 with n1, n2 becomes a, n1, n2, b.
                if (!inserted) {
                    result.append(std::move(replacement));
                    inserted = true;
                }
            } else {
                result.append(std::move(profile));
            }
        }
        profiles = std::move(result);
    });
}

void ProfileRepository::replaceAll(const QList<Profile>& replacement) {
    change([&](QList<Profile>& profiles) { profiles = replacement; });
}
