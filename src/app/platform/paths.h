#pragma once
// Where the program keeps its files: the per-user application-support folder (overridable
// with TEKO_DATA_DIR or tekoctl --data-dir) and the user's documents folder.

#include <QString>

#include <optional>

namespace Paths {

// Sets the organisation and application names the platform folders are derived from.
// Both the window program and tekoctl call it first, so they share one folder.
void applyIdentity();
// Overrides the application-support folder for this process (tekoctl --data-dir).
void setDataDirOverride(const QString& dir);
// The application-support folder (not created here).
QString appSupportDir();
// The user's documents folder, or nothing when the platform has none.
std::optional<QString> documentsDir();

} // namespace Paths
