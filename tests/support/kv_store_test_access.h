#pragma once
// What only the equivalence checks read from a store: a file's bytes as nlohmann's tree reads
// them, in the form encode writes. It is the reference the store's own reader (simdjson) is
// held to; the store itself only falls back on the library for what simdjson refuses. Header
// only, so that the fuzz targets can use it without the test library.

#include "storage/kv_store.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <utility>

struct KvStoreTestAccess {
    // Nothing for JSON that is no object; throws Failure for text that is no JSON.
    static std::optional<QByteArray> libraryReading(QByteArrayView bytes) {
        auto entries = KvStore::readWithLibrary(bytes);
        if (!entries) {
            return std::nullopt;
        }
        return KvStore(QString(), std::move(*entries)).encode();
    }
};
