#pragma once
// Which process listens on a TCP port, from the system's TCP table. Plain Win32 (no Qt), so
// the Windows tree builds and tests it under Wine.

namespace TcpListeners {

// True when the process with this id owns an IPv4 or IPv6 TCP socket listening on the port
// (on the loopback or any address). False when it does not or the table cannot be read.
bool processListensOn(unsigned long pid, unsigned short port);

} // namespace TcpListeners
