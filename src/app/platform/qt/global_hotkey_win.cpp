#include "platform/qt/global_hotkey_win.h"

#include <QList>

namespace {

struct HostHotkey {
    // Until the host says otherwise the combination counts as registered: the host registers
    // it while it creates its window, before the application's root (and this) exists.
    bool registered = true;
    QList<GlobalHotkey*> receivers;
};

HostHotkey& hostHotkey() {
    static HostHotkey state;
    return state;
}

} // namespace

GlobalHotkey::GlobalHotkey(QObject* parent) : QObject(parent) {
    HostHotkey& host = hostHotkey();
    _available = host.registered;
    if (!_available) {
        _reason = QStringLiteral("Ctrl+Alt+V is registered by another program");
    }
    host.receivers.append(this);
}

GlobalHotkey::~GlobalHotkey() {
    hostHotkey().receivers.removeOne(this);
}

void GlobalHotkey::hostRegistered(bool registered) {
    hostHotkey().registered = registered;
}

void GlobalHotkey::hostPressed() {
    // A copy: a receiver may be destroyed by what its press sets off.
    const QList<GlobalHotkey*> receivers = hostHotkey().receivers;
    for (GlobalHotkey* receiver : receivers) {
        if (hostHotkey().receivers.contains(receiver)) {
            emit receiver->activated();
        }
    }
}
