#pragma once
// The event log: an in-memory ring of the latest 500 events of the tunnel and the
// application state. Lines are fixed texts and are never translated.

#include <QDateTime>
#include <QObject>
#include <QString>

#include <deque>
#include <exception>
#include <optional>
#include <vector>

enum class VpnLogLevel { info, error };

class VpnLogEntry {
public:
    VpnLogEntry(VpnLogLevel level, QString message, QDateTime time = QDateTime::currentDateTime())
        : _level(level), _message(std::move(message)), _time(std::move(time)) {}

    VpnLogLevel level() const { return _level; }
    const QString& message() const { return _message; }
    const QDateTime& time() const { return _time; }
    // "HH:mm:ss" in local time.
    QString timeStr() const;
    // "[" + timeStr + "] " + message
    QString text() const;

private:
    VpnLogLevel _level;
    QString _message;
    QDateTime _time;
};

// The process-wide buffer, oldest entry first. `appended` fires synchronously for every new
// entry (the logs screen and tekoctl's stderr echo listen to it).
class VpnLogBuffer : public QObject {
    Q_OBJECT
public:
    static constexpr int capacity = 500;
    static VpnLogBuffer& instance();

    void add(VpnLogLevel level, const QString& message);
    std::vector<VpnLogEntry> entries() const { return {_entries.begin(), _entries.end()}; }
    int size() const { return static_cast<int>(_entries.size()); }
    void clear();

signals:
    void appended(const VpnLogEntry& entry);
    void cleared();

private:
    VpnLogBuffer() = default;
    std::deque<VpnLogEntry> _entries;
};

inline VpnLogBuffer& vpnLogBuffer() {
    return VpnLogBuffer::instance();
}

void logVpnInfo(const QString& text);
void logVpnError(const QString& text);
void logVpnError(const QString& text, const QString& errorText);
void logVpnError(const QString& text, const std::exception& error);
void logVpnCore(const QString& line);
// The level a line of core output is logged at.
VpnLogLevel coreLineLevel(const QString& line);
