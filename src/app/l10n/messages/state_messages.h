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
    // The health check moved away from a server that stopped answering.
    QString autoSwitched(const QString& oldName, const QString& newName) const;

    // Former names, for callers not yet moved to the ones above.
    QString importAdded(const QString& name) const { return importAddedOne(name); }
    QString importServersAdded(qint64 count) const { return importAddedMany(count); }
    QString importSubscriptionFailed(const QString& error) const { return importSubscriptionLoadError(error); }
    QString fallbackSwitched(const QString& oldName, const QString& newName) const {
        return autoSwitched(oldName, newName);
    }

protected:
    virtual const MessageSource& messages() const = 0;
};
