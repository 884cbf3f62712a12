#pragma once
// The values of stored objects as their field tables read them, whichever parser read the
// text (nlohmann's tree or simdjson's): lenient about missing keys (absent or null reads as
// "not there"), strict about types (a value of another JSON type makes the object
// unreadable), and of a repeated key the last value counts, as nlohmann's reading keeps it.

#include "utils/json.h"
#include "utils/json_dom.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>

struct StoredValue {
    enum class Type { null, text, boolean, number, array, object };
    Type type = Type::null;
    std::string_view text;
    bool flag = false;
    // Any JSON number, truncated towards zero and clamped to 64 bits, so that a huge stored
    // number cannot overflow.
    qint64 number = 0;
};

StoredValue storedValue(const Json& json);
StoredValue storedValue(const simdjson::dom::element& element);

inline QString storedText(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The values of an object's keys, in the order of `keys` (unset for a key it does not have);
// nothing when `node` is no object.
template <size_t N>
std::optional<std::array<std::optional<simdjson::dom::element>, N>>
storedFields(const simdjson::dom::element& node, const std::array<std::string_view, N>& keys) {
    simdjson::dom::object object;
    if (node.get_object().get(object) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    std::array<std::optional<simdjson::dom::element>, N> values;
    // simdjson keeps every value of a repeated key; the last one counts.
    for (const simdjson::dom::key_value_pair field : object) {
        for (size_t i = 0; i < N; ++i) {
            if (keys[i] == field.key) {
                values[i] = field.value;
                break;
            }
        }
    }
    return values;
}

template <size_t N>
std::optional<std::array<std::optional<const Json*>, N>>
storedFields(const Json& node, const std::array<std::string_view, N>& keys) {
    if (!node.is_object()) {
        return std::nullopt;
    }
    std::array<std::optional<const Json*>, N> values;
    for (size_t i = 0; i < N; ++i) {
        const auto it = node.find(keys[i]);
        if (it != node.end()) {
            values[i] = &*it;
        }
    }
    return values;
}

template <size_t N>
std::optional<std::array<std::optional<const Json*>, N>>
storedFields(const Json* node, const std::array<std::string_view, N>& keys) {
    return storedFields(*node, keys);
}

inline StoredValue storedValue(const Json* json) {
    return storedValue(*json);
}

// Calls `each` with every element of an array; false when `node` is no array or `each` is.
template <typename Each> bool forEachStored(const simdjson::dom::element& node, Each&& each) {
    simdjson::dom::array array;
    if (node.get_array().get(array) != simdjson::SUCCESS) {
        return false;
    }
    for (const simdjson::dom::element element : array) {
        if (!each(element)) {
            return false;
        }
    }
    return true;
}

template <typename Each> bool forEachStored(const Json* node, Each&& each) {
    if (!node->is_array()) {
        return false;
    }
    for (const Json& element : *node) {
        if (!each(element)) {
            return false;
        }
    }
    return true;
}
