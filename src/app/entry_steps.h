#pragma once
// The steps both entry sequences take (the Linux program's and the Windows host's embedding):
// naming the application once it exists, reading the settings and the language, and the two
// error hooks.

#include <future>

class QQmlEngine;

namespace EntrySteps {

// Step 1 once the application object exists: its title, version and controls style.
void nameApplication();
// Step 3 begun on a thread of its own: the settings store read (and brought up to date)
// while the caller goes on. Nothing may use the store until readSettings() has waited for it.
std::future<void> startReadingStore();
// Steps 2–5: the font licences, the settings store (or the end of the reading `store` began),
// the language and TV detection.
void readSettings(std::future<void>* store = nullptr);
// Step 8: errors of the interface reported (the report, then the error type and its text),
// and anything escaping to the top of the event loop reported before the program ends.
void installErrorHooks(QQmlEngine* engine);

} // namespace EntrySteps
