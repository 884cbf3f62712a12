// Fuzzes the plain readers of the store file and of the stored server list against the JSON
// library's reading: whatever the plain reader takes, the library must read alike.
#include "features/profiles/profile_repository.h"
#include "storage/kv_store.h"
#include "utils/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto plain = KvStore::writtenReading(input)) {
        std::optional<QByteArray> library;
        try {
            library = KvStore::libraryReading(input);
        } catch (const Failure&) {
            std::abort(); // taken by the plain reader, but no JSON
        }
        if (library != plain) {
            std::abort();
        }
    }
    if (const auto plain = ProfileRepository::decodeWritten(input)) {
        if (*plain != ProfileRepository::decodeWithLibrary(input, QStringLiteral("untitled"))) {
            std::abort();
        }
    }
    return 0;
}
