#pragma once
// The settings store: one JSON file holding a flat, insertion-ordered map of text keys to
// text or boolean values. Every change is written through to the file before it returns.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class KvStore {
public:
    static constexpr const char* fileName = "teko_store.json";

    // Opens the store in the application-support folder (creating, repairing or migrating
    // it) and makes it the process-wide instance.
    static KvStore& init();
    // The process-wide instance; throws StateError before init.
    static KvStore& instance();
    static bool isInitialized();
    // Loads, repairs or creates the store file.
    static std::unique_ptr<KvStore> open(const QString& storeFile, const QStringList& legacyFolders);
    // The legacy folders init considers, in order.
    static QStringList legacyFolders(const QString& appSupportDir);

    std::optional<QString> getString(const QString& key) const;
    // The same text in UTF-8, for owners that read it as JSON.
    std::optional<QByteArray> getStringUtf8(const QString& key) const;
    void setString(const QString& key, const QString& value);
    // The same for a value its owner writes as the JSON string literal the file holds (quotes
    // included, as JsonWriter writes one): megabytes of server list are then neither
    // converted nor escaped again. The literal must be one; it is stored as given.
    void setStringLiteral(const QString& key, QByteArray literal);
    bool getBool(const QString& key) const;
    void setBool(const QString& key, bool value);
    void remove(const QString& key);

    const QString& filePath() const { return _file; }
    // The map as the file holds it: compact JSON, keys in insertion order.
    QByteArray encode() const;
    // The same text made through an ordered_json tree: the reference encode must match.
    QByteArray encodeWithTree() const;

    // The two readers of a store file's bytes behind open, for the equivalence checks: each
    // answers the map it reads, as encode writes it. The plain reader takes only the form
    // this store writes (nothing otherwise); the library's takes any JSON (nothing for JSON
    // that is no object; throws Failure for text that is no JSON).
    static std::optional<QByteArray> writtenReading(QByteArrayView bytes);
    static std::optional<QByteArray> libraryReading(QByteArrayView bytes);

private:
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

    KvStore(QString file, Entries entries) : _file(std::move(file)), _entries(std::move(entries)) {}
    static Entries migrate(const QStringList& legacyFolders);
    // The file read without the JSON library: a start with a large server list would
    // otherwise spend most of its time in the library's reading of megabytes of text.
    static std::optional<Entries> readWritten(QByteArrayView bytes);
    static std::optional<Entries> readWithLibrary(QByteArrayView bytes);
    const Value* find(const QString& key) const;
    void set(const QString& key, Value value);
    // Hands the file's text to `write` piece by piece, in order; false as soon as it fails.
    template <typename Write>
    bool writeTo(Write&& write) const;
    void flush() const;

    QString _file;
    Entries _entries;
};
