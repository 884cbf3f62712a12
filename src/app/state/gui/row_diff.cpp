#include "row_diff.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace RowDiff {

namespace {

// Marks the positions (in `values`) of one longest strictly increasing subsequence.
std::vector<bool> longestIncreasingRun(const std::vector<int>& values) {
    const int n = int(values.size());
    std::vector<int> tailValue;
    std::vector<int> tailIndex;
    std::vector<int> previous(n, -1);
    for (int i = 0; i < n; ++i) {
        const auto at = std::lower_bound(tailValue.begin(), tailValue.end(), values[i]);
        const int length = int(at - tailValue.begin());
        previous[i] = length > 0 ? tailIndex[length - 1] : -1;
        if (at == tailValue.end()) {
            tailValue.push_back(values[i]);
            tailIndex.push_back(i);
        } else {
            *at = values[i];
            tailIndex[length] = i;
        }
    }
    std::vector<bool> kept(n, false);
    for (int i = tailIndex.empty() ? -1 : tailIndex.back(); i >= 0; i = previous[i]) {
        kept[i] = true;
    }
    return kept;
}

} // namespace

QList<Step> plan(const QStringList& before, const QStringList& after) {
    QList<Step> steps;
    if (before == after) {
        return steps;
    }
    QHash<QString, int> newPosition;
    newPosition.reserve(after.size());
    for (int i = 0; i < after.size(); ++i) {
        newPosition.insert(after.at(i), i);
    }
    // The new positions of the rows that stay in the list, in their present order.
    std::vector<int> positions;
    std::vector<int> rowOfPosition;
    positions.reserve(before.size());
    for (int row = 0; row < before.size(); ++row) {
        const auto found = newPosition.constFind(before.at(row));
        if (found != newPosition.constEnd()) {
            positions.push_back(*found);
            rowOfPosition.push_back(row);
        }
    }
    const std::vector<bool> inRun = longestIncreasingRun(positions);
    std::vector<bool> keepRow(before.size(), false);
    std::vector<bool> keptInNew(after.size(), false);
    for (size_t i = 0; i < positions.size(); ++i) {
        if (inRun[i]) {
            keepRow[rowOfPosition[i]] = true;
            keptInNew[positions[i]] = true;
        }
    }
    // Removals from the bottom up, so that every range's rows are still where they were.
    for (int row = int(before.size()) - 1; row >= 0;) {
        if (keepRow[row]) {
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && !keepRow[row]) {
            --row;
        }
        steps.append({Step::Kind::remove, row + 1, last - row, 0});
    }
    // Insertions from the top down: the rows above each range are then exactly the new ones.
    for (int i = 0; i < after.size();) {
        if (keptInNew[i]) {
            ++i;
            continue;
        }
        const int first = i;
        while (i < after.size() && !keptInNew[i]) {
            ++i;
        }
        steps.append({Step::Kind::insert, first, i - first, first});
    }
    return steps;
}

} // namespace RowDiff
