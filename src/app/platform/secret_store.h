#pragma once
// The platform's secure storage for the few secrets this program keeps (the account token):
// the Secret Service on Linux, the Credential Manager on Windows. Every operation can fail
// (the service is missing or locked): reads and writes throw Failure with the reason.

#include <QString>

#include <QCoroTask>

#include <optional>

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Nothing when there is no entry under the key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // No entry under the key is no failure.
    virtual QCoro::Task<> remove(QString key) = 0;
    // Every entry this program keeps.
    virtual QCoro::Task<> removeAll() = 0;
};
