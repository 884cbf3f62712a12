#pragma once
// Reader of the earlier generation's MMKV store ("mmkv.default" + "mmkv.default.crc"),
// without any MMKV library. Read once, when the settings store does not exist yet; nothing
// is ever written to the legacy files.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace LegacyMmkv {

// Key → raw value bytes, in the order keys first appeared.
using Map = std::vector<std::pair<QString, QByteArray>>;

// The records of the folder's data file, or nothing when it has no usable data file.
std::optional<Map> read(const QString& folder);
// Decoders of an encoded value; nothing when the bytes do not hold such a value.
std::optional<QString> decodeString(const QByteArray& raw);
std::optional<bool> decodeBool(const QByteArray& raw);

// Decodes the format's variable-length integers and length-prefixed byte strings.
class Reader {
public:
    struct Error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    Reader(const QByteArray& buffer, qsizetype position, qsizetype end)
        : _buffer(buffer), _position(position), _end(end) {}

    // Throws Error("varint") when the bytes or the bits run out.
    std::uint64_t varint();
    // Throws Error("length") when the length is negative or runs past the end.
    QByteArray bytes();
    bool atEnd() const { return _position >= _end; }
    qsizetype position() const { return _position; }

private:
    const QByteArray& _buffer;
    qsizetype _position;
    qsizetype _end;
};

} // namespace LegacyMmkv
