#pragma once
// Host name lookups behind an interface, so that the code that pins server domains can be
// given answers without the system's resolver (tests decide them; a slow or failing
// resolver can be played). The system resolver is QHostInfo.

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;

class NameResolver {
public:
    struct Answer {
        QList<QHostAddress> addresses; // in the resolver's order, any address family
        std::optional<QString> error;  // the resolver's reason when the lookup failed
    };
    using Callback = std::function<void(const Answer&)>;

    virtual ~NameResolver() = default;

    // Starts looking `name` up and answers an id for abort(). `callback` is called once on
    // the thread of `context` (possibly before lookup returns), and never after the lookup
    // was aborted or `context` destroyed.
    virtual int lookup(const QString& name, QObject* context, Callback callback) = 0;
    // Abandons a lookup that has not answered yet; unknown and finished ids are ignored.
    virtual void abort(int id) = 0;

    // The system's resolver (QHostInfo). Lives for the whole program.
    static NameResolver& system();
};
