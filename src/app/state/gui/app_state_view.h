#pragma once
// The application state as the screens read it: the power state, the selection, the
// summary of the selected server, the desktop's server label, the inputs of the
// subscription line, whether the core files are present, and the server and subscription
// lists as models. Every value is recomputed on each change notification of the state and
// on a change of language, and announces itself only when it actually changed.

#include "power_state.h"

#include "features/profiles/profile.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppState;
class ServerListModel;
class SubscriptionListModel;
class VpnService;

// What the summary card under the connection hero shows.
struct ServerSummary {
    // "none" (no usable selection), "auto" (the best of a subscription), "server".
    QString kind = QStringLiteral("none");
    QString name;
    QString countryCode;
    QString protocol;
    QString subscriptionTitle;
    int serverCount = 0;
    std::optional<int> latency;

    friend bool operator==(const ServerSummary&, const ServerSummary&) = default;
};

// The inputs of the subscription line under the summary card.
struct SubscriptionLineInputs {
    std::optional<QDateTime> expiry;
    std::optional<qint64> used;
    std::optional<qint64> total;
    QString subscriptionId;

    friend bool operator==(const SubscriptionLineInputs&, const SubscriptionLineInputs&) = default;
};

class AppStateView : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("state/gui/server_list_model.h")
    Q_MOC_INCLUDE("state/gui/subscription_list_model.h")
    QML_ELEMENT
    QML_UNCREATABLE("The application's root makes the one view of its state")

    Q_PROPERTY(int powerState READ powerState NOTIFY powerStateChanged FINAL)
    Q_PROPERTY(int status READ status NOTIFY statusChanged FINAL)
    Q_PROPERTY(int serverCount READ serverCount NOTIFY serverCountChanged FINAL)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectionChanged FINAL)
    Q_PROPERTY(bool autoSelect READ autoSelect NOTIFY selectionChanged FINAL)
    Q_PROPERTY(bool hasUsableSelection READ hasUsableSelection NOTIFY selectionChanged FINAL)

    Q_PROPERTY(QString summaryKind READ summaryKind NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString summaryName READ summaryName NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString summaryCountry READ summaryCountry NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString summaryProtocol READ summaryProtocol NOTIFY summaryChanged FINAL)
    Q_PROPERTY(
        QString summarySubscriptionTitle READ summarySubscriptionTitle NOTIFY summaryChanged FINAL)
    Q_PROPERTY(int summaryServerCount READ summaryServerCount NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QVariant summaryLatency READ summaryLatency NOTIFY summaryChanged FINAL)

    Q_PROPERTY(QString serverLabelKind READ serverLabelKind NOTIFY serverLabelChanged FINAL)
    Q_PROPERTY(QString serverLabelName READ serverLabelName NOTIFY serverLabelChanged FINAL)

    Q_PROPERTY(QVariant lineExpiry READ lineExpiry NOTIFY lineChanged FINAL)
    Q_PROPERTY(QVariant lineUsed READ lineUsed NOTIFY lineChanged FINAL)
    Q_PROPERTY(QVariant lineTotal READ lineTotal NOTIFY lineChanged FINAL)
    Q_PROPERTY(QString lineSubscriptionId READ lineSubscriptionId NOTIFY lineChanged FINAL)

    Q_PROPERTY(QString coreFiles READ coreFiles NOTIFY coreFilesChanged FINAL)
    // Any server is being measured.
    Q_PROPERTY(bool probing READ probing NOTIFY probingChanged FINAL)
    // Any subscription is being downloaded.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged FINAL)
    Q_PROPERTY(int standaloneCount READ standaloneCount NOTIFY serverCountChanged FINAL)

    Q_PROPERTY(ServerListModel* servers READ servers CONSTANT FINAL)
    Q_PROPERTY(SubscriptionListModel* subscriptions READ subscriptions CONSTANT FINAL)

