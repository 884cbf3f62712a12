#include "utils/async.h"

#include "utils/errors.h"

#include <cstdio>

void reportUncaughtError(const std::exception_ptr& error) {
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (...) {
        text = currentErrorText();
    }
    // C++ exceptions carry no stack trace; the line stays so the report keeps its shape.
    std::fprintf(stderr, "Uncaught error: %s\n(no stack trace)\n", text.toUtf8().constData());
    std::fflush(stderr);
}

namespace {
QCoro::Task<> guarded(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}
} // namespace

void detach(QCoro::Task<> task) {
    // The wrapper never throws, so nothing is lost when its own task is not awaited.
    guarded(std::move(task));
}
