#include "storage/kv_store.h"

#include "platform/durable_file.h"
#include "platform/owner_only.h"
#include "platform/paths.h"
#include "storage/legacy_mmkv.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/json_writer.h"
#include "utils/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

std::unique_ptr<KvStore>& processStore() {
    static std::unique_ptr<KvStore> store;
    return store;
}

// Reads the file whole; throws Failure with the reason.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw Failure(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    return bytes;
}

} // namespace

KvStore& KvStore::init() {
    const QString dir = Paths::appSupportDir();
    processStore() = open(QDir(dir).filePath(QString::fromLatin1(fileName)), legacyFolders(dir));
    return *processStore();
}

KvStore& KvStore::instance() {
    if (!processStore()) {
        throw StateError(QStringLiteral("KvStore.init() не вызван"));
    }
    return *processStore();
}

bool KvStore::isInitialized() {
    return processStore() != nullptr;
}

QStringList KvStore::legacyFolders(const QString& appSupportDir) {
    QStringList folders{QDir(appSupportDir).filePath(QStringLiteral("mmkv"))};
    if (const auto documents = Paths::documentsDir()) {
        folders.append(QDir(*documents).filePath(QStringLiteral("mmkv")));
    }
    return folders;
}

std::unique_ptr<KvStore> KvStore::open(const QString& storeFile, const QStringList& legacyFolders) {
    if (!QFileInfo::exists(storeFile)) {
        std::unique_ptr<KvStore> store(new KvStore(storeFile, migrate(legacyFolders)));
        store->flush();
        return store;
    }
    try {
        const QByteArray bytes = readFile(storeFile);
        std::optional<Entries> entries = readWritten(bytes);
        if (!entries) {
            entries = readWithLibrary(bytes);
        }
        if (entries) {
            return std::unique_ptr<KvStore>(new KvStore(storeFile, std::move(*entries)));
        }
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("Хранилище не читается, начинаем с чистого листа"), error);
    }
    // Keep the unusable file for inspection; a failed move is not worth stopping for.
    const QString broken = storeFile + QStringLiteral(".broken");
    QString ignored;
    DurableFile::replace(storeFile, broken, &ignored);
    std::unique_ptr<KvStore> store(new KvStore(storeFile, {}));
    store->flush();
    return store;
}

std::optional<KvStore::Entries> KvStore::readWritten(QByteArrayView bytes) {
    // The file as this store writes it: one object without blanks, unique keys, texts and
    // booleans only, every literal in the writer's form (which the library's reading would
    // give back unchanged). The literals are kept as they are; anything else is the library's.
    if (bytes.size() < 2 || bytes.front() != '{' || bytes.back() != '}' || !bytes.isValidUtf8()) {
        return std::nullopt;
    }
    Entries entries;
    QSet<QString> keys;
    qsizetype i = 1;
    const qsizetype last = bytes.size() - 1;
    while (i < last) {
        if (!entries.empty()) {
            if (bytes[i] != ',') {
                return std::nullopt;
            }
            ++i;
        }
        const qsizetype keyEnd = JsonWriter::writtenLiteralEnd(bytes, i);
        if (keyEnd < 0 || keyEnd >= last || bytes[keyEnd] != ':') {
            return std::nullopt;
        }
        std::optional<QString> key = JsonWriter::readString(bytes.sliced(i, keyEnd - i));
        // A repeated key takes the library's merging rules.
        if (!key || keys.contains(*key)) {
            return std::nullopt;
        }
        keys.insert(*key);
        i = keyEnd + 1;
        if (bytes.sliced(i).startsWith("true")) {
            entries.emplace_back(std::move(*key), true);
            i += 4;
        } else if (bytes.sliced(i).startsWith("false")) {
            entries.emplace_back(std::move(*key), false);
            i += 5;
        } else {
            const qsizetype valueEnd = JsonWriter::writtenLiteralEnd(bytes, i);
            if (valueEnd < 0 || valueEnd > last) {
                return std::nullopt;
            }
            entries.emplace_back(std::move(*key), Text{bytes.sliced(i, valueEnd - i).toByteArray()});
            i = valueEnd;
        }
    }
    return i == last ? std::optional<Entries>(std::move(entries)) : std::nullopt;
}

