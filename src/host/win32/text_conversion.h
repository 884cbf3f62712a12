// UTF-16 ⇄ UTF-8 conversion with the strict rule: text that is not valid UTF-16
// (an unpaired surrogate) fails instead of being patched with U+FFFD, so nothing
// downstream ever sees a silently altered link or argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace teko {

std::optional<std::string> utf8FromUtf16(std::wstring_view text);
std::optional<std::wstring> utf16FromUtf8(std::string_view text);

} // namespace teko
