// A tiny test harness for the programs that run under Wine: named cases, checks
// that report and carry on, exit code 1 when any check failed.
#pragma once

#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace tk {

// Runs named cases in turn and reduces their checks to console lines and an exit code. The check
// macros call fail, which raises one shared counter and prints the contexts currently on a shared
// stack. runAll compares that counter before and after a case to tell whether it passed. Neither
// the counter nor the stack is locked, so checks and contexts belong on one thread at a time.
struct TestCase {
    const char* name;
    void (*run)();
};

// The static sits in an inline function, so all source files of a program that include this header
// share one counter. The reference lets fail raise it.
inline int& failureCount() {
    static int count = 0;
    return count;
}

inline std::vector<std::string>& contextStack() {
    static std::vector<std::string> stack;
    return stack;
}

// Names the table row being checked, so a failure says which one.
class Context {
public:
    explicit Context(std::string name) { contextStack().push_back(std::move(name)); }
    // Contexts must end in reverse order of creation, as scoped locals do. The early return in
    // REQUIRE also runs this, so no stale row name reaches the next case.
    ~Context() { contextStack().pop_back(); }
    // A copy would pop a second entry for a single push.
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

inline std::string narrow(const std::wstring& text) {
    // WideCharToMultiByte treats a length of zero as an error, so empty text never reaches it.
    if (text.empty())
        return std::string();
    // Lenient on purpose: this only prints; a lone surrogate shows as U+FFFD.
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    // The first call only measures. With an explicit input length no terminating zero is counted:
    // one U+00E9 gives 2, exactly the bytes the second call fills in.
    std::string result(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        needed, nullptr, nullptr);
    return result;
}

inline std::string show(const std::string& value) {
    std::string out = "\"";
    // Unsigned matters: with a signed char, bytes from 0x80 up would be negative, pass the test
    // for control characters and be escaped instead of printed as UTF-8.
    for (unsigned char c : value) {
        if (c < 0x20 || c == '"' || c == '\\') {
            char escaped[8];
            // A tab becomes \x09 and a quote \x22: four characters and a zero, within the eight
            // available.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
// Without this overload a string literal would pick the bool one, since pointer to bool is a
// standard conversion and beats building a std::string. The pointer must not be null.
inline std::string show(const char* value) {
    return show(std::string(value));
}
inline std::string show(const std::wstring& value) {
    return "L" + show(narrow(value));
}
// Chosen over the arithmetic template because a non-template wins an equal match; std::to_string
// would print 1 or 0.
inline std::string show(bool value) {
    return value ? "true" : "false";
}
template <typename T> std::enable_if_t<std::is_arithmetic_v<T>, std::string> show(T value) {
    return std::to_string(value);
}
// Each element goes through show again, so the element type needs its own overload. The numbers 4
// and 445 print as [4, 445].
template <typename T> std::string show(const std::vector<T>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? ", " : "") + show(values[i]);
    return out + "]";
}

inline void fail(const char* file, int line, const std::string& what) {
    ++failureCount();
    std::string where;
    for (const std::string& context : contextStack())
        where += "[" + context + "] ";
    std::printf("    FAILED %s:%d: %s%s\n", file, line, where.c_str(), what.c_str());
    // Flushed at once so the line is not lost in the buffer if the case crashes later.
    std::fflush(stdout);
}

// Runs all cases, or only those named on the command line.
inline int runAll(std::initializer_list<TestCase> cases, int argc, wchar_t** argv) {
    int failedCases = 0;
    for (const TestCase& test : cases) {
        if (argc > 1) {
            bool wanted = false;
            // Starts at 1 because argv[0] is the program. A name must match in full, and several
            // names select all their cases.
            for (int i = 1; i < argc; ++i)
                wanted = wanted || narrow(argv[i]) == test.name;
            if (!wanted)
                continue;
        }
        // The counter runs across cases, so only its growth during this case tells whether the
        // case failed.
        const int before = failureCount();
        const DWORD started = GetTickCount();
        std::printf("  %s ...\n", test.name);
        std::fflush(stdout);
        test.run();
        const bool passed = failureCount() == before;
        failedCases += passed ? 0 : 1;
        // The unsigned subtraction stays right even if the tick count wraps to zero during the
        // case.
        std::printf("  %s %s (%lu ms)\n", passed ? "ok  " : "FAIL", test.name,
                    static_cast<unsigned long>(GetTickCount() - started));
        std::fflush(stdout);
    }
    std::printf("%d case(s) failed, %d check(s) failed\n", failedCases, failureCount());
    return failureCount() == 0 ? 0 : 1;
}

} // namespace tk

// The do-while wrapper makes the macro one statement, so it works in an if without braces and
// takes a closing semicolon.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::tk::fail(__FILE__, __LINE__, #condition);                                            \
    } while (0)

// Binding to references evaluates each argument once, even though a failure uses it again for
// printing. Both types need an == between them and a show overload.
#define CHECK_EQ(actual, expected)                                                                 \
    do {                                                                                           \
        const auto& checkActual_ = (actual);                                                       \
        const auto& checkExpected_ = (expected);                                                   \
        if (!(checkActual_ == checkExpected_))                                                     \
            ::tk::fail(__FILE__, __LINE__,                                                         \
                       std::string(#actual " == " #expected ": got ") + ::tk::show(checkActual_) + \
                           ", expected " + ::tk::show(checkExpected_));                            \
    } while (0)

// Stops the current case when a precondition for the rest of it is missing.
#define REQUIRE(condition)                                                                         \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            ::tk::fail(__FILE__, __LINE__, "required: " #condition);                               \
            return;                                                                                \
        }                                                                                          \
    } while (0)
