#pragma once
// The choice of a replacement for a selected server that stopped answering: prefer a server
// on the same host (the same machine behind another transport), by transport, then by delay;
// otherwise the fastest living server.

#include "features/profiles/profile.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace AutoFallback {

// Lower is preferred: 0 plain VLESS, 1 VLESS over xhttp/splithttp, 2 Hysteria2, 3 the rest.
int transportRank(const Profile& profile);

// A living server (a delay of 0 ms or more in `delays`) other than `current`, or nothing.
std::optional<Profile> pickFallback(const Profile& current, const QList<Profile>& servers,
                                    const QMap<QString, int>& delays);

} // namespace AutoFallback
