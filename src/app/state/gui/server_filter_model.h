#pragma once
// The server list as the servers screens show it: grouped by subscription in the order the
// subscriptions are stored (standalone servers last), each group's servers in their stored
// order, and narrowed by the filter field's text. A proxy over the server list, so that a
// key typed into the filter or a subscription refreshed moves rows in and out without
// rebuilding or resetting anything.

#include "features/subscriptions/subscription.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

class ServerListModel;
struct ServerRow;

class ServerFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_MOC_INCLUDE("state/gui/server_list_model.h")
    QML_ELEMENT
    Q_PROPERTY(ServerListModel* servers READ servers WRITE setServers NOTIFY serversChanged FINAL)
    // Words matched, case-insensitively, against the server's name, host, country code and
    // protocol (a number against the name only); a server shows when it matches every word.
    Q_PROPERTY(
        QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    // Goes up whenever rows come, go or move: bindings that ask groupAt() follow it.
    Q_PROPERTY(int revision READ revision NOTIFY countChanged FINAL)
    // A filter key that shows or hides more rows than this lays the list out again (one
    // layout change) instead of announcing each range of rows: a view handles thousands of
    // scattered removals far more slowly than building the few rows it shows.
    Q_PROPERTY(
        int rowByRowUpTo READ rowByRowUpTo WRITE setRowByRowUpTo NOTIFY rowByRowUpToChanged FINAL)

public:
    explicit ServerFilterModel(QObject* parent = nullptr);

    ServerListModel* servers() const { return _servers; }
    void setServers(ServerListModel* servers);
    const QString& filterText() const { return _filterText; }
    void setFilterText(const QString& text);
    int count() const { return rowCount(); }
    int revision() const { return _revision; }
    int rowByRowUpTo() const { return _rowByRowUpTo; }
    void setRowByRowUpTo(int rows);

    // The shown row of a server, -1 when it is not shown.
    Q_INVOKABLE int indexOf(const QString& profileId) const;
    // The group (the section) of a shown row; empty outside the rows.
    Q_INVOKABLE QString groupAt(int row) const;

signals:
    void serversChanged();
    void filterTextChanged();
    void countChanged();
    void rowByRowUpToChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // A row's texts as the filter compares them: case-folded once, so that each key looks
    // for its words with a plain search instead of folding ten thousand rows again. Kept
    // with the row's own texts they were made from (sharing their data): a row whose texts
    // were replaced is folded again when next asked for.
    struct Folded {
        QString name;
        QString host;
        QString protocol;
        QString nameOf;
        QString hostOf;
        QString protocolOf;
    };
    const Folded& foldedAt(int sourceRow) const;
    // Whether a row matches every word (an empty list matches everything); `words` are
    // case-folded.
    static bool matches(const ServerRow& row, const Folded& folded, const QStringList& words,
                        const QList<bool>& numbers);
    // Where each subscription's group stands; standalone servers come after every group.
    int groupRank(const QString& subscriptionId) const;
    // Takes the subscriptions' order again when the state's list is another one; true (and
    // a sort pending) when it changed for the subscriptions that were there before.
    bool readOrder() const;
    void onStateChanged();

    QPointer<ServerListModel> _servers;
    // The state's subscription list the ranks were read from, and each one's place. Read
    // when a comparison needs it: the server list takes a new subscription's servers before
    // this model hears of the change, and they go straight to their group.
    mutable QList<Subscription> _orderSource;
    mutable QHash<QString, int> _rank;
    // Groups changed places since the rows were last sorted.
    mutable bool _regroup = false;
    int _revision = 0;
    QString _filterText;
    // The filter's words, lower-cased; a server matches when it matches each of them.
    QStringList _words;
    // Which of the words are numbers.
    QList<bool> _numbers;
    int _rowByRowUpTo = 400;
    // Per source row, while there are words to match.
    mutable std::vector<Folded> _folded;
    // While a new filter is applied: whether each source row matches it, worked out once
    // (counting what the filter shows) and read back as the rows are filtered.
    std::vector<char> _verdicts;
    bool _verdictsHold = false;
};
