/*
 * Converts in two passes: the first call only measures the output, the second writes into a string
 * of exactly that size. Lengths are passed explicitly, so no terminator is counted and embedded
 * zeros survive.
 */
#include "text_conversion.h"

#include <windows.h>

namespace teko {

std::optional<std::string> utf8FromUtf16(std::wstring_view text) {
    // The system call treats a length of zero as an error, so empty text has to succeed here.
    if (text.empty())
        return std::string();
    const int length = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                                           nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::nullopt;
    std::string result(static_cast<size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, result.data(),
                            needed, nullptr, nullptr) != needed)
        return std::nullopt;
    return result;
}

std::optional<std::wstring> utf16FromUtf8(std::string_view text) {
    if (text.empty())
        return std::wstring();
    const int length = static_cast<int>(text.size());
    const int needed =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0)
        return std::nullopt;
    // Counted in UTF-16 units: a four-byte emoji gives needed = 2, a surrogate pair.
    std::wstring result(static_cast<size_t>(needed), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, result.data(),
                            needed) != needed)
        return std::nullopt;
    return result;
}

} // namespace teko
