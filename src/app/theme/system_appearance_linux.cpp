/*
 * Follows the desktop's look over D-Bus without blocking the window. Construction sets a guess
 * from the palette, subscribes to changes and sends the readings; replies and change signals both
 * end in apply, which feeds the base class setters. A failed animation reading goes on to a
 * gsettings process. Every reading and process started is counted in _pending, and settledChanged
 * fires when that count returns to zero.
 */
#include "system_appearance_linux.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// Read answers a variant that holds the setting's variant: unwrap every layer.
QVariant unwrap(QVariant value) {
    // A loop rather than a fixed depth, because a change signal carries one layer fewer than a
    // Read reply; a plain value passes through untouched.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

} // namespace

SystemAppearance* SystemAppearance::createPlatform(Follow follow, QObject* parent) {
    // The timeout and the gsettings fallback keep their defaults, 1500 ms and on.
    PortalAppearance::Options options;
    options.followScheme = follow.scheme;
    options.followMotion = follow.motion;
    return new PortalAppearance(QDBusConnection::sessionBus(), options, parent);
}

PortalAppearance::PortalAppearance(const QDBusConnection& bus, Options options, QObject* parent)
    : SystemAppearance(parent), _bus(bus), _options(options) {
    if (_options.followScheme) {
        // Gives a usable value before any reply arrives; the portal's answer may replace it later.
        setDark(paletteLooksDark());
        if (qApp != nullptr) {
            // Installed only when the scheme is followed, so eventFilter need not check the option
            // again.
            qApp->installEventFilter(this);
        }
    }
    // Without a bus no reading can be sent. The scheme then stays with the palette, and only the
    // animation setting has another source.
    if (!_bus.isConnected()) {
        if (_options.followMotion && _options.gsettingsFallback) {
            readMotionWithGsettings();
        }
        return;
    }
    listen();
    // A portal that starts later (activated by the first reading, or launched after us) was
    // not there to be matched when the subscription was made, and its changes would not
    // arrive: subscribe again and read again when it appears.
    auto* watcher = new QDBusServiceWatcher(portalService, _bus,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        listen();
        readAll();
    });
    // Sent after listen, so a change made while the readings are under way is not missed.
    readAll();
}

void PortalAppearance::readAll() {
    if (_options.followScheme) {
        read(appearanceGroup, schemeKey);
    }
    if (_options.followMotion) {
        read(interfaceGroup, animationsKey);
    }
}

void PortalAppearance::listen() {
    const QString signal = QStringLiteral("SettingChanged");
    const char* slot = SLOT(onSettingChanged(QString, QString, QDBusVariant));
    // Removing the old subscription first makes the connect below a fresh one when the portal
    // reappears, and leaves one delivery per change. On the first call there is nothing to remove.
    _bus.disconnect(portalService, portalPath, settingsInterface, signal, this, slot);
    _bus.connect(portalService, portalPath, settingsInterface, signal, this, slot);
}

void PortalAppearance::read(const QString& group, const QString& key) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    message << group << key;
    // Counted before the call goes out; onReadFinished takes it back through finishOne, on success
    // and failure alike.
    ++_pending;
    // An unanswered call ends as an error reply after the timeout, so finished still arrives and
    // the count cannot hang.
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(message, _options.timeoutMs), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this,
        [this, group, key](QDBusPendingCallWatcher* call) { onReadFinished(call, group, key); });
}

void PortalAppearance::onReadFinished(QDBusPendingCallWatcher* call, const QString& group,
                                      const QString& key) {
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    const bool answered =
        reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
    // A failed scheme reading changes nothing: the palette guess or an earlier answer stands.
    if (answered) {
        apply(group, key, unwrap(reply.arguments().constFirst()));
    } else if (key == animationsKey && _options.gsettingsFallback) {
        readMotionWithGsettings();
    }
    // Must come after the fallback has started. That raises the count from 1 to 2 before this
    // lowers it to 1, so settledChanged waits for gsettings too.
    finishOne();
}

void PortalAppearance::onSettingChanged(const QString& group, const QString& key,
                                        const QDBusVariant& value) {
    apply(group, key, unwrap(value.variant()));
}

// The common end for replies and signals. SettingChanged reports all of the portal's settings, so
// anything other than the two followed keys is dropped here.
void PortalAppearance::apply(const QString& group, const QString& key, const QVariant& value) {
    if (group == appearanceGroup && key == schemeKey && _options.followScheme) {
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        // Scheme 1 gives dark and 2 gives light; with 0 or an unreadable value the flag clears,
        // and the palette decides now and on later palette changes.
        _schemeFromPortal = ok && (scheme == 1 || scheme == 2);
        setDark(_schemeFromPortal ? scheme == 1 : paletteLooksDark());
    } else if (group == interfaceGroup && key == animationsKey && _options.followMotion) {
        // Another type says nothing about animations, and converting it could switch them off by
        // accident.
        if (value.metaType() == QMetaType::fromType<bool>()) {
            setReducedMotion(!value.toBool());
        }
    }
}

void PortalAppearance::readMotionWithGsettings() {
    // dconf is read from its file, so this works without a bus too.
    auto* process = new QProcess(this);
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus) {
        const QByteArray out = process->readAllStandardOutput().trimmed();
        // Only an exact answer counts, so an error or a killed process leaves the flag as it was.
        if (code == 0 && (out == "false" || out == "true")) {
            setReducedMotion(out == "false");
        }
        process->deleteLater();
        finishOne();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A process that never started emits no finished, so it is settled here. Other errors are
        // left alone, as a crash also emits finished and would be counted twice.
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
            finishOne();
        }
    });
    // The process is the timer's context, so nothing fires once it has been deleted.
    QTimer::singleShot(_options.timeoutMs, process, [process] { process->kill(); });
    // Raised before start, so that a failure reported at once finds its own count to take back.
    ++_pending;
    process->start(QStringLiteral("gsettings"),
                   {QStringLiteral("get"), interfaceGroup, animationsKey});
}

void PortalAppearance::finishOne() {
    if (_pending > 0 && --_pending == 0) {
        emit settledChanged();
    }
}

bool PortalAppearance::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application object sees the events of other objects as well, hence the check
    // of the receiver. Once the portal has stated a preference, palette changes no longer matter.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange &&
        !_schemeFromPortal) {
        setDark(paletteLooksDark());
    }
    return SystemAppearance::eventFilter(watched, event);
}
