#pragma once
// How a list model turns its rows into a new list without a reset: which row ranges to
// remove and which to insert, by the rows' ids, so that views keep their delegates, their
// place and their animations. Rows whose order is kept stay (the longest run of rows that
// keep their relative order); every other row is removed and inserted at its new place.

#include <QList>
#include <QString>
#include <QStringList>

namespace RowDiff {

struct Step {
    enum class Kind { remove, insert };
    Kind kind;
    // The first row of the range in the model at the time of the step.
    int first;
    int count;
    // For an insertion: the index of the range's first row in the new list.
    int source;

    friend bool operator==(const Step&, const Step&) = default;
};

// The steps that turn rows with ids `before` into rows with ids `after` (ids unique in each
// list): every removal first, from the last row up, then every insertion, from the first
// row down. Applied in order, the model's ids equal `after`.
QList<Step> plan(const QStringList& before, const QStringList& after);

} // namespace RowDiff