public:
    // Both must outlive the view.
    AppStateView(AppState& state, VpnService& vpn, QObject* parent = nullptr);
    ~AppStateView() override;

    AppState& state() const { return _state; }
    VpnService& vpn() const { return _vpn; }

    int powerState() const { return _powerState; }
    int status() const { return _status; }
    int serverCount() const { return _serverCount; }
    const QString& selectedId() const { return _selectedId; }
    bool autoSelect() const { return _autoSelect; }
    // A server is selected and its key text is not empty.
    bool hasUsableSelection() const { return _usable; }

    const ServerSummary& summary() const { return _summary; }
    QString summaryKind() const { return _summary.kind; }
    QString summaryName() const { return _summary.name; }
    QString summaryCountry() const { return _summary.countryCode; }
    QString summaryProtocol() const { return _summary.protocol; }
    QString summarySubscriptionTitle() const { return _summary.subscriptionTitle; }
    int summaryServerCount() const { return _summary.serverCount; }
    QVariant summaryLatency() const;

    // "none", "auto" (via the subscription's automatic choice) or "name".
    QString serverLabelKind() const { return _labelKind; }
    QString serverLabelName() const { return _labelName; }

    const SubscriptionLineInputs& line() const { return _line; }
    QVariant lineExpiry() const;
    QVariant lineUsed() const;
    QVariant lineTotal() const;
    QString lineSubscriptionId() const { return _line.subscriptionId; }

    // "pending" until the last check answered, then "present" or "missing".
    QString coreFiles() const { return _coreFiles; }

    bool probing() const { return _probing; }
    bool refreshing() const { return _refreshing; }
    int standaloneCount() const { return _standaloneCount; }

    ServerListModel* servers() const { return _servers; }
    SubscriptionListModel* subscriptions() const { return _subscriptions; }

    // Asks again whether the core's files are present.
    Q_INVOKABLE void checkCoreFiles();
    // Picks one server (automatic selection goes off); an unknown id does nothing.
    Q_INVOKABLE void selectServer(const QString& profileId);
    // Lets the core pick the best server of the subscription.
    Q_INVOKABLE void selectAuto(const QString& subscriptionId);
    // Measures every stored server.
    Q_INVOKABLE void probeAll();
    Q_INVOKABLE void refreshDue();
    // Downloads one subscription again; its failure becomes the subscription's last error.
    Q_INVOKABLE void refreshSubscription(const QString& subscriptionId);
    // Downloads every subscription again (the servers page pulled down).
    Q_INVOKABLE void refreshAll();
    // Removes a subscription and its servers.
    Q_INVOKABLE void removeSubscription(const QString& subscriptionId);
    // Removes one server; the name it was shown under, empty when there was none.
    Q_INVOKABLE QString removeServer(const QString& profileId);
    // Opens the provider's web page (or else its support page) of the subscription in the
    // browser. Only an absolute http(s) address with a host is opened: the address comes
    // from the provider's response headers. False when nothing was opened.
    Q_INVOKABLE bool openProviderSite(const QString& subscriptionId);
    // The address openProviderSite would open; empty when there is none it would open.
    static QUrl providerSiteOf(const std::optional<QString>& webPage,
                               const std::optional<QString>& support);

signals:
    void powerStateChanged();
    void statusChanged();
    void serverCountChanged();
    void selectionChanged();
    void summaryChanged();
    void serverLabelChanged();
    void lineChanged();
    void coreFilesChanged();
    void probingChanged();
    void refreshingChanged();
    // After every recomputation that followed a change notification of the state.
    void changed();

private:
    void recompute();
    void setCoreFiles(const QString& value);
    static QCoro::Task<> runCoreFilesCheck(QPointer<AppStateView> self, quint64 generation);

    AppState& _state;
    VpnService& _vpn;
    ServerListModel* _servers;
    SubscriptionListModel* _subscriptions;

    int _powerState = PowerState::Empty;
    int _status = 0;
    int _serverCount = 0;
    QString _selectedId;
    bool _autoSelect = false;
    bool _usable = false;
    ServerSummary _summary;
    QString _labelKind = QStringLiteral("none");
    QString _labelName;
    SubscriptionLineInputs _line;
    QString _coreFiles = QStringLiteral("pending");
    bool _probing = false;
    bool _refreshing = false;
    int _standaloneCount = 0;
    QList<Profile> _countedProfiles;
    quint64 _coreFilesGeneration = 0;
};
