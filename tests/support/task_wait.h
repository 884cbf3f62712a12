#pragma once
// Runs a coroutine to its end on the test's event loop. QCoro::waitFor of the QCoro release
// we build with never returns when the task throws, so a failing task would hang the test
// until CTest's time-out; these waits rethrow the failure, and end the test when the task
// never finishes.

#include "utils/errors.h"

#include <QCoroTask>
#include <QString>
#include <QTest>

#include <exception>
#include <optional>

namespace TestSupport {

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error,
                      bool* done) {
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
inline QCoro::Task<> capture(QCoro::Task<> task, std::exception_ptr* error, bool* done) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
} // namespace detail

// Runs a task to its end and answers its result, rethrowing its failure.
template <typename T> T await(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<> runner = detail::capture(std::move(task), &value, &error, &done);
    if (!QTest::qWaitFor([&] { return done; }, 120000)) {
        qFatal("task did not finish");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*value);
}
inline void await(QCoro::Task<> task) {
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<> runner = detail::capture(std::move(task), &error, &done);
    if (!QTest::qWaitFor([&] { return done; }, 120000)) {
        qFatal("task did not finish");
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

// Runs a task to its end, answering the message of the failure it raised (nothing when it
// completed).
inline std::optional<QString> failureOf(QCoro::Task<> task) {
    try {
        await(std::move(task));
    } catch (const Failure& failure) {
        return failure.message();
    } catch (const StateError& error) {
        return error.message();
    }
    return std::nullopt;
}

} // namespace TestSupport
