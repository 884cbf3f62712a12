#pragma once
// The ordered list of all servers (added by hand and from subscriptions) and the id of the
// selected one, kept in the settings store. The list order is the order on screen, and the
// first profile is the fallback selection.
//
// The list in memory is the decoded copy of the stored one: it is read again whenever the
// store's value moved under it (another process wrote it, or a failed write rolled it back).
// Each change is made on the stored list as it is at that moment, inside a store transaction
// (the caller's, when it has one open).

#include "features/profiles/profile.h"

#include <QList>
#include <QString>

#include <optional>

class KvStore;

class ProfileRepository {
public:
    static constexpr const char* profilesKey = "saved_profiles";
    static constexpr const char* activeIdKey = "active_profile_id";

    // On the process-wide store; throws its StateError when the store is not open.
    ProfileRepository();
    explicit ProfileRepository(KvStore& store);

    QList<Profile> getAll() const { return current(); }
    // The selected profile, else the first one; the fallback is not written back.
    std::optional<Profile> getActive() const;
    void setActiveId(const QString& id);
    bool containsId(const QString& id) const;
    QList<Profile> bySubscription(const QString& subscriptionId) const;

    // Replaces the first profile with the same id in place, or puts the profile first.
    void addOrReplace(const Profile& profile);
    // The same for each profile in order (so the last new one ends up first), saved once.
    void addOrReplaceAll(const QList<Profile>& profiles);
    void remove(const QString& id);
    void removeBySubscription(const QString& subscriptionId);
    // The new profiles take the place of the subscription's first old one (or the front).
    // A list handed over (moved) is not copied.
    void replaceForSubscription(const QString& subscriptionId, QList<Profile> profiles);
    void replaceAll(const QList<Profile>& profiles);

    // The stored list; empty when absent or when any part of it is unreadable.
    static QList<Profile> decode(const QString& text, const QString& untitledName);
    static QList<Profile> decodeUtf8(QByteArrayView utf8, const QString& untitledName);
    // The list read with nlohmann's tree: the reference the reader behind decode (simdjson)
    // is held to, and the reading of what lies beyond simdjson's limits.
    static QList<Profile> decodeWithLibrary(QByteArrayView utf8, const QString& untitledName);
    static QString encode(const QList<Profile>& profiles);
    // The same in UTF-8, as it is written.
    static QByteArray encodeUtf8(const QList<Profile>& profiles);
    // The JSON string literal of that text, the form the store keeps and writes, made
    // without the text itself: megabytes for a large subscription, on every change.
    static QByteArray encodeLiteral(const QList<Profile>& profiles);

private:
    static qsizetype sizeHint(const QList<Profile>& profiles);
    // Appends the list as JSON text through the writer W.
    template <JsonWriter::TextWriter W>
    static void write(QByteArray& out, const QList<Profile>& profiles);
    const QList<Profile>& current() const;
    // Runs one change on the current list and saves it, in one transaction.
    template <typename Edit> void change(Edit&& edit);

    KvStore& _store;
    // A cache of the stored value: decoded again when the store's version of it moves.
    mutable QList<Profile> _profiles;
    mutable quint64 _version = 0;
};
