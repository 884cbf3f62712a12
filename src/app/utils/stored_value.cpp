/*
 * Reduces a JSON value from either parser to the same plain StoredValue, so its readers need not
 * know which parser ran. Each overload sets the type and the one field that belongs to it; arrays
 * and objects give only their type, and null leaves the defaults. Text is a view into the parsed
 * data, which must outlive the result.
 */
#include "utils/stored_value.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The range checks come before the cast, since converting a double outside the integer's range is
// undefined. 2.9 gives 2, -2.9 gives -2 and 1e300 gives the largest qint64.
qint64 clampedNumber(double value) {
    const double n = std::trunc(value);
    // 2^63 is exactly representable; anything at or above it is clamped. Neither parser
    // gives NaN or infinities.
    if (n >= 9223372036854775808.0) {
        return std::numeric_limits<qint64>::max();
    }
    if (n <= double(std::numeric_limits<qint64>::min())) {
        return std::numeric_limits<qint64>::min();
    }
    return qint64(n);
}

// Compared as unsigned, so that 2^63 becomes 2^63 - 1 instead of turning negative.
qint64 clampedUnsigned(quint64 value) {
    return qint64(std::min<quint64>(value, quint64(std::numeric_limits<qint64>::max())));
}

} // namespace

StoredValue storedValue(const Json& json) {
    StoredValue value;
    if (json.is_string()) {
        value.type = StoredValue::Type::text;
        value.text = json.get_ref<const std::string&>();
    } else if (json.is_boolean()) {
        value.type = StoredValue::Type::boolean;
        // Unsigned must be tested before integer: nlohmann's is_number_integer is true for
        // unsigned numbers as well, and a large one read as signed would wrap.
        value.flag = json.get<bool>();
    } else if (json.is_number_unsigned()) {
        value.type = StoredValue::Type::number;
        value.number = clampedUnsigned(json.get<Json::number_unsigned_t>());
    } else if (json.is_number_integer()) {
        value.type = StoredValue::Type::number;
        value.number = qint64(json.get<Json::number_integer_t>());
    } else if (json.is_number_float()) {
        value.type = StoredValue::Type::number;
        value.number = clampedNumber(json.get<double>());
    } else if (json.is_array()) {
        value.type = StoredValue::Type::array;
    } else if (json.is_object()) {
        value.type = StoredValue::Type::object;
    }
    return value;
}

StoredValue storedValue(const simdjson::dom::element& element) {
    StoredValue value;
    switch (element.type()) {
    case simdjson::dom::element_type::STRING:
        value.type = StoredValue::Type::text;
        // The unchecked accessors are allowed here because the case has already settled the
        // element's type.
        value.text = element.get_string().value_unsafe();
        break;
    case simdjson::dom::element_type::BOOL:
        value.type = StoredValue::Type::boolean;
        value.flag = element.get_bool().value_unsafe();
        break;
    case simdjson::dom::element_type::INT64:
        value.type = StoredValue::Type::number;
        value.number = element.get_int64().value_unsafe();
        break;
    case simdjson::dom::element_type::UINT64:
        value.type = StoredValue::Type::number;
        // simdjson reports this type only for integers too large for int64, so the result is
        // always the maximum.
        value.number = clampedUnsigned(element.get_uint64().value_unsafe());
        break;
    case simdjson::dom::element_type::DOUBLE:
        value.type = StoredValue::Type::number;
        value.number = clampedNumber(element.get_double().value_unsafe());
        break;
    case simdjson::dom::element_type::ARRAY:
        value.type = StoredValue::Type::array;
        break;
    case simdjson::dom::element_type::OBJECT:
        value.type = StoredValue::Type::object;
        break;
    case simdjson::dom::element_type::NULL_VALUE:
        break;
    }
    return value;
}
