// Fuzzes the legacy store reader: any data file and meta file must read without a crash.
#include "storage/legacy_mmkv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    // First byte: how much of the input is the meta file; the rest is the data file.
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype metaSize =
        input.isEmpty() ? 0 : qMin<qsizetype>(quint8(input.at(0)), input.size() - 1);
    const QByteArray meta = input.mid(1, metaSize);
    const QByteArray content = input.mid(1 + metaSize);
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    };
    write(dir.filePath(QStringLiteral("mmkv.default")), content);
    write(dir.filePath(QStringLiteral("mmkv.default.crc")), meta);
    if (const auto map = LegacyMmkv::read(dir.path())) {
        for (const auto& [key, value] : *map) {
            LegacyMmkv::decodeString(value);
            LegacyMmkv::decodeBool(value);
        }
    }
    LegacyMmkv::decodeString(content);
    LegacyMmkv::decodeBool(content);
    return 0;
}
