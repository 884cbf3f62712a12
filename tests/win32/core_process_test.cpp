// The Windows side of running the core under Wine: listeners matched by owner and port, the
// ports read from the system's TCP table, and a child in the program's kill-on-close job
// ending when the program is killed (real processes).
#include "check.h"
#include "test_support.h"

#include "kill_on_close_job_win.h"
#include "tcp_listeners_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A listening socket on a port the system picks, closed when it goes.
class Listener {
public:
    Listener() {
        _socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (_socket == INVALID_SOCKET ||
            bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(_socket, 4) != 0)
            return;
        int length = sizeof address;
        getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
    }
    ~Listener() { close(); }
    void close() {
        if (_socket != INVALID_SOCKET)
            closesocket(_socket);
        _socket = INVALID_SOCKET;
    }
    unsigned short port() const { return _port; }

private:
    SOCKET _socket = INVALID_SOCKET;
    unsigned short _port = 0;
};

void listenerMatchedByOwnerAndPort() {
    using TcpListeners::Listener;
    const std::vector<Listener> table = {{4, 445}, {1200, 10813}, {1300, 10815}, {0, 10900}};
    struct Row {
        const char* name;
        unsigned long pid;
        unsigned short port;
        bool listens;
    };
    const Row rows[] = {
        {"the owner on its port", 1200, 10813, true},
        {"another process on that port", 1300, 10813, false},
        {"the owner on another port", 1200, 10815, false},
        {"an owner the system could not name", 0, 10900, false},
        {"nobody on the port", 1200, 20000, false},
    };
    for (const Row& row : rows) {
        tk::Context context(row.name);
        CHECK_EQ(TcpListeners::processListensOn(table, row.pid, row.port), row.listens);
    }
}

// Wine reads the system table but names no owners (every pid is 0), so only the ports can
// be checked here; the owners are Windows-only.
void listeningPortReadFromTheSystemTable() {
    WSADATA data;
    REQUIRE(WSAStartup(MAKEWORD(2, 2), &data) == 0);
    Listener listener;
    REQUIRE(listener.port() != 0);
    const auto listed = [](unsigned short port) {
        for (const TcpListeners::Listener& entry : TcpListeners::all()) {
            if (entry.port == port)
                return true;
        }
        return false;
    };
    CHECK(listed(listener.port()));
    const unsigned short port = listener.port();
    listener.close();
    CHECK(!listed(port));
    WSACleanup();
}

// Starts the helper in `mode`, answers its handle and the id of the child it started.
bool startParent(const std::wstring& mode, PROCESS_INFORMATION& parent, DWORD& childPid) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return false;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring commandLine = L"\"" + tk::programFolder() + L"core_process_helper.exe\" " + mode;
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &parent);
    CloseHandle(writeEnd);
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (started && line.size() < 32 && ReadFile(readEnd, &c, 1, &got, nullptr) && got == 1 &&
           c != '\n')
        line += c;
    CloseHandle(readEnd);
    if (!started)
        return false;
    childPid = static_cast<DWORD>(std::strtoul(line.c_str(), nullptr, 10));
    return childPid != 0;
}

void childEndsWhenTheProgramIsKilled() {
    struct Row {
        const char* name;
        const wchar_t* mode;
        bool childEnds;
    };
    const Row rows[] = {
        {"child in the job", L"parent", true},
        // Shows the check can fail: without the job the child outlives its parent.
        {"child outside any job", L"parent-unadopted", false},
    };
    for (const Row& row : rows) {
        tk::Context context(row.name);
        PROCESS_INFORMATION parent = {};
        DWORD childPid = 0;
        REQUIRE(startParent(row.mode, parent, childPid));
        HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, childPid);
        REQUIRE(child != nullptr);
        CHECK_EQ(WaitForSingleObject(child, 200), static_cast<DWORD>(WAIT_TIMEOUT));

        TerminateProcess(parent.hProcess, 9);
        WaitForSingleObject(parent.hProcess, 5000);
        const DWORD waited = WaitForSingleObject(child, 5000);
        CHECK_EQ(waited == WAIT_OBJECT_0, row.childEnds);

        TerminateProcess(child, 0);
        CloseHandle(child);
        CloseHandle(parent.hProcess);
        CloseHandle(parent.hThread);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    return tk::runAll(
        {
            {"listener matched by owner and port", listenerMatchedByOwnerAndPort},
            {"listening port read from the system table", listeningPortReadFromTheSystemTable},
            {"child ends when the program is killed", childEndsWhenTheProgramIsKilled},
        },
        argc, argv);
}
