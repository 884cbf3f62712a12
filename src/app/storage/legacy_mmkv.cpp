/*
 * Rebuilds a key/value map by replaying the data file's records from first to last. read() loads
 * the file whole, lets readMeta() refine from the .crc file how many bytes count and whether
 * values end in a suffix, then walks the pairs with a Reader and merges each through put(). Values
 * stay encoded until decodeString() or decodeBool() runs a fresh Reader over one. Reader signals
 * bad input by throwing, and these functions catch that and return a partial map or nothing.
 */
#include "storage/legacy_mmkv.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace LegacyMmkv {

namespace {

// Little-endian, whatever the host's byte order: bytes 10 02 00 00 (hex) give 528. The caller must
// have checked that four bytes exist at the offset.
std::uint32_t readU32(const QByteArray& bytes, qsizetype offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + offset);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading fails, so only error() tells a short read
    // from a complete file.
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError() means something only after
    // it. Being stateless, the decoder also reports a sequence cut off at the end.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

struct Meta {
    std::optional<std::uint32_t> contentSize;
    bool expirySuffix = false;
};

Meta readMeta(const QString& path, qsizetype dataLength) {
    Meta meta;
    const auto bytes = readFile(path);
    if (!bytes) {
        return meta;
    }
    const std::uint32_t version = bytes->size() >= 8 ? readU32(*bytes, 4) : 0;
    if (version >= 3 && bytes->size() >= 32) {
        const std::uint32_t size = readU32(*bytes, 28);
        // Widened to 64 bits so that a size near 2^32 cannot wrap past the test. For a data file
        // of 100 bytes, 96 is accepted; 97 is ignored and read() keeps the size from the data
        // file's own header.
        if (qint64(size) + 4 <= dataLength) {
            meta.contentSize = size;
        }
    }
    if (version >= 4 && bytes->size() >= 112) {
        meta.expirySuffix = (static_cast<unsigned char>(bytes->at(104)) & 1) != 0;
    }
    return meta;
}

// Later records win: a known key keeps its place and takes the new value, while an empty value
// removes it. A key added again after removal goes to the end.
void put(Map& map, const QString& key, QByteArray value) {
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->first == key) {
            if (value.isEmpty()) {
                map.erase(it);
            } else {
                it->second = std::move(value);
            }
            return;
        }
    }
    if (!value.isEmpty()) {
        map.emplace_back(key, std::move(value));
    }
}

} // namespace

std::uint64_t Reader::varint() {
    std::uint64_t result = 0;
    // Seven bits per byte, lowest group first, at most ten bytes: AC 02 (hex) gives 44 + (2 << 7)
    // = 300.
    for (int shift = 0; shift <= 63; shift += 7) {
        if (_position >= _end) {
            throw Error("varint");
        }
        const auto byte = static_cast<unsigned char>(_buffer.at(_position++));
        result |= std::uint64_t(byte & 0x7f) << shift;
        if (byte < 0x80) {
            return result;
        }
    }
    throw Error("varint");
}

QByteArray Reader::bytes() {
    const std::uint64_t length = varint();
    // The format stores lengths as signed 64-bit values; a "negative" one is as wrong as one
    // running past the end.
    if (length > std::uint64_t(INT64_MAX) || length > std::uint64_t(_end - _position)) {
        throw Error("length");
    }
    QByteArray out = _buffer.mid(_position, qsizetype(length));
    _position += qsizetype(length);
    return out;
}

std::optional<Map> read(const QString& folder) {
    const QDir dir(folder);
    const auto data = readFile(dir.filePath(QStringLiteral("mmkv.default")));
    if (!data || data->size() < 4) {
        return std::nullopt;
    }
    qint64 size = readU32(*data, 0);
    const Meta meta = readMeta(dir.filePath(QStringLiteral("mmkv.default.crc")), data->size());
    if (meta.contentSize) {
        size = *meta.contentSize;
    }
    // The header's size may exceed what is on disk; clamping keeps the Reader's end inside the
    // buffer.
    if (size + 4 > data->size()) {
        size = data->size() - 4;
    }

    Map map;
    Reader reader(*data, 4, qsizetype(size + 4));
    try {
        // The number before the first record is read only to step over it. If it is cut off, the
        // result is an empty map, not nothing.
        reader.varint();
        while (!reader.atEnd()) {
            const QByteArray keyBytes = reader.bytes();
            QByteArray value = reader.bytes();
            // Skipped only after the value was read too, so the next record starts at the right
            // byte.
            if (keyBytes.isEmpty()) {
                continue;
            }
            // Shorter values stay as they are, so the empty value of a removal still reaches put()
            // empty.
            if (meta.expirySuffix && value.size() >= 4) {
                value.chop(4);
            }
            put(map, QString::fromUtf8(keyBytes), std::move(value));
        }
    } catch (const Reader::Error&) {
        // A damaged or truncated record list keeps what was read before it.
    }
    return map;
}

// The value carries its own length prefix inside the record's: 02 68 69 (hex) gives "hi".
std::optional<QString> decodeString(const QByteArray& raw) {
    try {
        Reader reader(raw, 0, raw.size());
        return strictUtf8(reader.bytes());
    } catch (const Reader::Error&) {
        return std::nullopt;
    }
}

std::optional<bool> decodeBool(const QByteArray& raw) {
    try {
        Reader reader(raw, 0, raw.size());
        return reader.varint() != 0;
    } catch (const Reader::Error&) {
        return std::nullopt;
    }
}

} // namespace LegacyMmkv
