#pragma once
// Ctrl+Alt+V from anywhere on Windows. The host process registers the combination on its
// top-level window (RegisterHotKey) and hands every press to the application through its
// hotkey channel; this is the application's end of that channel. When the host could not
// register the combination (another program holds it), the hotkey is unavailable and says so.

#include <QObject>
#include <QString>

class GlobalHotkey final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(QString unavailableReason READ unavailableReason CONSTANT)
public:
    // Takes the host's answer as it stands; the host gives it before the root starts.
    explicit GlobalHotkey(QObject* parent = nullptr);
    ~GlobalHotkey() override;

    bool available() const { return _available; }
    const QString& unavailableReason() const { return _reason; }

    // The host's side: what registering the combination gave, and each press.
    static void hostRegistered(bool registered);
    static void hostPressed();

signals:
    // The combination was pressed (once per press: the host registers it without repeat).
    void activated();

private:
    bool _available = true;
    QString _reason;
};
