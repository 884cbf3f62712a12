// The theme: palette values by role, the environment overrides, following the desktop's
// appearance, the blend between palettes, and the settings portal reading over a private bus.

#include "theme/system_appearance.h"
#include "theme/system_appearance_linux.h"
#include "theme/theme.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Sets or removes one environment variable for the length of a scope, and puts the earlier state
// back when the scope ends, also when a failed check returns early.
struct EnvironmentOverride {
    EnvironmentOverride(const char* name, const QByteArray& value) : _name(name) {
        // Both values have to be read before the variable is touched. The flag is kept apart from
        // the old value because a variable that was set but empty must come back as empty, not as
        // unset.
        _had = qEnvironmentVariableIsSet(name);
        _old = qgetenv(name);
        // A null value removes the variable, while an empty but non-null one sets it to an empty
        // string. The override table relies on this difference for its "unset" and "empty follows"
        // rows.
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~EnvironmentOverride() {
        if (_had) {
            qputenv(_name, _old);
        } else {
            qunsetenv(_name);
        }
    }
    // Only the pointer is kept, so the name must outlive the object. The callers pass string
    // literals.
    const char* _name;
    bool _had;
    QByteArray _old;
};

// The channel-wise midpoint, rounded half up, written out independently of the theme's blend.
QRgb midpoint(QRgb a, QRgb b) {
    // Adding 1 before the integer division rounds a half up: 0x0D and 0xFA are 13 and 250, and (13
    // + 250 + 1) / 2 is 132, or 0x84.
    auto mid = [](int x, int y) { return (x + y + 1) / 2; };
    return qRgba(mid(qRed(a), qRed(b)), mid(qGreen(a), qGreen(b)), mid(qBlue(a), qBlue(b)),
                 mid(qAlpha(a), qAlpha(b)));
}

} // namespace

// A stand-in for org.freedesktop.portal.Settings: answers Read from a table, with the value
// wrapped twice as the real portal does, and an error for keys it does not know.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Keyed by "group/key", for example "org.freedesktop.appearance/color-scheme". A test fills it
    // before registering the service, since a reader may ask as soon as the name is on the bus.
    QHash<QString, QVariant> values;
    // Counts every Read call, including those answered with an error, because it is raised before
    // the lookup.
    int reads = 0;

public slots:
    // Called over the bus through ExportAllSlots, so the slot's name and parameter types form the
    // D-Bus method signature and can't be changed freely.
    QDBusVariant Read(const QString& group, const QString& key) {
        ++reads;
        const QString id = group + QLatin1Char('/') + key;
        if (!values.contains(id)) {
            // The error goes out through QDBusContext, which works only while a D-Bus call is
            // being handled. Qt then ignores the value returned by the slot, so the empty one
            // below never reaches the caller.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        // The inner QDBusVariant holds the value and the outer one is the method's declared
        // result, so the caller must unwrap twice. The SettingChanged signals in the tests wrap
        // only once.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(values.value(id))));
    }
};

// The palette tests drive a SystemAppearance by hand and need no bus. The portal tests start their
// own dbus-daemon and put two named connections on it, "portal" for the fake service and "reader"
// for the object under test.
class TestTheme : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so the daemon and connections
    // also go away when a failed check or a skip leaves the test before its own stopBus().
    void cleanup() { stopBus(); }
    void paletteRoles_data();
    void paletteRoles();
    void overridesFromEnvironment_data();
    void overridesFromEnvironment();
    void followsAppearanceUnlessOverridden();
    void blendsOverTwoHundredMilliseconds();
    void turnsBackFromTheMiddleOfABlend();
    void portalSchemeAndMotion_data();
    void portalSchemeAndMotion();
    void portalChangesAreFollowed();
    void noPortalKeepsThePaletteGuess();
    void portalStartingLaterIsFollowed();

