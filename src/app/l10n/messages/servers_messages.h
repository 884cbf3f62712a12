#pragma once
// Messages of the interface: Server profiles, share links and server display names.

#include <QString>

class MessageSource;

class ServersMessages {
public:
    virtual ~ServersMessages() = default;

    // The name of a stored server that has none.
    QString profileUntitled() const;
    // The name of an imported server whose link carries none.
    QString profileNewName() const;

protected:
    virtual const MessageSource& messages() const = 0;
};
