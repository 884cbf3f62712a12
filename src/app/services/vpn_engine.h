#pragma once
// The engine interface the VPN service drives: one tunnel at a time, started from a
// configuration text, reporting on four broadcast streams (Qt signals, delivered queued).

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <QCoroTask>

enum class VpnConnectionStatus { stopped, starting, started, stopping };

// The enumerator's name ("stopped", "starting", ...), as logs and tests show it.
QString vpnConnectionStatusName(VpnConnectionStatus status);

// One rate sample: bytes per second over the last poll interval.
class VpnTraffic {
public:
    VpnTraffic() = default;
    VpnTraffic(qint64 up, qint64 down) : _up(up), _down(down) {}

    qint64 up() const { return _up; }
    qint64 down() const { return _down; }
    bool operator==(const VpnTraffic&) const = default;

private:
    qint64 _up = 0;
    qint64 _down = 0;
};

// Measured delays: outbound tag → milliseconds (−1 for a failed measurement).
using VpnDelays = QMap<QString, int>;

Q_DECLARE_METATYPE(VpnConnectionStatus)
Q_DECLARE_METATYPE(VpnTraffic)

class VpnEngine : public QObject {
    Q_OBJECT
public:
    explicit VpnEngine(QObject* parent = nullptr) : QObject(parent) {}
    ~VpnEngine() override = default;

    // Prepares and writes the configuration the next start runs with.
    virtual QCoro::Task<> init(QString configJson) = 0;
    // Completes when the tunnel is up; raises a failure with a user-facing message otherwise.
    virtual QCoro::Task<> start() = 0;
    // Completes when the tunnel has ended (or the engine gave up waiting for it).
    virtual QCoro::Task<> stop() = 0;
    // Pins the balancer to one outbound; "auto" removes the pin.
    virtual QCoro::Task<> selectOutbound(QString tag) = 0;
    // Measures every server of the running tunnel; results arrive on delayStream.
    virtual QCoro::Task<> urlTest() = 0;

    // A restart with a new configuration: stop, init, start.
    QCoro::Task<> reload(QString configJson);

signals:
    void statusStream(VpnConnectionStatus status);
    void trafficStream(VpnTraffic traffic);
    void delayStream(VpnDelays delays);
    void errorStream(QString message);
};
