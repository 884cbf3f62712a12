#pragma once
// Helpers shared by the configuration tests: JSON written in the test as text, compared as
// values (key order included, since the core's files keep the order they are written in),
// and the event log lines a step produced.

#include "features/profiles/profile.h"
#include "utils/json.h"
#include "utils/logger.h"

#include <QStringList>
#include <QTest>

namespace ConfigTest {

inline Json json(const char* text) {
    return Json::parse(text);
}

inline QByteArray pretty(const Json& value) {
    return QByteArray::fromStdString(value.dump(2));
}

// Every log line added since the last clear, in order.
inline QStringList logLines() {
    QStringList lines;
    for (const VpnLogEntry& entry : vpnLogBuffer().entries()) {
        lines.append(entry.message());
    }
    return lines;
}

// A stored server as the builder gets it: only id, name and link matter there.
inline Profile server(const QString& id, const QString& name, const QString& rawKey) {
    return Profile(id, name, ProfileProtocol::vless, QStringLiteral("h"), 443, std::nullopt, true,
                   rawKey, std::nullopt, name, std::nullopt, std::nullopt);
}

} // namespace ConfigTest

// Equal JSON values, key order included; on failure both sides are printed.
#define COMPARE_JSON(actual, expected)                                                             \
    do {                                                                                           \
        const Json actualValue_ = (actual);                                                        \
        const Json expectedValue_ = (expected);                                                    \
        QVERIFY2(actualValue_ == expectedValue_,                                                   \
                 ("\n  actual:   " + ConfigTest::pretty(actualValue_) +                            \
                  "\n  expected: " + ConfigTest::pretty(expectedValue_))                           \
                     .constData());                                                                \
    } while (false)
