/*
 * Buffers links until a listener exists and then passes them on directly. listen() empties the
 * backlog, starting with the command-line link, while deliver() either queues or forwards.
 */
#include "platform/qt/deep_link_source.h"

DeepLinkSource::DeepLinkSource(const QStringList& arguments, QObject* parent)
    : QObject(parent), _initial(linkFromArguments(arguments)) {}

std::optional<QString> DeepLinkSource::linkFromArguments(const QStringList& arguments) {
    if (arguments.size() < 2) {
        return std::nullopt;
    }
    const QString link = arguments.at(1).trimmed();
    if (link.isEmpty()) {
        return std::nullopt;
    }
    return link;
}

void DeepLinkSource::listen(std::function<void(const QString&)> listener) {
    _listener = std::move(listener);
    if (!_listener) {
        return;
    }
    if (!_initialTaken) {
        // Marked before the call, so a listener that calls listen() again from inside does not
        // receive the initial link twice.
        _initialTaken = true;
        if (_initial) {
            _listener(*_initial);
        }
    }
    // The listener may replace or cancel itself while links are delivered.
    while (!_pending.isEmpty() && _listener) {
        // Taken off the queue before the call for the same reason.
        const QString link = _pending.takeFirst();
        _listener(link);
    }
}

void DeepLinkSource::deliver(const QString& link) {
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    // After cancel() links collect here again and wait for the next listener.
    if (!_listener || !_initialTaken) {
        _pending.append(trimmed);
        return;
    }
    _listener(trimmed);
}
