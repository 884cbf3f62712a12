/*
 * Turns an exception into display text, taking the QString of the two error types directly and
 * reading any other what() as UTF-8.
 */
#include "utils/errors.h"

QString errorText(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const Failure*>(&error)) {
        return failure->text();
    }
    if (const auto* state = dynamic_cast<const StateError*>(&error)) {
        return state->text();
    }
    return QString::fromUtf8(error.what());
}

QString currentErrorText() {
    try {
        // Rethrows the exception being handled to learn its type; with none active, this ends the
        // program.
        throw;
    } catch (const std::exception& error) {
        return errorText(error);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
