#pragma once
// The stored text form of date-times, shared by every stored record (servers, subscriptions).

#include <QDateTime>
#include <QString>

#include <optional>

// "2026-03-01T00:00:00.000", "Z" appended for UTC, no offset for a local time.
QString dateTimeToIso(const QDateTime& time);
// Any ISO-8601 date or date-time; nothing when the text does not parse. A text with an
// offset gives the UTC time it stands for.
std::optional<QDateTime> dateTimeFromIso(const QString& text);
