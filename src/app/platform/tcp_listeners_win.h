#pragma once
// Which process listens on a TCP port, from the system's TCP table. Plain Win32 (no Qt), so
// the Windows tree builds and tests it under Wine.

#include <vector>

namespace TcpListeners {

struct Listener {
    unsigned long pid = 0;   // the owning process
    unsigned short port = 0; // host byte order
};

// Every IPv4 and IPv6 TCP socket in the listening state (on the loopback or any address);
// empty when the table cannot be read.
std::vector<Listener> all();
// True when one of the listeners on the port belongs to the process.
bool processListensOn(const std::vector<Listener>& listeners, unsigned long pid,
                      unsigned short port);
// The same for the system's table now.
bool processListensOn(unsigned long pid, unsigned short port);

} // namespace TcpListeners
