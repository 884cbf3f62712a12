#pragma once
// Messages of the interface: Tunnel configuration, routing and the engine.

#include <QString>

class MessageSource;

class TunnelMessages {
public:
    virtual ~TunnelMessages() = default;

protected:
    virtual const MessageSource& messages() const = 0;
};
