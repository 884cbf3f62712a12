#pragma once
// The logs screen's list: a copy of the event log taken when it is (re)loaded, followed by the
// last lines of the core's error log file, read off the event loop. It does not follow new
// events by itself; refresh() takes a fresh copy.

#include "utils/logger.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

class AppStateView;

class EventLogModel : public QAbstractListModel {
    Q_OBJECT
    Q_MOC_INCLUDE("state/gui/app_state_view.h")
    QML_ELEMENT

    // Where the core's error log is found: the tunnel engine's own file.
    Q_PROPERTY(AppStateView* appState READ appState WRITE setAppState NOTIFY appStateChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    Q_PROPERTY(QString coreLogPath READ coreLogPath NOTIFY appStateChanged FINAL)
    // A load of the core's log file is running.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)

public:
    // What a line is shown as.
    enum Level { Info, Warn, Error };
    Q_ENUM(Level)

    enum Role { TimeRole = Qt::UserRole + 1, LevelRole, MessageRole, MessageHtmlRole };

    // The outcome of openCoreLog().
    enum OpenResult { Opened, NotFound, NotOpened };
    Q_ENUM(OpenResult)

    // The core's error log keeps only this many of its last non-blank lines.
    static constexpr int coreLineLimit = 200;

    explicit EventLogModel(QObject* parent = nullptr);
    ~EventLogModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    AppStateView* appState() const { return _view; }
    void setAppState(AppStateView* view);
    int count() const { return int(_entries.size()); }
    QString coreLogPath() const;
    bool loading() const { return _loading > 0; }

    // `warn` for a message holding "[Warning]" whatever its level, else `error` for an error.
    static Level levelOf(const VpnLogEntry& entry);
    // The core log file's lines as entries: blank lines dropped, the last `coreLineLimit`
    // kept, each "ядро: " + line, an error when it holds "[Error]" or "[Warning]".
    static std::vector<VpnLogEntry> coreEntriesFrom(const QStringList& lines);

    // A fresh copy of the event log followed by the core lines read last, then the core's
    // file read again.
    Q_INVOKABLE void refresh();
    // Every shown line in its text form, one a line.
    Q_INVOKABLE QString allText() const;
    // Puts allText() on the clipboard.
    Q_INVOKABLE void copyAll() const;
    // Empties the event log and the list; the core's file is left as it is.
    Q_INVOKABLE void clear();
    // Opens the core's log file in the system's viewer for it.
    Q_INVOKABLE int openCoreLog() const;

signals:
    void appStateChanged();
    void countChanged();
    void loadingChanged();
    // A load of the core's file ended (also when there was no file).
    void coreLogLoaded();

private:
    void show();
    void loadCoreLog();
    void finishLoad(quint64 generation, const QStringList& lines, bool found);

    QPointer<AppStateView> _view;
    std::vector<VpnLogEntry> _entries;
    std::vector<VpnLogEntry> _coreEntries;
    // Bumped by clear(): a load that began before it does not bring its lines back.
    quint64 _generation = 0;
    int _loading = 0;
};