std::optional<KvStore::Entries> KvStore::readWithLibrary(QByteArrayView bytes) {
    Json decoded;
    try {
        decoded = Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& error) {
        throw Failure(QStringLiteral("FormatException: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!decoded.is_object()) {
        return std::nullopt;
    }
    Entries entries;
    entries.reserve(decoded.size());
    for (const auto& [key, value] : decoded.items()) {
        if (value.is_string()) {
            // The JSON reader only gives valid UTF-8.
            entries.emplace_back(QString::fromStdString(key),
                                 textOfUtf8(value.get_ref<const std::string&>()));
        } else if (value.is_boolean()) {
            entries.emplace_back(QString::fromStdString(key), value.get<bool>());
        }
    }
    return entries;
}

std::optional<QByteArray> KvStore::writtenReading(QByteArrayView bytes) {
    std::optional<Entries> entries = readWritten(bytes);
    if (!entries) {
        return std::nullopt;
    }
    return KvStore(QString(), std::move(*entries)).encode();
}

std::optional<QByteArray> KvStore::libraryReading(QByteArrayView bytes) {
    std::optional<Entries> entries = readWithLibrary(bytes);
    if (!entries) {
        return std::nullopt;
    }
    return KvStore(QString(), std::move(*entries)).encode();
}

KvStore::Entries KvStore::migrate(const QStringList& legacyFolders) {
    std::optional<LegacyMmkv::Map> legacy;
    for (const QString& folder : legacyFolders) {
        legacy = LegacyMmkv::read(folder);
        if (legacy) {
            break;
        }
    }
    if (!legacy) {
        return {};
    }
    Entries entries;
    for (const auto& [key, raw] : *legacy) {
        if (key == QLatin1String("auto_select")) {
            if (const auto flag = LegacyMmkv::decodeBool(raw)) {
                entries.emplace_back(key, *flag);
            }
        } else if (const auto text = LegacyMmkv::decodeString(raw)) {
            entries.emplace_back(key, textOf(*text));
        }
    }
    logVpnInfo(QStringLiteral("Данные перенесены из MMKV: %1 ключей").arg(entries.size()));
    return entries;
}

KvStore::Text KvStore::textOf(QStringView text) {
    QByteArray literal;
    JsonWriter::appendString(literal, text);
    // The writer reserves for the worst case; the literal is kept for the store's life.
    literal.squeeze();
    return {std::move(literal)};
}

KvStore::Text KvStore::textOfUtf8(QByteArrayView utf8) {
    QByteArray literal;
    JsonWriter::appendUtf8(literal, utf8);
    return {std::move(literal)};
}

const KvStore::Value* KvStore::find(const QString& key) const {
    for (const auto& [k, v] : _entries) {
        if (k == key) {
            return &v;
        }
    }
    return nullptr;
}

std::optional<QString> KvStore::getString(const QString& key) const {
    const Value* value = find(key);
    if (const Text* text = value ? std::get_if<Text>(value) : nullptr) {
        return JsonWriter::readString(text->literal);
    }
    return std::nullopt;
}

std::optional<QByteArray> KvStore::getStringUtf8(const QString& key) const {
    const Value* value = find(key);
    if (const Text* text = value ? std::get_if<Text>(value) : nullptr) {
        return JsonWriter::readUtf8(text->literal);
    }
    return std::nullopt;
}

bool KvStore::getBool(const QString& key) const {
    const Value* value = find(key);
    return value && std::holds_alternative<bool>(*value) && std::get<bool>(*value);
}

void KvStore::setString(const QString& key, const QString& value) {
    set(key, textOf(value));
}

void KvStore::setStringLiteral(const QString& key, QByteArray literal) {
    Q_ASSERT(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"');
    set(key, Text{std::move(literal)});
}

void KvStore::setBool(const QString& key, bool value) {
    set(key, value);
}

void KvStore::set(const QString& key, Value value) {
    for (auto& [k, v] : _entries) {
        if (k == key) {
            if (v == value) {
                return;
            }
            v = std::move(value);
            flush();
            return;
        }
    }
    _entries.emplace_back(key, std::move(value));
    flush();
}

void KvStore::remove(const QString& key) {
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
        if (it->first == key) {
            _entries.erase(it);
            flush();
            return;
        }
    }
}

QByteArray KvStore::encodeWithTree() const {
    Json object = Json::object();
    for (const auto& [key, value] : _entries) {
        if (const auto* text = std::get_if<Text>(&value)) {
            object[key.toStdString()] = JsonWriter::readString(text->literal).value_or(QString()).toStdString();
        } else {
            object[key.toStdString()] = std::get<bool>(value);
        }
    }
    return QByteArray::fromStdString(dumpCompactUtf8(object));
}

QByteArray KvStore::encode() const {
    qsizetype estimate = 2;
    for (const auto& [key, value] : _entries) {
        estimate += JsonWriter::maxStringSize(key.size()) + 8;
        if (const auto* text = std::get_if<Text>(&value)) {
            estimate += text->literal.size();
        }
    }
    QByteArray out;
    out.reserve(estimate);
    writeTo([&out](QByteArrayView piece) {
        out.append(piece);
        return true;
    });
    return out;
}

template <typename Write>
bool KvStore::writeTo(Write&& write) const {
    // Written directly rather than through an ordered_json tree, the stored literals as they
    // are: the same bytes as the compact dump. Keys are unique, so no merging of repeated
    // keys is needed, unless two keys only differ by unpaired surrogates (both become "?"):
    // then the tree decides as before.
    for (const auto& entry : _entries) {
        if (!entry.first.isValidUtf16()) {
            return write(QByteArrayView(encodeWithTree()));
        }
    }
    // The short pieces are gathered; each literal is handed on by itself, not copied.
    QByteArray pending;
    pending.append('{');
    bool first = true;
    for (const auto& [key, value] : _entries) {
        if (!first) {
            pending.append(',');
        }
        first = false;
        JsonWriter::appendString(pending, key);
        pending.append(':');
        if (const auto* text = std::get_if<Text>(&value)) {
            if (!write(QByteArrayView(pending)) || !write(QByteArrayView(text->literal))) {
                return false;
            }
            pending.clear();
        } else {
            JsonWriter::appendBool(pending, std::get<bool>(value));
        }
    }
    pending.append('}');
    return write(QByteArrayView(pending));
}

// Writes the whole map to "<file>.tmp", forces it to the disk and moves it over the store
// file, so that at any moment the store file is either the old or the new complete map.
// The file holds the user's server credentials: it is readable by its owner only.
void KvStore::flush() const {
    const QString tmpPath = _file + QStringLiteral(".tmp");
    try {
        const QString folder = QFileInfo(_file).absolutePath();
        if (!OwnerOnly::makeDir(folder)) {
            throw Failure(QStringLiteral("Cannot create folder %1").arg(folder));
        }
        QFile tmp(tmpPath);
        if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            throw Failure(QStringLiteral("Cannot open %1: %2").arg(tmpPath, tmp.errorString()));
        }
        const bool written = writeTo([&tmp](QByteArrayView piece) {
            return tmp.write(piece.data(), piece.size()) == piece.size();
        });
        if (!written || !tmp.flush()) {
            throw Failure(QStringLiteral("Cannot write %1: %2").arg(tmpPath, tmp.errorString()));
        }
        QString error;
        if (!DurableFile::sync(tmp.handle(), &error)) {
            throw Failure(QStringLiteral("Cannot flush %1: %2").arg(tmpPath, error));
        }
        tmp.close();
        if (!DurableFile::replace(tmpPath, _file, &error)) {
            throw Failure(error);
        }
        DurableFile::syncDir(folder);
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("Не удалось сохранить настройки"), error);
    }
}
