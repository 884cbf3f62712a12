#pragma once
// Secure storage through QtKeychain: the Secret Service (over D-Bus) on Linux, the
// Credential Manager on Windows. There is no fallback to a plain file: when the platform's
// service is missing, every operation fails.

#include "platform/secret_store.h"

#include <QStringList>

class KeychainSecretStore final : public SecretStore {
public:
    // Entries live under `service`; `keys` are all the entries removeAll deletes.
    KeychainSecretStore(QString service, QStringList keys);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<> removeAll() override;

    // The service name the program's entries are kept under.
    static QString defaultService();

private:
    QString _service;
    QStringList _keys;
};
