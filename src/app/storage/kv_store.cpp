#include "storage/kv_store.h"

#include "platform/durable_file.h"
#include "platform/owner_only.h"
#include "platform/paths.h"
#include "platform/process_lock.h"
#include "storage/legacy_mmkv.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/json_dom.h"
#include "utils/json_writer.h"
#include "utils/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>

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

// Writes the piece whole: a write cut short (the disk filled up, the file size limit was
// reached) is continued, so that the call that cannot go on reports the system's reason.
bool writeAll(QFile& file, QByteArrayView piece) {
    qsizetype done = 0;
    while (done < piece.size()) {
        const qint64 written = file.write(piece.data() + done, piece.size() - done);
        if (written <= 0) {
            return false;
        }
        done += qsizetype(written);
    }
    return true;
}

QString saveFailedText() {
    return QStringLiteral("Не удалось сохранить настройки");
}

} // namespace

KvStore::KvStore(QString file, Entries entries) : _file(std::move(file)) {
    adopt(std::move(entries));
}

KvStore::~KvStore() = default;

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
    std::unique_ptr<KvStore> store(new KvStore(storeFile, {}));
    store->start(legacyFolders);
    return store;
}

void KvStore::start(const QStringList& legacyFolders) {
    // Under the lock, so that a second process starting at the same moment neither migrates
    // nor repairs over what the first has just written. A store that cannot be locked can
    // still be read; its first change then reports why nothing can be written.
    std::optional<Failure> lockFailure;
    try {
        lock();
    } catch (const Failure& failure) {
        lockFailure = failure;
    }
    const auto unlocked = qScopeGuard([this] { unlock(); });
    if (!lockFailure) {
        removeStaleTemporaries();
    }
    const auto writeFirst = [&] {
        if (lockFailure) {
            logVpnError(saveFailedText(), *lockFailure);
        } else {
            flushLogged();
        }
    };
    if (!QFileInfo::exists(_file)) {
        adopt(migrate(legacyFolders));
        writeFirst();
        return;
    }
    try {
        if (std::optional<Entries> entries = read(readFile(_file))) {
            adopt(std::move(*entries));
            return;
        }
    } catch (const std::exception& error) {
        logVpnError(QStringLiteral("Хранилище не читается, начинаем с чистого листа"), error);
    }
    if (lockFailure) {
        // Moving the file aside needs the lock: another process may be replacing it.
        logVpnError(saveFailedText(), *lockFailure);
        return;
    }
    // Keep the unusable file for inspection; a failed move is not worth stopping for.
    const QString broken = _file + QStringLiteral(".broken");
    QString ignored;
    DurableFile::replace(_file, broken, &ignored);
    flushLogged();
}