private:
    // A private session bus for the portal tests (skips when dbus-daemon is missing).
    bool startBus();
    // Runs twice in a portal test that passes, once at its end and once from cleanup(). The second
    // run finds no process and does nothing more.
    void stopBus();

    // Holds the bus configuration and the daemon's socket. It lives as long as the test object, so
    // every start writes the same configuration file again.
    QTemporaryDir _busDir;
    std::unique_ptr<QProcess> _bus;
    QString _busAddress;
};

// The expected colours are 0xAARRGGBB. The soft, glass and scrim roles are translucent: 0x29 in
// accentSoft is 41 of 255, about 16 % opacity, so alpha has to be compared as well.
void TestTheme::paletteRoles_data() {
    QTest::addColumn<QByteArray>("role");
    QTest::addColumn<uint>("dark");
    QTest::addColumn<uint>("light");
    QTest::newRow("background") << QByteArray("background") << 0xFF0D0D0Fu << 0xFFF9FAFBu;
    QTest::newRow("surface") << QByteArray("surface") << 0xFF1A1A1Cu << 0xFFFFFFFFu;
    QTest::newRow("surfaceAlt") << QByteArray("surfaceAlt") << 0xFF27272Au << 0xFFF4F4F5u;
    QTest::newRow("border") << QByteArray("border") << 0xFF2D2D30u << 0xFFE5E7EBu;
    QTest::newRow("borderStrong") << QByteArray("borderStrong") << 0xFF3F3F46u << 0xFFD4D4D8u;
    QTest::newRow("text") << QByteArray("text") << 0xFFFAFAFAu << 0xFF18181Bu;
    QTest::newRow("textSecondary") << QByteArray("textSecondary") << 0xFFD4D4D8u << 0xFF3F3F46u;
    QTest::newRow("textMuted") << QByteArray("textMuted") << 0xFFA1A1AAu << 0xFF71717Au;
    QTest::newRow("textFaint") << QByteArray("textFaint") << 0xFF71717Au << 0xFFA1A1AAu;
    QTest::newRow("accent") << QByteArray("accent") << 0xFF4F46E5u << 0xFF4F46E5u;
    QTest::newRow("accentBright") << QByteArray("accentBright") << 0xFF6366F1u << 0xFF6366F1u;
    QTest::newRow("accentText") << QByteArray("accentText") << 0xFF818CF8u << 0xFF4F46E5u;
    QTest::newRow("accentSoft") << QByteArray("accentSoft") << 0x296366F1u << 0x144F46E5u;
    QTest::newRow("accentSoftStrong")
        << QByteArray("accentSoftStrong") << 0x426366F1u << 0x244F46E5u;
    QTest::newRow("glass") << QByteArray("glass") << 0xB318181Bu << 0xB3FFFFFFu;
    QTest::newRow("glassEdge") << QByteArray("glassEdge") << 0x1AFFFFFFu << 0x0D000000u;
    QTest::newRow("success") << QByteArray("success") << 0xFF22C55Eu << 0xFF22C55Eu;
    QTest::newRow("danger") << QByteArray("danger") << 0xFFEF4444u << 0xFFEF4444u;
    QTest::newRow("warning") << QByteArray("warning") << 0xFFF97316u << 0xFFF97316u;
    QTest::newRow("successText") << QByteArray("successText") << 0xFF4ADE80u << 0xFF15803Du;
    QTest::newRow("dangerText") << QByteArray("dangerText") << 0xFFF87171u << 0xFFB91C1Cu;
    QTest::newRow("warningText") << QByteArray("warningText") << 0xFFFB923Cu << 0xFFC2410Cu;
    QTest::newRow("successSoft") << QByteArray("successSoft") << 0x2422C55Eu << 0x2422C55Eu;
    QTest::newRow("dangerSoft") << QByteArray("dangerSoft") << 0x29EF4444u << 0x1AEF4444u;
    QTest::newRow("scrim") << QByteArray("scrim") << 0x99000000u << 0x66000000u;
}

