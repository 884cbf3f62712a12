#pragma once
// What the state's list models share: their rows, the row of each id, bringing the rows to
// a new list by removals and insertions (RowDiff) and announcing, row by row, only the roles
// whose values changed. A model fills in its roles and how it builds its rows.

#include "row_diff.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

template <typename Row> class RowListModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(_rows.size());
    }
    int count() const { return int(_rows.size()); }
    const QList<Row>& rows() const { return _rows; }

protected:
    // `id` names the member that tells rows apart.
    RowListModel(QString Row::*id, QObject* parent) : QAbstractListModel(parent), _id(id) {}

    // The roles whose values differ between the two forms of one row.
    virtual QList<int> changedRoles(const Row& before, const Row& after) const = 0;

    int rowOfId(const QString& id) const { return _rowOf.value(id, -1); }

    // Removes and inserts rows until their ids stand as in `next` (rows that stay keep their
    // old values); true when any row came or went.
    bool placeRows(const QList<Row>& next) {
        QStringList before;
        before.reserve(_rows.size());
        for (const Row& row : std::as_const(_rows)) {
            before.append(row.*_id);
        }
        QStringList after;
        after.reserve(next.size());
        for (const Row& row : next) {
            after.append(row.*_id);
        }
        const QList<RowDiff::Step> steps = RowDiff::plan(before, after);
        for (const RowDiff::Step& step : steps) {
            if (step.kind == RowDiff::Step::Kind::remove) {
                beginRemoveRows({}, step.first, step.first + step.count - 1);
                _rows.remove(step.first, step.count);
                endRemoveRows();
            } else {
                beginInsertRows({}, step.first, step.first + step.count - 1);
                _rows.insert(step.first, step.count, Row());
                std::copy(next.begin() + step.source, next.begin() + step.source + step.count,
                          _rows.begin() + step.first);
                endInsertRows();
            }
        }
        if (steps.isEmpty()) {
            return false;
        }
        _rowOf.clear();
        _rowOf.reserve(_rows.size());
        for (int i = 0; i < _rows.size(); ++i) {
            _rowOf.insert(_rows.at(i).*_id, i);
        }
        return true;
    }

    // Takes the new values of one row, announcing the roles that changed.
    void passOn(int row, Row next) {
        const QList<int> roles = changedRoles(_rows.at(row), next);
        if (!roles.isEmpty()) {
            _rows[row] = std::move(next);
            emit dataChanged(index(row), index(row), roles);
        }
    }

    QList<Row> _rows;
    QHash<QString, int> _rowOf;

private:
    QString Row::*_id;
};
