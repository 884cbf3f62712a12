#pragma once
// The stable random identifier the device presents to subscription providers, and the
// identification headers sent with every subscription request.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class KvStore;

class DeviceId {
public:
    static constexpr const char* storeKey = "subscription_hwid";

    // On the process-wide store; throws its StateError when the store is not open.
    DeviceId();
    explicit DeviceId(KvStore& store);

    // The stored identifier; a new one (16 lower-case hex digits from 8 secure random bytes)
    // is made and stored when none of at least 16 characters is stored.
    QString value();
    // "x-hwid", "x-device-os", "x-ver-os", in this order.
    QList<QPair<QByteArray, QByteArray>> headers();

    // The first word of the operating system's version as the platform reports it.
    static QString osVersionWord();

private:
    KvStore& _store;
};