// Read through the property QML binds to, so a role wired to the wrong name fails here.
void TestTheme::paletteRoles() {
    QFETCH(QByteArray, role);
    QFETCH(uint, dark);
    QFETCH(uint, light);
    // The overrides are given in the order dark, reducedMotion. With both fixed and no appearance
    // object, the desktop running the test can't influence the result.
    Theme darkTheme(nullptr, {true, false});
    Theme lightTheme(nullptr, {false, false});
    const QVariant darkValue = darkTheme.property(role.constData());
    const QVariant lightValue = lightTheme.property(role.constData());
    // A misspelt or missing property gives an invalid QVariant, which would otherwise turn into a
    // default colour and fail with a misleading difference.
    QVERIFY2(darkValue.isValid(), role.constData());
    QCOMPARE(darkValue.value<QColor>().rgba(), QRgb(dark));
    QCOMPARE(lightValue.value<QColor>().rgba(), QRgb(light));
}

void TestTheme::overridesFromEnvironment_data() {
    QTest::addColumn<QByteArray>("theme");
    QTest::addColumn<QByteArray>("motion");
    QTest::addColumn<int>("dark");    // -1 follow the desktop, 0 light, 1 dark
    QTest::addColumn<int>("reduced"); // -1 follow the desktop, 0 no, 1 yes
    // Null arrays here mean that the variables are absent, whereas the last row sets them to empty
    // strings. Both must leave the overrides without a value.
    QTest::newRow("unset") << QByteArray() << QByteArray() << -1 << -1;
    QTest::newRow("dark, reduced") << QByteArray("dark") << QByteArray("1") << 1 << 1;
    QTest::newRow("light, full motion") << QByteArray("light") << QByteArray("0") << 0 << 0;
    // Surrounding spaces and letter case must not matter.
    QTest::newRow("case and spaces") << QByteArray(" DARK ") << QByteArray(" 1") << 1 << 1;
    QTest::newRow("unknown values follow") << QByteArray("blue") << QByteArray("yes") << -1 << -1;
    QTest::newRow("empty follows") << QByteArray("") << QByteArray("") << -1 << -1;
}

void TestTheme::overridesFromEnvironment() {
    QFETCH(QByteArray, theme);
    QFETCH(QByteArray, motion);
    QFETCH(int, dark);
    QFETCH(int, reduced);
    // Both guards must stay alive until the overrides have been read. They are destroyed in
    // reverse order when the test returns.
    EnvironmentOverride themeVar("TEKO_THEME", theme);
    EnvironmentOverride motionVar("TEKO_REDUCED_MOTION", motion);
    const Theme::Overrides overrides = Theme::Overrides::fromEnvironment();
    // Folds the optional into the table's numbers: no value gives -1, false gives 0 and true gives
    // 1.
    QCOMPARE(overrides.dark.has_value() ? int(*overrides.dark) : -1, dark);
    QCOMPARE(overrides.reducedMotion.has_value() ? int(*overrides.reducedMotion) : -1, reduced);
}

void TestTheme::followsAppearanceUnlessOverridden() {
    SystemAppearance desktop;
    Theme following(&desktop, {});
    // Pinned to light with reduced motion on, the opposite of what the desktop later asks for in
    // each case, so a leaked change would show.
    Theme pinned(&desktop, {false, true});
    QVERIFY(!following.dark());
    // The spies must exist before the desktop changes, or the signals would be missed.
    QSignalSpy darkSpy(&following, &Theme::darkChanged);
    QSignalSpy motionSpy(&following, &Theme::reducedMotionChanged);

    desktop.setDark(true);
    desktop.setReducedMotion(true);
    QCOMPARE(darkSpy.count(), 1);
    QCOMPARE(motionSpy.count(), 1);
    QVERIFY(following.dark());
    QVERIFY(following.reducedMotion());
    // target() is the palette being blended towards, so it can be checked at once without running
    // the animation.
    QCOMPARE(following.target(), ThemePalette::dark());
    QVERIFY(!pinned.dark());
    QVERIFY(pinned.reducedMotion());

    desktop.setReducedMotion(false);
    QVERIFY(!following.reducedMotion());
    QVERIFY(pinned.reducedMotion());
    QCOMPARE(pinned.target(), ThemePalette::light());
}

