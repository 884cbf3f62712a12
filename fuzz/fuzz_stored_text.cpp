// Fuzzes the readers of the store file and of the stored server list against nlohmann's
// reading, the reference: whatever the text, both must read it alike or both refuse it.
#include "features/profiles/profile_repository.h"
#include "kv_store_test_access.h"
#include "storage/kv_store.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/json_dom.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

std::optional<std::optional<QByteArray>>
outcome(std::optional<QByteArray> (*reader)(QByteArrayView), QByteArrayView bytes) {
    try {
        return reader(bytes);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (JsonDom::parse(parser, input, root) == JsonDom::Outcome::notJson &&
        Json::accept(input.begin(), input.end())) {
        std::abort(); // refused by simdjson, read by nlohmann
    }
    if (outcome(&KvStore::reading, input) != outcome(&KvStoreTestAccess::libraryReading, input)) {
        std::abort();
    }
    if (ProfileRepository::decodeUtf8(input, QStringLiteral("untitled")) !=
        ProfileRepository::decodeWithLibrary(input, QStringLiteral("untitled"))) {
        std::abort();
    }
    return 0;
}
