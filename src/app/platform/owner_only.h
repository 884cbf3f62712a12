#pragma once
// Folders and files only their owner may use. The data folder holds the server credentials
// (the store, the core's configuration) and what the core writes (its log, its pid file),
// so everything the program creates in it is owner-only whatever the umask: folders 0700,
// files 0600. On Windows the folders inherit the user profile's access list, which is
// owner-only already, and these helpers leave the system's defaults alone.

#include <QFileDevice>
#include <QString>

namespace OwnerOnly {

// What a new file of ours is created with.
inline constexpr QFileDevice::Permissions filePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates the folder and any missing parents, each new one owner-only, and makes the folder
// itself owner-only when it was there already. Parents that exist are left as they are.
// Answers whether the folder exists afterwards.
bool makeDir(const QString& path);
// Makes an existing file owner-only; answers false when it could not.
bool restrictFile(const QString& path);

} // namespace OwnerOnly
