#pragma once
// Messages of the interface: Server profiles, share links and server display names.

#include <QString>

class MessageSource;

class ServersMessages {
public:
    virtual ~ServersMessages() = default;

protected:
    virtual const MessageSource& messages() const = 0;
};
