/*
 * Reduces the stored profiles and the tunnel's status to one power value; the AppState overload
 * only gathers the two inputs.
 */
#include "power_state.h"

#include "state/app_state.h"

PowerState::Value powerStateOf(bool hasProfiles, ConnectionStatus status) {
    if (!hasProfiles) {
        return PowerState::Empty;
    }
    switch (status) {
    case ConnectionStatus::connected:
        return PowerState::On;
    case ConnectionStatus::connecting:
        return PowerState::Connecting;
    // Leaves the switch for the shared return below.
    case ConnectionStatus::disconnected:
        break;
    }
    return PowerState::Off;
}

PowerState::Value powerStateOf(const AppState& state) {
    return powerStateOf(!state.profiles().isEmpty(), state.status());
}
