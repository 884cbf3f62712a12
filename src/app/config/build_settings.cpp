/*
 * Looks the endpoint up in the environment on each call and caches nothing, so a changed override
 * counts from the next call on; a missing one is fatal only under test.
 */
#include "config/build_settings.h"

#include <QByteArray>

namespace BuildSettings {

QString value(const Endpoint& endpoint) {
    const QByteArray variable = QByteArray("TEKO_") + endpoint.name;
    const QByteArray override = qgetenv(variable.constData());
    if (!override.isEmpty()) {
        return QString::fromUtf8(override);
    }
    if (qEnvironmentVariableIsSet(testEnvironmentVariable)) {
        qFatal("%s is not set in a test environment: the built-in %s would leave this machine",
               variable.constData(), endpoint.defaultValue);
    }
    return QString::fromUtf8(endpoint.defaultValue);
}

} // namespace BuildSettings