std::optional<KvStore::Entries> KvStore::read(QByteArrayView bytes) {
    simdjson::dom::parser& parser = JsonDom::sharedParser();
    simdjson::dom::element root;
    if (JsonDom::parse(parser, bytes, root) != JsonDom::Outcome::parsed) {
        // nlohmann reads what lies beyond simdjson's limits, and for text that is no JSON
        // it throws the reason, with the place, that opening logs.
        return readWithLibrary(bytes);
    }
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    // A repeated key is read as nlohmann's ordered map reads it: in the place of its first
    // occurrence, with the value of its last (which may be of a type that is dropped).
    std::vector<std::pair<std::string_view, simdjson::dom::element>> fields;
    fields.reserve(object.size());
    std::unordered_map<std::string_view, size_t> placeOf;
    placeOf.reserve(object.size());
    for (const simdjson::dom::key_value_pair field : object) {
        const auto [place, first] = placeOf.try_emplace(field.key, fields.size());
        if (first) {
            fields.emplace_back(field.key, field.value);
        } else {
            fields[place->second].second = field.value;
        }
    }
    Entries entries;
    entries.reserve(fields.size());
    for (const auto& [key, value] : fields) {
        std::string_view text;
        bool flag = false;
        // The parser only gives valid UTF-8.
        if (value.get_string().get(text) == simdjson::SUCCESS) {
            entries.emplace_back(QString::fromUtf8(key.data(), qsizetype(key.size())),
                                 textOfUtf8(QByteArrayView(text.data(), qsizetype(text.size()))));
        } else if (value.get_bool().get(flag) == simdjson::SUCCESS) {
            entries.emplace_back(QString::fromUtf8(key.data(), qsizetype(key.size())), flag);
        }
    }
    return entries;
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

std::optional<QByteArray> KvStore::reading(QByteArrayView bytes) {
    std::optional<Entries> entries = read(bytes);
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
    Transaction transaction(*this);
    const auto it = std::find_if(_entries.begin(), _entries.end(),
                                 [&](const auto& entry) { return entry.first == key; });
    if (it == _entries.end()) {
        _entries.emplace_back(key, std::move(value));
        _versions.push_back(++_lastVersion);
        _changed = true;
    } else if (it->second != value) {
        it->second = std::move(value);
        _versions[size_t(it - _entries.begin())] = ++_lastVersion;
        _changed = true;
    }
    transaction.commit();
}

void KvStore::remove(const QString& key) {
    Transaction transaction(*this);
    const auto it = std::find_if(_entries.begin(), _entries.end(),
                                 [&](const auto& entry) { return entry.first == key; });
    if (it != _entries.end()) {
        _versions.erase(_versions.begin() + (it - _entries.begin()));
        _entries.erase(it);
        _changed = true;
    }
    transaction.commit();
}

quint64 KvStore::version(const QString& key) const {
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i].first == key) {
            return _versions[i];
        }
    }
    return 0;
}

void KvStore::adopt(Entries entries) {
    // A value that is the same as ours keeps its version, and shares our copy of its text:
    // the owners of the values another process did not touch have nothing to re-read.
    Versions versions;
    versions.reserve(entries.size());
    for (auto& [key, value] : entries) {
        quint64 version = 0;
        for (size_t i = 0; i < _entries.size(); ++i) {
            if (_entries[i].first == key && _entries[i].second == value) {
                value = _entries[i].second;
                version = _versions[i];
                break;
            }
        }
        versions.push_back(version != 0 ? version : ++_lastVersion);
    }
    _entries = std::move(entries);
    _versions = std::move(versions);
}

// ---- transactions ----

KvStore::Transaction::Transaction(KvStore& store) : _store(store) {
    _store.begin();
}

KvStore::Transaction::~Transaction() {
    if (!_done) {
        _store.end(false);
    }
}

void KvStore::Transaction::commit() {
    if (!_done) {
        _done = true;
        _store.end(true);
    }
}

void KvStore::begin() {
    if (_depth++ > 0) {
        return;
    }
    try {
        lock();
    } catch (const Failure& failure) {
        --_depth;
        logVpnError(saveFailedText(), failure);
        throw;
    }
    refresh();
    _entriesBefore = _entries;
    _versionsBefore = _versions;
    _changed = false;
}

void KvStore::end(bool commit) {
    if (--_depth > 0) {
        return;
    }
    const auto finished = qScopeGuard([this] {
        unlock();
        _entriesBefore = {};
        _versionsBefore = {};
        _changed = false;
    });
    if (!_changed) {
        return;
    }
    if (commit) {
        try {
            flush();
            return;
        } catch (const Failure& failure) {
            _entries = std::move(_entriesBefore);
            _versions = std::move(_versionsBefore);
            logVpnError(saveFailedText(), failure);
            throw;
        }
    }
    _entries = std::move(_entriesBefore);
    _versions = std::move(_versionsBefore);
}

void KvStore::refresh() {
    // Every process replaces the file whole with one it wrote completely, so a file that is
    // gone or unreadable is nobody's change: the map stays as it is and the commit writes it.
    QFile file(_file);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || holds(bytes)) {
        return;
    }
    try {
        if (std::optional<Entries> entries = read(bytes)) {
            adopt(std::move(*entries));
        }
    } catch (const Failure&) {
        // Not JSON: as unreadable.
    }
}

bool KvStore::holds(QByteArrayView bytes) const {
    qsizetype at = 0;
    const bool same = writeTo([&](QByteArrayView piece) {
        if (piece.size() > bytes.size() - at || bytes.sliced(at, piece.size()) != piece) {
            return false;
        }
        at += piece.size();
        return true;
    });
    return same && at == bytes.size();
}