void TestTheme::blendsOverTwoHundredMilliseconds() {
    SystemAppearance desktop;
    Theme theme(&desktop, {});
    QCOMPARE(theme.shown(), ThemePalette::light());
    QSignalSpy colorSpy(&theme, &Theme::colorsChanged);

    desktop.setDark(true);
    // The change of appearance has already started the blend by the time setDark() returns,
    // without a turn of the event loop.
    QVariantAnimation& transition = theme.transition();
    QCOMPARE(transition.state(), QAbstractAnimation::Running);
    QCOMPARE(transition.duration(), 200);
    QCOMPARE(transition.easingCurve().type(), QEasingCurve::Linear);
    // Paused so that only setCurrentTime() moves the blend and the result doesn't depend on how
    // fast the machine is.
    transition.pause();
    // Drops whatever was notified while the blend started, so that the count below belongs to a
    // single frame.
    colorSpy.clear();

    // With a linear curve, 100 of 200 ms is exactly half way, which is what midpoint() computes.
    transition.setCurrentTime(100);
    // One notification for the whole palette per frame.
    QCOMPARE(colorSpy.count(), 1);
    for (int i = 0; i < colorRoleCount; ++i) {
        const auto role = static_cast<ColorRole>(i);
        QCOMPARE(theme.color(role).rgba(),
                 midpoint(ThemePalette::light()[role], ThemePalette::dark()[role]));
    }
    // The same frame through the QML property, with fixed numbers: background goes from F9FAFB to
    // 0D0D0F, and (249 + 13 + 1) / 2 is 131, or 0x83.
    QCOMPARE(theme.property("background").value<QColor>().rgba(), qRgba(0x83, 0x84, 0x85, 0xFF));

    transition.setCurrentTime(200);
    QCOMPARE(theme.shown(), ThemePalette::dark());
}

void TestTheme::turnsBackFromTheMiddleOfABlend() {
    SystemAppearance desktop;
    Theme theme(&desktop, {});
    desktop.setDark(true);
    theme.transition().pause();
    theme.transition().setCurrentTime(100);
    // A copy of the half-blended palette, needed because shown() changes as soon as the way back
    // is moved.
    const ThemePalette middle = theme.shown();

    desktop.setDark(false);
    QVariantAnimation& back = theme.transition();
    back.pause();
    // Forces the first frame of the new blend, so that its start value is applied before the
    // comparison.
    back.setCurrentTime(0);
    // It starts where the screen is, not from the dark end.
    QCOMPARE(theme.shown(), middle);
    // The way back also takes the full 200 ms, although it starts from the middle.
    back.setCurrentTime(200);
    QCOMPARE(theme.shown(), ThemePalette::light());
}

// Writes a configuration, runs dbus-daemon with it and reads the address it prints. Returns false
// when the program is missing, doesn't start or prints no address, and the callers then skip.
bool TestTheme::startBus() {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        return false;
    }
    // No service folders: nothing is activated, only what the test registers answers.
    const QString config = _busDir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    file.open(QIODevice::WriteOnly);
    // "unix:dir=" lets the daemon choose a socket name inside the temporary folder, so parallel
    // runs don't collide. The policy lets any client own any name and send to any destination,
    // which the fake portal needs to take the real service name.
    file.write(
        QByteArray(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
            "<busconfig><type>session</type><listen>unix:dir=") +
        _busDir.path().toUtf8() +
        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
        "<allow own=\"*\"/></policy></busconfig>");
    file.close();
    _bus = std::make_unique<QProcess>();
    // Without --nofork the daemon could detach and terminate() would miss it. --print-address=1
    // writes the address to standard output, where it is read below.
    _bus->start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                 QStringLiteral("--print-address=1")});
    if (!_bus->waitForStarted(5000)) {
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Waits for a whole line, as a partial read would cut the address short. It polls in steps of
    // 100 ms for up to about 5 seconds.
    while (!_bus->canReadLine() && clock.elapsed() < 5000) {
        _bus->waitForReadyRead(100);
    }
    _busAddress = QString::fromUtf8(_bus->readLine().trimmed());
    return !_busAddress.isEmpty();
}

