/*
 * Runs a D-Bus daemon and a gnome-keyring daemon as child processes and builds the environment
 * that leads to them. start() has a fixed order: the bus must print its address before the keyring
 * can be started on it, and success is reported only once the Secret Service name is owned.
 * environment() and useInThisProcess() hand out that address, so they are of use after start() has
 * succeeded.
 */
#include "private_keyring.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {
QString program(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}
} // namespace

PrivateKeyring::PrivateKeyring() = default;

// Ends the keyring before the bus it is connected to. Each gets 3 seconds to end by itself before
// it is killed; a process that was never created is null and skipped.
PrivateKeyring::~PrivateKeyring() {
    for (QProcess* process : {_keyring.get(), _bus.get()}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }
}

void PrivateKeyring::stopKeyring() {
    if (_keyring && _keyring->state() != QProcess::NotRunning) {
        _keyring->terminate();
        if (!_keyring->waitForFinished(3000)) {
            _keyring->kill();
            _keyring->waitForFinished(3000);
        }
    }
}

// dbus-send is needed as well, because start() uses it to ask whether the service is up.
bool PrivateKeyring::available() {
    return !program("dbus-daemon").isEmpty() && !program("gnome-keyring-daemon").isEmpty() &&
           !program("dbus-send").isEmpty();
}

// Holds these five variables and nothing else, so a caller that needs PATH and the like must merge
// them into a fuller environment, as start() does.
QProcessEnvironment PrivateKeyring::environment() const {
    QProcessEnvironment env;
    env.insert("DBUS_SESSION_BUS_ADDRESS", _busAddress);
    env.insert("HOME", _home.path());
    env.insert("XDG_RUNTIME_DIR", QDir(_home.path()).filePath("run"));
    env.insert("XDG_DATA_HOME", QDir(_home.path()).filePath("data"));
    env.insert("XDG_CONFIG_HOME", QDir(_home.path()).filePath("config"));
    return env;
}

void PrivateKeyring::useInThisProcess() const {
    const QProcessEnvironment env = environment();
    for (const QString& name : env.keys()) {
        qputenv(name.toLocal8Bit().constData(), env.value(name).toLocal8Bit());
    }
}

// On failure, processes already started are left running; the destructor ends them.
bool PrivateKeyring::start() {
    if (!available()) {
        _error = "dbus-daemon or gnome-keyring-daemon is not installed";
        return false;
    }
    QDir(_home.path()).mkpath("run");
    // Access for the owner alone, as the XDG specification demands of XDG_RUNTIME_DIR, which
    // environment() points here.
    QFile::setPermissions(QDir(_home.path()).filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A bus of its own configuration: nothing is started on demand, so once the daemon is
    // stopped there is no Secret Service at all.
    const QString config = QDir(_home.path()).filePath("bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        _error = "cannot write the bus configuration";
        return false;
    }
    file.write(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:tmpdir=" +
        _home.path().toUtf8() +
        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
        "<allow own=\"*\"/></policy></busconfig>\n");
    file.close();
    _bus = std::make_unique<QProcess>();
    // With --nofork the daemon stays this QProcess's own child, so terminate() reaches it;
    // --print-address=1 writes the address to standard output, where it is read below.
    _bus->start(program("dbus-daemon"),
                {"--config-file=" + config, "--nofork", "--print-address=1"});
    if (!_bus->waitForStarted(5000)) {
        _error = "dbus-daemon did not start";
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Waits for a complete line, not just some bytes, so the address can't be read half-written.
    // After 5 seconds an empty result is reported as an error.
    while (!_bus->canReadLine() && clock.elapsed() < 5000) {
        _bus->waitForReadyRead(200);
    }
    _busAddress = QString::fromUtf8(_bus->readLine()).trimmed();
    if (_busAddress.isEmpty()) {
        _error = "dbus-daemon printed no address";
        return false;
    }

    // The system's variables come first and ours replace those of the same name, so the daemon
    // keeps PATH but not the user's HOME or session bus.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QProcessEnvironment ours = environment();
    for (const QString& name : ours.keys()) {
        env.insert(name, ours.value(name));
    }
    _keyring = std::make_unique<QProcess>();
    _keyring->setProcessEnvironment(env);
    // --foreground keeps the daemon from detaching, so that its state and its output can be
    // followed through _keyring.
    _keyring->start(program("gnome-keyring-daemon"),
                    {"--foreground", "--unlock", "--components=secrets"});
    if (!_keyring->waitForStarted(5000)) {
        _error = "gnome-keyring-daemon did not start";
        return false;
    }
    // The empty password of the login keyring; without it no collection is made.
    // Written now: without an event loop running, a buffered write would wait.
    _keyring->write("\n");
    _keyring->waitForBytesWritten(3000);
    // Gives the daemon the end of its input after the password.
    _keyring->closeWriteChannel();

    // Ready once the Secret Service's name has an owner on the bus.
    clock.restart();
    // A running process does not yet mean a registered service, so the bus is asked again after
    // each 100 ms pause, for about 10 seconds.
    while (clock.elapsed() < 10000) {
        QProcess check;
        check.setProcessEnvironment(env);
        check.start(program("dbus-send"),
                    {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                     "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                     "string:org.freedesktop.secrets"});
        check.waitForFinished(3000);
        if (check.readAllStandardOutput().contains("boolean true")) {
            return true;
        }
        // Checked after the query, so that a daemon that has died is reported at once with its
        // output instead of at the time limit.
        if (_keyring->state() == QProcess::NotRunning) {
            _error = "gnome-keyring-daemon ended: " + QString::fromUtf8(_keyring->readAll());
            return false;
        }
        QThread::msleep(100);
    }
    _error =
        "the Secret Service did not appear on the bus: " +
        QString::fromUtf8(_keyring->readAllStandardError() + _keyring->readAllStandardOutput());
    return false;
}
