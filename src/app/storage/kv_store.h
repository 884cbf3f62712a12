#pragma once
// The settings store: one JSON file holding a flat, insertion-ordered map of text keys to
// text or boolean values. Every change is written through to the file before it returns.
//
// The window and tekoctl may use one data folder at the same time. Every change therefore
// runs as a transaction: under a lock file beside the store, the map is first brought up to
// what the file holds now (another process may have written it), then changed, then written
// once. A user action that changes several keys (or repositories' lists) opens one
// transaction around all of it; a single setter opens its own. A write that fails throws
// Failure with the reason, and the map goes back to what the file still holds.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class ProcessLock;

class KvStore {
public:
    static constexpr const char* fileName = "teko_store.json";

    // Groups changes into one write. The first (outermost) transaction takes the lock and
    // refreshes the map from the file; the changes made while it lasts are written once by
    // its commit. Nested transactions join the outermost one: their commit does nothing.
    // Ending without commit, or a commit whose write fails, rolls the map back. No waiting
    // (co_await) inside one: the lock would be held across it.
    class Transaction {
    public:
        // Throws Failure when the lock cannot be had (see lockTimeout).
        explicit Transaction(KvStore& store);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        // Writes the file when anything changed; throws Failure with the reason, the map
        // rolled back, when the write fails.
        void commit();

    private:
        KvStore& _store;
        bool _done = false;
    };

    // Opens the store in the application-support folder (creating, repairing or migrating
    // it) and makes it the process-wide instance.
    static KvStore& init();
    // The process-wide instance; throws StateError before init.
    static KvStore& instance();
    static bool isInitialized();
    // Loads, repairs or creates the store file.
    static std::unique_ptr<KvStore> open(const QString& storeFile,
                                         const QStringList& legacyFolders);
    // The legacy folders init considers, in order.
    static QStringList legacyFolders(const QString& appSupportDir);

    std::optional<QString> getString(const QString& key) const;
    // The same text in UTF-8, for owners that read it as JSON.
    std::optional<QByteArray> getStringUtf8(const QString& key) const;
    void setString(const QString& key, const QString& value);
    // The same for a value its owner writes as the JSON string literal the file holds (quotes
    // included, as JsonWriter or StoredJson::literal writes one): megabytes of server list
    // are then neither converted nor escaped again. The literal must be one; it is stored as
    // given.
    void setStringLiteral(const QString& key, QByteArray literal);
    bool getBool(const QString& key) const;
    void setBool(const QString& key, bool value);
    void remove(const QString& key);

    // Changes whenever the key's value changes in this process's map (set, removed, read
    // from a file another process wrote, rolled back); 0 when the key is absent. Owners
    // that keep a decoded copy of a value re-read it when this moves.
    quint64 version(const QString& key) const;

    const QString& filePath() const { return _file; }
    // Where this process writes the new file before moving it over the store; each process
    // has its own, so two never write into one temporary file.
    QString temporaryPath() const;
    // The lock file that serialises the processes' transactions.
    QString lockPath() const;
    // How long a transaction waits for another process's lock before it fails.
    void setLockTimeout(std::chrono::milliseconds timeout) { _lockTimeout = timeout; }
    // How many times this store has written its file (one per committed transaction that
    // changed something).
    quint64 writeCount() const { return _writes; }
    ~KvStore();
    // The map as the file holds it: compact JSON, keys in insertion order.
    QByteArray encode() const;
    // The same text made through an ordered_json tree: the reference encode must match.
    QByteArray encodeWithTree() const;

    // The reading of a store file's bytes behind open, as the map encode writes: nothing for
    // JSON that is no object; throws Failure for text that is no JSON.
    static std::optional<QByteArray> reading(QByteArrayView bytes);

private:
    // The equivalence checks read the same bytes with nlohmann's tree.
    friend struct KvStoreTestAccess;

    // A text is kept as the JSON string literal the file holds, quotes included: the whole
    // map is written on every change, and the large values (the server list) then cost a
    // copy instead of being escaped again each time.
    struct Text {
        QByteArray literal;
        friend bool operator==(const Text&, const Text&) = default;
    };
    static Text textOf(QStringView text);
    static Text textOfUtf8(QByteArrayView utf8);
    using Value = std::variant<Text, bool>;
    using Entries = std::vector<std::pair<QString, Value>>;
    // The version of each entry, in the same order as the entries.
    using Versions = std::vector<quint64>;

    KvStore(QString file, Entries entries);
    static Entries migrate(const QStringList& legacyFolders);
    // Opening: reads the file, or migrates and writes the first one, or moves an unusable
    // one aside and starts empty.
    void start(const QStringList& legacyFolders);
    void adopt(Entries entries);
    // The reading of the file's bytes with simdjson (megabytes of server list are read
    // several times faster than into a tree); nothing when it holds no object, throws
    // Failure when it is no JSON.
    static std::optional<Entries> read(QByteArrayView bytes);
    // Brings the map up to the file when another process changed it.
    void refresh();
    // Whether the bytes are exactly what this map writes.
    bool holds(QByteArrayView bytes) const;
    void lock();
    void unlock();
    void begin();
    void end(bool commit);
    void removeStaleTemporaries() const;
    // The same with nlohmann, for what simdjson refuses (see JsonDom).
    static std::optional<Entries> readWithLibrary(QByteArrayView bytes);
    const Value* find(const QString& key) const;
    void set(const QString& key, Value value);
    // Hands the file's text to `write` piece by piece, in order; false as soon as it fails.
    template <typename Write> bool writeTo(Write&& write) const;
    // Writes the map; throws Failure with the reason, leaving no temporary file behind.
    void flush();
    // The same at opening, where a failure is only logged: the store works from memory,
    // and the next change reports why it cannot be written.
    void flushLogged();

    QString _file;
    Entries _entries;
    Versions _versions;
    quint64 _lastVersion = 0;
    quint64 _writes = 0;
    std::chrono::milliseconds _lockTimeout{5000};
    std::unique_ptr<ProcessLock> _lock;
    // The running transaction: its depth, the map and versions as they were when it began,
    // and whether anything changed since.
    int _depth = 0;
    Entries _entriesBefore;
    Versions _versionsBefore;
    bool _changed = false;
};