void TestTheme::stopBus() {
    // Qt keeps connections by name, and connecting again under a name in use returns the old
    // connection. Without this the next row would talk to a daemon that is gone. Names that were
    // never connected are ignored.
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    QDBusConnection::disconnectFromBus(QStringLiteral("reader"));
    if (_bus) {
        _bus->terminate();
        _bus->waitForFinished(5000);
        _bus.reset();
    }
}

// The scheme is an unsigned number: 1 asks for dark, 2 for light and 0 states no preference. The
// animation setting has the opposite sense of reduced motion, so false gives true.
void TestTheme::portalSchemeAndMotion_data() {
    QTest::addColumn<QVariant>("scheme");
    QTest::addColumn<QVariant>("animations");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("reduced");
    QTest::newRow("prefer dark, animations off")
        << QVariant::fromValue(1u) << QVariant(false) << true << true;
    QTest::newRow("prefer light, animations on")
        << QVariant::fromValue(2u) << QVariant(true) << false << false;
    // No preference: the palette guess stands (light with the offscreen platform).
    QTest::newRow("no preference") << QVariant::fromValue(0u) << QVariant(true) << false << false;
}

void TestTheme::portalSchemeAndMotion() {
    QFETCH(QVariant, scheme);
    QFETCH(QVariant, animations);
    QFETCH(bool, dark);
    QFETCH(bool, reduced);
    if (!startBus()) {
        QSKIP("dbus-daemon is not available");
    }
    QDBusConnection portalBus =
        QDBusConnection::connectToBus(_busAddress, QStringLiteral("portal"));
    FakePortal portal;
    portal.values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"), scheme);
    portal.values.insert(QStringLiteral("org.gnome.desktop.interface/enable-animations"),
                         animations);
    // The object is registered before the service name, so whoever sees the name appear can
    // already call it.
    QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                     QDBusConnection::ExportAllSlots));
    QVERIFY(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    QDBusConnection readerBus =
        QDBusConnection::connectToBus(_busAddress, QStringLiteral("reader"));
    PortalAppearance::Options options;
    // Turned off so that the outcome rests on the private bus and the palette guess.
    options.gsettingsFallback = false;
    PortalAppearance appearance(readerBus, options);
    // The constructor does not wait for the portal.
    QVERIFY(!appearance.settled());
    // QTRY_VERIFY runs the event loop while it waits. The fake portal lives in this same thread,
    // so a blocking wait here would keep it from answering.
    QTRY_VERIFY(appearance.settled());
    // One read for each of the two settings, with no repeats.
    QCOMPARE(portal.reads, 2);
    QCOMPARE(appearance.dark(), dark);
    QCOMPARE(appearance.reducedMotion(), reduced);
    stopBus();
}

