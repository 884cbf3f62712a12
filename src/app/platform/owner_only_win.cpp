#include "platform/owner_only.h"

#include <QDir>

namespace OwnerOnly {

// The folders lie under the user's profile, whose access list already keeps other users
// out; Qt's permission bits would only toggle the read-only attribute here.
bool makeDir(const QString& path) {
    return QDir().mkpath(path);
}

bool restrictFile(const QString&) {
    return true;
}

} // namespace OwnerOnly
