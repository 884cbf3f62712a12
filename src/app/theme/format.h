#pragma once
// The one way the screens write dates, durations, traffic and speeds. Every helper takes the
// interface locale ("en" is English, anything else Russian) and, where time matters, the
// current time; the short overloads read the current locale and clock. Times are shown in
// local time.

#include <QDateTime>
#include <QString>

#include <optional>

namespace Format {

// "Mar 7, 2026" / "07.03.2026"; empty for an invalid time.
QString date(const QDateTime& t, const QString& locale);
QString date(const QDateTime& t);

// "Expired" / "Истекла" once t has passed, else "Until " / "До " + date(t).
QString until(const QDateTime& t, const QString& locale, const QDateTime& now);
QString until(const QDateTime& t);

// "today, 08:05", "yesterday, 23:59", else date(t) + ", " + the time (older or future days).
QString updatedAt(const QDateTime& t, const QString& locale, const QDateTime& now);
QString updatedAt(const QDateTime& t);

// "in 3 days" / "через 3 дня" in the largest whole unit (days, hours, minutes, at least one
// minute); nothing once t has passed or when t is invalid.
std::optional<QString> timeLeft(const QDateTime& t, const QString& locale, const QDateTime& now);
std::optional<QString> timeLeft(const QDateTime& t);

// Byte counts in binary units up to TB: "1.4 GB", or with a total "5 of 50 GB" in the total's
// unit. A missing used counts as 0; a total below 1 is ignored; nothing when both are missing.
std::optional<QString> traffic(std::optional<qint64> used, std::optional<qint64> total,
                               const QString& locale);
std::optional<QString> traffic(std::optional<qint64> used, std::optional<qint64> total);

// used / total clamped to 0 … 1 for progress bars; nothing without a positive total.
std::optional<double> trafficShare(std::optional<qint64> used, std::optional<qint64> total);

// A rate with exactly one decimal ("12.5" / "12,5"); the caller adds the unit.
QString speed(double x, const QString& locale);
QString speed(double x);

// "hh:mm:ss" with unbounded hours; a negative duration (the clock went back) reads as zero.
QString elapsed(qint64 seconds);

// True when t is less than 72 whole hours ahead, so also for any time already past.
bool expiresSoon(const std::optional<QDateTime>& t, const QDateTime& now);
bool expiresSoon(const std::optional<QDateTime>& t);

} // namespace Format
