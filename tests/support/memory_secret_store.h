/*
 * Keeps secrets in a plain map that a test can fill and inspect directly, behind the SecretStore
 * coroutines. Setting failReads or failWrites makes read() or write() throw Failure before the map
 * is touched.
 */
#pragma once
// Secure storage in memory for the account tests, with failures on demand.

#include "platform/secret_store.h"
#include "utils/errors.h"

#include <QMap>

class MemorySecretStore final : public SecretStore {
public:
    QMap<QString, QString> entries;
    bool failReads = false;
    bool failWrites = false;
    int removeAllCalls = 0;

    // The throw happens inside the coroutine, so the caller meets it on awaiting the task. A
    // missing key gives nullopt, while a stored empty string comes back as a value.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (failReads) {
            throw Failure(QStringLiteral("the keyring is locked"));
        }
        const auto it = entries.constFind(key);
        co_return it == entries.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(QString key, QString value) override {
        if (failWrites) {
            throw Failure(QStringLiteral("the keyring refused the entry"));
        }
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        entries.remove(key);
        co_return;
    }
    // Counts calls even when the map is already empty; neither failure flag affects removal.
    QCoro::Task<> removeAll() override {
        ++removeAllCalls;
        entries.clear();
        co_return;
    }
};
