// A helper for core_process_test: "sleep" waits a minute; "parent" and "parent-unadopted"
// start "sleep" as a child (put into the program's kill-on-close job, or not), print the
// child's process id and a line break, then wait a minute themselves.
#include "kill_on_close_job_win.h"

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"sleep") {
        Sleep(60000);
        return 0;
    }
    if (mode != L"parent" && mode != L"parent-unadopted")
        return 2;
    std::wstring commandLine = L"\"" + std::wstring(argv[0]) + L"\" sleep";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return 3;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    if (mode == L"parent" && !KillOnCloseJob::adopt(info.dwProcessId))
        return 4;
    std::printf("%lu\n", info.dwProcessId);
    std::fflush(stdout);
    Sleep(60000);
    return 0;
}
