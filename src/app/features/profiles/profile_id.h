#pragma once
// Profile ids and canonical queries. An id stays the same for the same server whatever the
// link's name and the order of its query: subscription (or "k"), protocol, host, port, user
// and the query sorted by name, with every unit that is no ASCII letter, digit, "_" or "-"
// turned into "-", since ids become core tags and map keys.

#include "features/profiles/profile.h"

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <optional>

// A query item as views: into the link, or into decoded copies that outlive its use.
struct QueryView {
    QStringView name;
    QStringView value;
};
using QueryViews = QVarLengthArray<QueryView, 24>;

namespace ProfileIds {

// The id of a server with these query items, which are sorted by name on the way (stably).
QString fromItems(const std::optional<QString>& subscriptionId, ProfileProtocol protocol,
                  QStringView host, int port, const std::optional<QString>& userId,
                  QueryViews& items);

} // namespace ProfileIds
