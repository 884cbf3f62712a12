// Fuzzes the reading of a provider's response headers: any header lines must give metadata
// without a crash or an exception, and the metadata must store and read back.
#include "features/subscriptions/subscription_headers.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    // "Name: value" lines, the way the network layer hands them over.
    HttpHeaders headers;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            headers.append({line.left(colon), line.mid(colon + 1)});
        } else {
            headers.append({line, QString()});
        }
    }
    const SubscriptionHeaders::Reading reading = SubscriptionHeaders::readChecked(headers);
    const SubscriptionMeta meta = SubscriptionMeta::fromHeaders(headers);

    // What we store must be readable again.
    const Json stored = Json::parse(dumpCompactUtf8(meta.toJson()));
    if (!SubscriptionMeta::fromJson(stored)) {
        std::abort();
    }
    if (reading.meta.title != meta.title || reading.meta.perAppProxy != meta.perAppProxy) {
        std::abort();
    }

    // The decoders on their own, on the whole input as one value.
    SubscriptionHeaders::decodeBase64(text);
    SubscriptionHeaders::decodeBase64Marker(text);
    SubscriptionHeaders::contentDispositionFileName(text);
    SubscriptionHeaders::parseUserInfo(text);
    SubscriptionHeaders::flag(text, true);
    return 0;
}
