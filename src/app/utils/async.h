#pragma once
// Fire-and-forget coroutines. QCoro drops an exception thrown in a task nobody awaits, so
// every detached task goes through here: a failure is reported as an uncaught error and the
// program goes on.

#include <QCoroTask>

#include <exception>
#include <functional>

// Prints "Uncaught error: " + the error, a line break and the stack trace to the console.
void reportUncaughtError(const std::exception_ptr& error);

// Runs the task to its end without waiting for it; a failure goes to reportUncaughtError.
void detach(QCoro::Task<> task);
