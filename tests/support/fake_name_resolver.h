#pragma once
// A name resolver whose answers the test sets: per name a list of addresses or a failure,
// given after a delay. It records what was asked, what was abandoned and how many lookups
// were outstanding at once. A name without an answer fails like an unknown host.

#include "platform/name_resolver.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <algorithm>

class FakeNameResolver final : public NameResolver {
public:
    struct Reply {
        QList<QHostAddress> addresses = {};
        std::optional<QString> error = std::nullopt;
        int delayMs = 0;
    };

    void answer(const QString& name, Reply reply) { _replies.insert(name, std::move(reply)); }

    int lookup(const QString& name, QObject* context, Callback callback) override {
        const int id = ++_lastId;
        _asked << name;
        const Reply reply =
            _replies.value(name, Reply{{}, QStringLiteral("Host %1 not found").arg(name), 0});
        // The timer belongs to the context: a context destroyed first takes the answer with it.
        auto* timer = new QTimer(context);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, reply, callback] {
            _pending.remove(id);
            timer->deleteLater();
            callback(Answer{reply.addresses, reply.error});
        });
        _pending.insert(id, timer);
        _peakPending = std::max(_peakPending, int(_pending.size()));
        timer->start(reply.delayMs);
        return id;
    }

    void abort(int id) override {
        const auto it = _pending.find(id);
        if (it == _pending.end()) {
            return;
        }
        _aborted << _asked.at(id - 1);
        delete it.value().data();
        _pending.erase(it);
    }

    // Every name asked for, in order, once per lookup.
    const QStringList& asked() const { return _asked; }
    // The names of lookups abandoned before they answered.
    const QStringList& aborted() const { return _aborted; }
    // The most lookups that were waiting for their answer at the same time.
    int peakPending() const { return _peakPending; }

private:
    QHash<QString, Reply> _replies;
    QHash<int, QPointer<QTimer>> _pending;
    QStringList _asked;
    QStringList _aborted;
    int _lastId = 0;
    int _peakPending = 0;
};
