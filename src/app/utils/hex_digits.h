#pragma once
// The value of one hexadecimal digit of a percent escape.

#include <QChar>

#include <array>

namespace HexDigits {

inline constexpr auto values = [] {
    std::array<signed char, 128> table{};
    for (int u = 0; u < 128; ++u) {
        table[u] = u >= '0' && u <= '9'   ? u - '0'
                   : u >= 'a' && u <= 'f' ? u - 'a' + 10
                   : u >= 'A' && u <= 'F' ? u - 'A' + 10
                                          : -1;
    }
    return table;
}();

} // namespace HexDigits

// 0 to 15, or -1 when the character is no hexadecimal digit.
constexpr int hexValue(char16_t u) {
    return u < 128 ? HexDigits::values[u] : -1;
}
constexpr int hexValue(QChar c) {
    return hexValue(c.unicode());
}