void KvStore::lock() {
    const QString folder = QFileInfo(_file).absolutePath();
    errno = 0;
    if (!OwnerOnly::makeDir(folder)) {
        const int code = errno;
        throw Failure(code != 0 ? QStringLiteral("Cannot create folder %1: %2")
                                      .arg(folder, QString::fromLocal8Bit(std::strerror(code)))
                                : QStringLiteral("Cannot create folder %1").arg(folder));
    }
    // Another process holds the lock for one write, a few milliseconds.
    auto lock = std::make_unique<ProcessLock>(lockPath());
    switch (lock->lock(_lockTimeout)) {
    case ProcessLock::Outcome::locked:
        break;
    case ProcessLock::Outcome::busy:
        throw Failure(
            QStringLiteral("The settings are locked by another process (%1)").arg(lockPath()));
    case ProcessLock::Outcome::permissionDenied:
        throw Failure(QStringLiteral("Cannot create %1: permission denied").arg(lockPath()));
    case ProcessLock::Outcome::failed:
        throw Failure(QStringLiteral("Cannot create %1").arg(lockPath()));
    }
    _lock = std::move(lock);
}

void KvStore::unlock() {
    _lock.reset();
}

void KvStore::removeStaleTemporaries() const {
    // Only called with the lock held: every writer moves or removes its temporary file before
    // it lets go of the lock, so the ones still there are left by processes that died while
    // writing (or by the single ".tmp" name of earlier versions).
    const QFileInfo store(_file);
    const QString prefix = store.fileName() + QStringLiteral(".tmp");
    const QFileInfoList found = store.absoluteDir().entryInfoList(
        {prefix, prefix + QStringLiteral(".*")}, QDir::Files | QDir::System | QDir::Hidden);
    for (const QFileInfo& entry : found) {
        const QStringView suffix = QStringView(entry.fileName()).mid(prefix.size());
        const bool ours =
            suffix.isEmpty() ||
            (suffix.size() > 1 && suffix.front() == QLatin1Char('.') &&
             std::all_of(suffix.begin() + 1, suffix.end(), [](QChar c) { return c.isDigit(); }));
        if (ours) {
            QFile::remove(entry.filePath());
        }
    }
}

QString KvStore::temporaryPath() const {
    return _file + QStringLiteral(".tmp.") + QString::number(QCoreApplication::applicationPid());
}

QString KvStore::lockPath() const {
    return _file + QStringLiteral(".lock");
}

QByteArray KvStore::encodeWithTree() const {
    Json object = Json::object();
    for (const auto& [key, value] : _entries) {
        if (const auto* text = std::get_if<Text>(&value)) {
            object[key.toStdString()] =
                JsonWriter::readString(text->literal).value_or(QString()).toStdString();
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

template <typename Write> bool KvStore::writeTo(Write&& write) const {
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

// Writes the whole map to this process's temporary file, forces it to the disk and moves it
// over the store file, so that at any moment the store file is either the old or the new
// complete map. The file holds the user's server credentials: it is readable by its owner
// only. The caller holds the lock, and with it made sure the folder exists.
void KvStore::flush() {
    const QString tmpPath = temporaryPath();
    QFile tmp(tmpPath);
    try {
        // Unbuffered: every failure is seen by the write that meets it, with its reason.
        if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            throw Failure(QStringLiteral("Cannot open %1: %2").arg(tmpPath, tmp.errorString()));
        }
        const bool written = writeTo([&tmp](QByteArrayView piece) { return writeAll(tmp, piece); });
        if (!written) {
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
    } catch (const Failure&) {
        // A partial file is of use to nobody; the store file itself was not touched.
        tmp.close();
        QFile::remove(tmpPath);
        throw;
    }
    DurableFile::syncDir(QFileInfo(_file).absolutePath());
    ++_writes;
}

void KvStore::flushLogged() {
    try {
        flush();
    } catch (const Failure& failure) {
        logVpnError(saveFailedText(), failure);
    }
}
