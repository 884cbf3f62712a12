#pragma once
// What the connection screen shows: no server at all, or the tunnel's status. Exposed to
// QML as PowerState.Off, PowerState.Connecting, PowerState.On and PowerState.Empty.

#include "state/app_state_data.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class AppState;

namespace PowerState {
Q_NAMESPACE
QML_ELEMENT

enum Value { Off, Connecting, On, Empty };
Q_ENUM_NS(Value)

} // namespace PowerState

// No stored server gives Empty whatever the status; otherwise the status decides.
PowerState::Value powerStateOf(bool hasProfiles, ConnectionStatus status);
PowerState::Value powerStateOf(const AppState& state);
