#pragma once
// Finding the scope above an object of the window: through its visual parents and its
// object parents both, so the contents of a popup (shown on the window's overlay, away from
// where it was declared) still reach the scope around the declaration.

#include <QObject>
#include <QString>

namespace ScopeLookup {

// The nearest object above `from` (or `from` itself) that `isScope` accepts; nothing when
// there is none.
QObject* find(QObject* from, bool (*isScope)(const QObject*));

// A readable name of the object that asked, for the error: its QML type and file.
QString callerName(const QObject* caller);

// Raises a JavaScript error in the engine that runs `caller` (and warns with the caller's
// place in its file) saying that `scope` was not found above it.
void failMissingScope(QObject* caller, const char* scope, const char* lookup);

} // namespace ScopeLookup
