#include "tcp_listeners_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <vector>

namespace TcpListeners {

namespace {

// Reads one of the owner-tagged listener tables; the size can grow between the two calls.
template <typename Table>
bool readTable(ULONG family, std::vector<unsigned char>& buffer) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD result = GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE,
                                                 family, TCP_TABLE_OWNER_PID_LISTENER, 0);
        if (result == NO_ERROR) {
            return true;
        }
        if (result != ERROR_INSUFFICIENT_BUFFER) {
            return false;
        }
        buffer.resize(size + sizeof(typename Table::value_type) * 8);
    }
    return false;
}

struct Ipv4 {
    using value_type = MIB_TCPROW_OWNER_PID;
};
struct Ipv6 {
    using value_type = MIB_TCP6ROW_OWNER_PID;
};

} // namespace

bool processListensOn(unsigned long pid, unsigned short port) {
    if (pid == 0) {
        return false;
    }
    std::vector<unsigned char> buffer;
    if (readTable<Ipv4>(AF_INET, buffer)) {
        const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = table->table[i];
            // The port is in network byte order in the low 16 bits.
            if (row.dwOwningPid == pid && ntohs(static_cast<u_short>(row.dwLocalPort)) == port) {
                return true;
            }
        }
    }
    buffer.clear();
    if (readTable<Ipv6>(AF_INET6, buffer)) {
        const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
            if (row.dwOwningPid == pid && ntohs(static_cast<u_short>(row.dwLocalPort)) == port) {
                return true;
            }
        }
    }
    return false;
}

} // namespace TcpListeners
