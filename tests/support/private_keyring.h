#pragma once
// A Secret Service of the tests' own: a private D-Bus session bus with a gnome-keyring
// daemon on it, in a temporary home, so secure storage is exercised for real without
// touching the user's keyring. Everything ends with the object.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class PrivateKeyring {
public:
    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // Whether the programs are installed (dbus-daemon, gnome-keyring-daemon).
    static bool available();
    // Starts the bus and the daemon; false (with the reason in error()) when that failed.
    bool start();
    const QString& error() const { return _error; }
    // The variables that point a process at this keyring (the bus, the home folder).
    QProcessEnvironment environment() const;
    // Points this process at it (before its first use of the session bus).
    void useInThisProcess() const;
    // Ends the keyring daemon and leaves the bus: from then on there is no Secret Service.
    // (Ending the bus would end this process too: GLib's session connection exits on close.)
    void stopKeyring();
    // The temporary home the daemon keeps its files under.
    QString home() const { return _home.path(); }

private:
    QTemporaryDir _home;
    QString _busAddress;
    std::unique_ptr<QProcess> _bus;
    std::unique_ptr<QProcess> _keyring;
    QString _error;
};
