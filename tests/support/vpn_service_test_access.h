#pragma once
// What only tests do to a VPN service: forget the session while the tunnel keeps running, as
// when the program's state was rebuilt around a core it did not start itself; lets tests
// reach adoption.

#include "services/vpn_service.h"

struct VpnServiceTestAccess {
    static void forgetSession(VpnService& service) { service._current.reset(); }
};
