// Pure pieces of the Windows programs: the strict text conversion, the quoting of
// the host's argument and the DPI scaling of the window rectangle.
#include "check.h"

#include "link_forwarder.h"
#include "text_conversion.h"
#include "win32_window.h"

#include <shellapi.h>

#include <optional>

namespace {

// Valid text must convert to the exact bytes and back again; text with an unpaired surrogate must
// be refused as a whole.
void strictUtf8Conversion() {
    struct Row {
        const char* name;
        std::wstring utf16;
        // No value means the conversion must fail. The empty row holds an empty string instead,
        // since empty input is a success.
        std::optional<std::string> utf8;
    };
    // The rocket is the pair D83D DE80 in UTF-16, and the wrong-order row is the same two halves
    // swapped. Lone halves are appended as numbers because a string literal may not name a
    // surrogate by escape.
    const Row rows[] = {
        {"empty", L"", std::string()},
        {"ascii", L"teko://import?url=a%20b", std::string("teko://import?url=a%20b")},
        {"cyrillic", L"\u041f\u0440\u0438", std::string("\xd0\x9f\xd1\x80\xd0\xb8")},
        {"surrogate pair", L"\U0001F680", std::string("\xf0\x9f\x9a\x80")},
        {"lone high surrogate", std::wstring(L"a") + wchar_t(0xD800) + L"b", std::nullopt},
        {"lone low surrogate at the end", std::wstring(L"a") + wchar_t(0xDC00), std::nullopt},
        {"pair in the wrong order", std::wstring() + wchar_t(0xDE80) + wchar_t(0xD83D),
         std::nullopt},
    };
    for (const Row& row : rows) {
        tk::Context context(row.name);
        const std::optional<std::string> converted = teko::utf8FromUtf16(row.utf16);
        CHECK_EQ(converted.has_value(), row.utf8.has_value());
        if (converted && row.utf8) {
            CHECK_EQ(*converted, *row.utf8);
            CHECK(teko::utf16FromUtf8(*converted) == row.utf16);
        }
    }
}

// Whatever the link, the host must read back exactly one argument equal to it.
void quotedArgumentReadsBackUnchanged() {
    // Trailing backslashes are the hard case: CommandLineToArgvW reads a backslash before a quote
    // as an escape, so those before the closing quote must be doubled. Backslashes elsewhere stand
    // for themselves.
    const std::wstring links[] = {
        L"teko://import?url=abc",
        L"teko://with spaces and\ttab",
        L"teko://trailing\\",
        L"teko://two trailing\\\\",
        L"teko://inner\\back\\\\slashes",
        L"teko://\u041f\u0440\u0438\u0432\u0435\u0442 \U0001F680\\",
        L"teko://",
    };
    for (const std::wstring& link : links) {
        tk::Context context(tk::narrow(link));
        // The first entry is parsed by rules of its own, so a program name takes that place and
        // the link becomes argv[1].
        const std::wstring commandLine = L"teko_vpn.exe " + teko::quotedArgument(link);
        int count = 0;
        wchar_t** argv = CommandLineToArgvW(commandLine.c_str(), &count);
        REQUIRE(argv != nullptr);
        CHECK_EQ(count, 2);
        if (count == 2)
            CHECK_EQ(std::wstring(argv[1]), link);
        // The array and its strings are one allocation, released by this single call.
        LocalFree(argv);
    }
}

void windowRectangleScalesWithDpi() {
    struct Row {
        UINT dpi;
        teko::Win32Window::Rect expected;
    };
    // Scaling is by dpi / 96: at 120 the factor is 1.25, so 10 becomes 12.5 and is cut to 12,
    // while 1280 becomes exactly 1600.
    const Row rows[] = {
        {96, {10, 10, 1280, 720}},   {120, {12, 12, 1600, 900}}, {144, {15, 15, 1920, 1080}},
        {168, {17, 17, 2240, 1260}}, // 175 %: 17.5 is truncated, not rounded
        {192, {20, 20, 2560, 1440}},
    };
    for (const Row& row : rows) {
        tk::Context context("dpi " + std::to_string(row.dpi));
        const teko::Win32Window::Rect scaled = teko::scaleToDpi({10, 10}, {1280, 720}, row.dpi);
        CHECK_EQ(scaled.x, row.expected.x);
        CHECK_EQ(scaled.y, row.expected.y);
        CHECK_EQ(scaled.width, row.expected.width);
        CHECK_EQ(scaled.height, row.expected.height);
    }
    // At 144 the factor is 1.5, and each of these inputs lands on a half: -10.5, 4.5, 499.5 and
    // 1.5. Rounding down would give -11 for x, and rounding to nearest would give 500 for the
    // width.
    const teko::Win32Window::Rect odd = teko::scaleToDpi({-7, 3}, {333, 1}, 144);
    CHECK_EQ(odd.x, -10); // toward zero, as a cast truncates
    CHECK_EQ(odd.y, 4);
    CHECK_EQ(odd.width, 499);
    CHECK_EQ(odd.height, 1);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    return tk::runAll(
        {
            {"strict UTF-16 to UTF-8 conversion", strictUtf8Conversion},
            {"quoted host argument reads back unchanged", quotedArgumentReadsBackUnchanged},
            {"window rectangle scales with the DPI", windowRectangleScalesWithDpi},
        },
        argc, argv);
}