void TestTheme::portalChangesAreFollowed() {
    if (!startBus()) {
        QSKIP("dbus-daemon is not available");
    }
    QDBusConnection portalBus =
        QDBusConnection::connectToBus(_busAddress, QStringLiteral("portal"));
    FakePortal portal;
    // Only the colour scheme is in the table, so the read of enable-animations is answered with an
    // error. The reading must still settle.
    portal.values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"),
                         QVariant::fromValue(2u));
    QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                     QDBusConnection::ExportAllSlots));
    QVERIFY(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    QDBusConnection readerBus =
        QDBusConnection::connectToBus(_busAddress, QStringLiteral("reader"));
    PortalAppearance::Options options;
    options.gsettingsFallback = false;
    PortalAppearance appearance(readerBus, options);
    QTRY_VERIFY(appearance.settled());
    QVERIFY(!appearance.dark());

    // The table keeps its value of 2 throughout, so a change to dark can only come from the
    // signal's own argument, not from reading the setting again.
    auto announce = [&portalBus](const QString& group, const QString& key, const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        // A failed check inside the lambda leaves only the lambda. The test counts as failed, but
        // its body goes on.
        QVERIFY(portalBus.send(signal));
    };
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
             QVariant::fromValue(1u));
    QTRY_VERIFY(appearance.dark());
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
             QVariant(false));
    QTRY_VERIFY(appearance.reducedMotion());
    // Other settings leave both alone.
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"),
             QVariant::fromValue(2u));
    // D-Bus keeps the order of messages from one sender, so once this change has arrived, the
    // accent-color signal before it has been delivered too.
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
             QVariant::fromValue(2u));
    QTRY_VERIFY(!appearance.dark());
    QVERIFY(appearance.reducedMotion());
    stopBus();
}

void TestTheme::noPortalKeepsThePaletteGuess() {
    if (!startBus()) {
        QSKIP("dbus-daemon is not available");
    }
    QDBusConnection readerBus =
        QDBusConnection::connectToBus(_busAddress, QStringLiteral("reader"));
    PortalAppearance::Options options;
    options.gsettingsFallback = false;
    QElapsedTimer clock;
    // Started just before the constructor so that the limit below catches one that blocks on a bus
    // call.
    clock.start();
    PortalAppearance appearance(readerBus, options);
    QVERIFY(clock.elapsed() < 500);
    // Nobody owns the portal's name and the bus can't start a service for it, so the request
    // fails, and a failure must count as settled too.
    QTRY_VERIFY(appearance.settled());
    // Compared with the guess itself and not with a fixed value, so the test holds on a dark
    // platform palette as well.
    QCOMPARE(appearance.dark(), paletteLooksDark());
    QVERIFY(!appearance.reducedMotion());
    stopBus();
}

// The desktop's portal is often started by the first reading itself, or after the program:
// its answer and its later changes must still reach the theme.
void TestTheme::portalStartingLaterIsFollowed() {
    if (!startBus()) {
        QSKIP("dbus-daemon is not available");
    }
    QDBusConnection readerBus =
        QDBusConnection::connectToBus(_busAddress, QStringLiteral("reader"));
    PortalAppearance::Options options;
    options.gsettingsFallback = false;
    PortalAppearance appearance(readerBus, options);
    QTRY_VERIFY(appearance.settled());
    // Settled without a portal. This check needs a platform palette that looks light.
    QVERIFY(!appearance.dark());

    QDBusConnection portalBus =
        QDBusConnection::connectToBus(_busAddress, QStringLiteral("portal"));
    FakePortal portal;
    portal.values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"),
                         QVariant::fromValue(1u));
    portal.values.insert(QStringLiteral("org.gnome.desktop.interface/enable-animations"),
                         QVariant(false));
    QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                     QDBusConnection::ExportAllSlots));
    // No signal is sent at this point, so the two values can reach the reader only through Read
    // calls made after the name has appeared.
    QVERIFY(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    QTRY_VERIFY(appearance.dark());
    QTRY_VERIFY(appearance.reducedMotion());

    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    // The table still says 1, dark, so turning light shows that the late portal's signals are
    // received and their argument is used.
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(2u)));
    QVERIFY(portalBus.send(signal));
    QTRY_VERIFY(!appearance.dark());
    stopBus();
}

// Creates the GUI application that palettes and animations need. The moc file is included after it
// because the Q_OBJECT classes are declared in this source file.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
