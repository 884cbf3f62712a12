#pragma once
// Messages of the application state: import results and the automatic server switch.

#include <QString>

class MessageSource;

class StateMessages {
public:
    virtual ~StateMessages() = default;

    QString importUnsupportedKey() const;
    QString importUnrecognizedKey() const;
    // One server imported, by its name.
    QString importAddedOne(const QString& name) const;
    // Several servers imported at once.
    QString importAddedMany(qint64 count) const;
    // The subscription could not be downloaded; `error` is the failure's text form.
    QString importSubscriptionLoadError(const QString& error) const;
    // The import's changes could not be written to the settings; `reason` says why.
    QString saveFailed(const QString& reason) const;
    // The health check moved away from a server that stopped answering.
    QString autoSwitched(const QString& oldName, const QString& newName) const;

protected:
    virtual const MessageSource& messages() const = 0;
};
