#pragma once
// The steps both entry sequences take (the Linux program's and the Windows host's embedding):
// naming the application once it exists, reading the settings and the language, and the two
// error hooks.

class QQmlEngine;

namespace EntrySteps {

// Step 1 once the application object exists: its title, version and controls style.
void nameApplication();
// Steps 2–5: the font licences, the settings store, the language and TV detection.
void readSettings();
// Step 8: errors of the interface reported (the report, then the error type and its text),
// and anything escaping to the top of the event loop reported before the program ends.
void installErrorHooks(QQmlEngine* engine);

} // namespace EntrySteps
