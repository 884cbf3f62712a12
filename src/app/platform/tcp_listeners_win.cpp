#include "tcp_listeners_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>

namespace TcpListeners {

namespace {

// Reads one of the owner-tagged listener tables; it can grow between the size query and
// the read, hence the retries.
bool readTable(ULONG family, std::vector<unsigned char>& buffer) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD result = GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size,
                                                 FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
        if (result == NO_ERROR && !buffer.empty()) {
            return true;
        }
        if (result != ERROR_INSUFFICIENT_BUFFER && result != NO_ERROR) {
            return false;
        }
        buffer.resize(size + 1024);
    }
    return false;
}

// The table's port field holds the port in network byte order in its low 16 bits.
unsigned short hostPort(DWORD field) {
    return ntohs(static_cast<u_short>(field & 0xFFFF));
}

template <typename Table>
void collect(const std::vector<unsigned char>& buffer, std::vector<Listener>& out) {
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        out.push_back(Listener{table->table[i].dwOwningPid, hostPort(table->table[i].dwLocalPort)});
    }
}

} // namespace

std::vector<Listener> all() {
    std::vector<Listener> listeners;
    std::vector<unsigned char> buffer;
    if (readTable(AF_INET, buffer)) {
        collect<MIB_TCPTABLE_OWNER_PID>(buffer, listeners);
    }
    buffer.clear();
    if (readTable(AF_INET6, buffer)) {
        collect<MIB_TCP6TABLE_OWNER_PID>(buffer, listeners);
    }
    return listeners;
}

bool processListensOn(const std::vector<Listener>& listeners, unsigned long pid,
                      unsigned short port) {
    if (pid == 0) {
        // The system idle process: what the table says when it cannot tell.
        return false;
    }
    for (const Listener& listener : listeners) {
        if (listener.pid == pid && listener.port == port) {
            return true;
        }
    }
    return false;
}

bool processListensOn(unsigned long pid, unsigned short port) {
    return processListensOn(all(), pid, port);
}

} // namespace TcpListeners
