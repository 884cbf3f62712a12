/*
 * Keeps one random identifier in the key-value store and builds request headers from it; it is
 * made on the first read, so value() may write to the store.
 */
#include "features/keys/device_id.h"

#include "storage/kv_store.h"

#include <QRandomGenerator>
#include <QSysInfo>

DeviceId::DeviceId() : DeviceId(KvStore::instance()) {}

DeviceId::DeviceId(KvStore& store) : _store(store) {}

QString DeviceId::value() {
    const QString key = QString::fromLatin1(storeKey);
    if (const auto stored = _store.getString(key); stored && stored->size() >= 16) {
        return *stored;
    }
    // Two 32-bit words are 8 bytes, or 16 hex digits: just long enough for the length check above,
    // so later calls can return the stored one.
    quint32 words[2];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    const QString id = QString::fromLatin1(bytes.toHex());
    _store.setString(key, id);
    return id;
}

QList<QPair<QByteArray, QByteArray>> DeviceId::headers() {
    return {
        {QByteArrayLiteral("x-hwid"), value().toUtf8()},
        {QByteArrayLiteral("x-device-os"), QByteArrayLiteral("Windows")},
        {QByteArrayLiteral("x-ver-os"), osVersionWord().toUtf8()},
    };
}

QString DeviceId::osVersionWord() {
    // On Windows this is the NT version ("10.0.22631"); elsewhere the kernel release.
    const QString version = QSysInfo::kernelVersion().trimmed();
    // A version such as "6.1 custom" gives "6.1".
    return version.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}
