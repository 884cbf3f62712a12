// Preloaded into every test process (and the programs the tests start) so that a test
// cannot reach past this machine's loopback. Connections and datagrams to an address
// outside 127.0.0.0/8 and ::1, and name lookups of anything but "localhost", are refused:
// the attempt is written to standard error and to the file named by TEKO_NETWORK_GUARD_LOG
// (which the suite checks once every test has run), and the process aborts, so the test
// fails where it happened. Local sockets (Unix, netlink) pass untouched.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Writes one line to standard error and to the guard's log, then aborts. Only async-signal
// safe calls: the guard may be entered from anywhere.
[[noreturn]] void refuse(const char* what, const char* target) {
    char program[256] = "?";
    const int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t n = ::read(fd, program, sizeof(program) - 1);
        program[n > 0 ? n - 1 : 0] = '\0'; // drop the newline
        ::close(fd);
    }
    char line[768];
    const int length = std::snprintf(
        line, sizeof(line), "network guard: %s (pid %d) tried to %s %s; tests stay on loopback\n",
        program, int(::getpid()), what, target);
    const size_t size = length > 0 ? size_t(std::min<int>(length, int(sizeof(line)) - 1)) : 0;
    [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, line, size);
    if (const char* path = std::getenv("TEKO_NETWORK_GUARD_LOG"); path && *path) {
        const int log = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (log >= 0) {
            ignored = ::write(log, line, size);
            ::close(log);
        }
    }
    std::abort();
}

bool isLoopback(const sockaddr* address, socklen_t length, char* text, size_t textSize) {
    if (address == nullptr || length < socklen_t(sizeof(sa_family_t))) {
        return true;
    }
    if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        const uint32_t host = ntohl(in->sin_addr.s_addr);
        char ip[INET_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET, &in->sin_addr, ip, sizeof(ip));
        std::snprintf(text, textSize, "%s:%u", ip, unsigned(ntohs(in->sin_port)));
        // 127.0.0.0/8, and 0.0.0.0, which Linux takes as this machine.
        return (host >> 24) == 127 || host == 0;
    }
    if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        char ip[INET6_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET6, &in6->sin6_addr, ip, sizeof(ip));
        std::snprintf(text, textSize, "[%s]:%u", ip, unsigned(ntohs(in6->sin6_port)));
        const in6_addr& a = in6->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a)) {
            return true;
        }
        return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
    }
    return true; // Unix, netlink, AF_UNSPEC (a datagram socket's disconnect): not the network
}

void check(const sockaddr* address, socklen_t length, const char* what) {
    char text[128] = "";
    if (!isLoopback(address, length, text, sizeof(text))) {
        refuse(what, text);
    }
}

bool isLocalName(const char* name) {
    if (name == nullptr) {
        return true; // the local wildcard or loopback address
    }
    unsigned char buffer[sizeof(in6_addr)];
    if (::inet_pton(AF_INET, name, buffer) == 1 || ::inet_pton(AF_INET6, name, buffer) == 1) {
        return true; // a literal: no lookup; connecting to it is checked on its own
    }
    const size_t length = std::strlen(name);
    auto endsWith = [&](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return length >= n && ::strcasecmp(name + length - n, suffix) == 0;
    };
    return ::strcasecmp(name, "localhost") == 0 || endsWith(".localhost") ||
           endsWith(".localhost.");
}

template <typename F> F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int connect(int fd, const sockaddr* address, socklen_t length) {
    check(address, length, "connect to");
    static const auto real = next<int (*)(int, const sockaddr*, socklen_t)>("connect");
    return real(fd, address, length);
}

ssize_t sendto(int fd, const void* buffer, size_t size, int flags, const sockaddr* address,
               socklen_t length) {
    check(address, length, "send a datagram to");
    static const auto real =
        next<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
    return real(fd, buffer, size, flags, address, length);
}

ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    if (message != nullptr) {
        check(static_cast<const sockaddr*>(message->msg_name), message->msg_namelen,
              "send a message to");
    }
    static const auto real = next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    return real(fd, message, flags);
}

int sendmmsg(int fd, mmsghdr* messages, unsigned int count, int flags) {
    for (unsigned int i = 0; messages != nullptr && i < count; ++i) {
        check(static_cast<const sockaddr*>(messages[i].msg_hdr.msg_name),
              messages[i].msg_hdr.msg_namelen, "send a message to");
    }
    static const auto real = next<int (*)(int, mmsghdr*, unsigned int, int)>("sendmmsg");
    return real(fd, messages, count, flags);
}

int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    if (!isLocalName(node)) {
        refuse("look up", node);
    }
    static const auto real =
        next<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>("getaddrinfo");
    return real(node, service, hints, result);
}

hostent* gethostbyname(const char* name) {
    if (!isLocalName(name)) {
        refuse("look up", name);
    }
    static const auto real = next<hostent* (*)(const char*)>("gethostbyname");
    return real(name);
}

hostent* gethostbyname2(const char* name, int family) {
    if (!isLocalName(name)) {
        refuse("look up", name);
    }
    static const auto real = next<hostent* (*)(const char*, int)>("gethostbyname2");
    return real(name, family);
}

} // extern "C"
