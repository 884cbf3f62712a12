#pragma once
// Ctrl+Alt+V from anywhere in an X11 session: a passive grab of the key on the root window
// (also with Num Lock and Caps Lock on), read from the events of Qt's own X connection.
// Where the session gives no such grab (Wayland, offscreen, another program holding the
// combination) the hotkey is unavailable and says why, for the settings row to show.

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

class GlobalHotkey final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(QString unavailableReason READ unavailableReason CONSTANT)
public:
    // Grabs the combination at once; needs the QGuiApplication.
    explicit GlobalHotkey(QObject* parent = nullptr);
    ~GlobalHotkey() override;

    bool available() const { return _grabbed; }
    // Why the hotkey is unavailable (for the log); empty when it is available.
    const QString& unavailableReason() const { return _reason; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // The combination was pressed (once per press: holding it down does not repeat).
    void activated();

private:
    void grab();
    void ungrab();

    void* _connection = nullptr; // xcb_connection_t
    std::uint32_t _root = 0;
    std::uint8_t _keycode = 0;
    QList<std::uint16_t> _modifierSets;
    bool _grabbed = false;
    bool _filtering = false;
    std::uint32_t _lastReleaseTime = 0;
    QString _reason;
};
