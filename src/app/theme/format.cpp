#include "theme/format.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace Format {

namespace {

constexpr qint64 msPerMinute = 60 * 1000;
constexpr qint64 msPerHour = 60 * msPerMinute;
constexpr qint64 msPerDay = 24 * msPerHour;
constexpr int largestUnit = 4;

// English when the locale's language code is "en"; every other locale reads as Russian.
bool _en(const QString& locale) {
    QStringView code(locale);
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (code[i] == QLatin1Char('-') || code[i] == QLatin1Char('_')) {
            code = code.left(i);
            break;
        }
    }
    return code == QLatin1String("en");
}

const AppLocalizations& catalogue(const QString& locale) {
    return AppLocalizations::forLocale(_en(locale) ? QStringLiteral("en") : QStringLiteral("ru"));
}

QString _two(qint64 n) {
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// A shown quantity never needs more than this; it keeps the rounding below inside qint64
// whatever a caller passes (NaN and infinities read as 0).
double displayable(double x) {
    if (!std::isfinite(x)) {
        return 0;
    }
    constexpr double limit = 1e15;
    return std::clamp(x, -limit, limit);
}

// x rounded to tenths (halves away from zero), written with one decimal or none.
QString writeRounded(double x, bool oneDecimal, bool english) {
    x = displayable(x);
    const qint64 rounded = oneDecimal ? std::llround(x * 10) : std::llround(x);
    const qint64 magnitude = std::llabs(rounded);
    QString text = rounded < 0 ? QStringLiteral("-") : QString();
    if (!oneDecimal) {
        return text + QString::number(magnitude);
    }
    text += QString::number(magnitude / 10);
    text += english ? QLatin1Char('.') : QLatin1Char(',');
    text += QString::number(magnitude % 10);
    return text;
}

// One decimal, except for values of 100 and more and whole values, which get none. Both
// tests apply to the value as shown, so 99.96 reads "100" and 1.96 reads "2", never "100.0"
// or "2.0".
QString _decimal(double x, bool english) {
    x = displayable(x);
    const qint64 tenths = std::llabs(std::llround(x * 10));
    const bool plain = tenths >= 1000 || tenths % 10 == 0;
    return writeRounded(x, !plain, english);
}

QString _units(int index, bool english) {
    static const std::array<const char*, largestUnit + 1> en = {"B", "KB", "MB", "GB", "TB"};
    static const std::array<const char*, largestUnit + 1> ru = {"Б", "КБ", "МБ", "ГБ", "ТБ"};
    return QString::fromUtf8(english ? en.at(index) : ru.at(index));
}

// The binary unit a byte count is shown in: the largest whose value is still at least 1.
int unitFor(qint64 bytes) {
    int index = 0;
    double value = double(bytes);
    while (index < largestUnit && value >= 1024) {
        value /= 1024;
        ++index;
    }
    return index;
}

double inUnit(qint64 bytes, int index) {
    return std::ldexp(double(bytes), -10 * index);
}

QString clockTime(const QDateTime& local) {
    return _two(local.time().hour()) + QLatin1Char(':') + _two(local.time().minute());
}

} // namespace

QString date(const QDateTime& t, const QString& locale) {
    if (!t.isValid()) {
        return {};
    }
    const QDate day = t.toLocalTime().date();
    if (_en(locale)) {
        static const std::array<const char*, 12> months = {
            "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        return QLatin1String(months.at(day.month() - 1)) + QLatin1Char(' ') +
               QString::number(day.day()) + QStringLiteral(", ") + QString::number(day.year());
    }
    return _two(day.day()) + QLatin1Char('.') + _two(day.month()) + QLatin1Char('.') +
           QString::number(day.year());
}

QString until(const QDateTime& t, const QString& locale, const QDateTime& now) {
    if (!t.isValid()) {
        return {};
    }
    const bool english = _en(locale);
    if (t < now) {
        return english ? QStringLiteral("Expired") : QStringLiteral("Истекла");
    }
    return (english ? QStringLiteral("Until ") : QStringLiteral("До ")) + date(t, locale);
}

QString updatedAt(const QDateTime& t, const QString& locale, const QDateTime& now) {
    if (!t.isValid()) {
        return {};
    }
    const QDateTime local = t.toLocalTime();
    const QString time = clockTime(local);
    const bool english = _en(locale);
    // Calendar days between the two local dates: the same as whole days between the two
    // midnights, but a day of 23 or 25 hours (a daylight-saving change) still counts as one.
    const qint64 days = local.date().daysTo(now.toLocalTime().date());
    if (days == 0) {
        return (english ? QStringLiteral("today, ") : QStringLiteral("сегодня, ")) + time;
    }
    if (days == 1) {
        return (english ? QStringLiteral("yesterday, ") : QStringLiteral("вчера, ")) + time;
    }
    return date(t, locale) + QStringLiteral(", ") + time;
}

std::optional<QString> timeLeft(const QDateTime& t, const QString& locale, const QDateTime& now) {
    if (!t.isValid() || !now.isValid()) {
        return std::nullopt;
    }
    const qint64 left = now.msecsTo(t);
    if (left < 0) {
        return std::nullopt;
    }
    const AppLocalizations& s = catalogue(locale);
    if (left >= msPerDay) {
        return s.fmtInDays(left / msPerDay);
    }
    if (left >= msPerHour) {
        return s.fmtInHours(left / msPerHour);
    }
    return s.fmtInMinutes(std::max<qint64>(1, left / msPerMinute));
}

std::optional<QString> traffic(std::optional<qint64> used, std::optional<qint64> total,
                               const QString& locale) {
    if (!used && !total) {
        return std::nullopt;
    }
    const bool english = _en(locale);
    const qint64 usedBytes = used.value_or(0);
    if (!total || *total < 1) {
        const int unit = unitFor(usedBytes);
        return _decimal(inUnit(usedBytes, unit), english) + QLatin1Char(' ') +
               _units(unit, english);
    }
    const int unit = unitFor(*total);
    return _decimal(inUnit(usedBytes, unit), english) +
           (english ? QStringLiteral(" of ") : QStringLiteral(" из ")) +
           _decimal(inUnit(*total, unit), english) + QLatin1Char(' ') + _units(unit, english);
}

std::optional<double> trafficShare(std::optional<qint64> used, std::optional<qint64> total) {
    if (!total || *total <= 0) {
        return std::nullopt;
    }
    return std::clamp(double(used.value_or(0)) / double(*total), 0.0, 1.0);
}

QString speed(double x, const QString& locale) {
    return writeRounded(x, true, _en(locale));
}

QString elapsed(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    return _two(s / 3600) + QLatin1Char(':') + _two(s % 3600 / 60) + QLatin1Char(':') +
           _two(s % 60);
}

bool expiresSoon(const std::optional<QDateTime>& t, const QDateTime& now) {
    if (!t || !t->isValid() || !now.isValid()) {
        return false;
    }
    // Whole hours, truncated towards zero: anything already past is soon as well.
    return now.msecsTo(*t) / msPerHour < 72;
}

QString date(const QDateTime& t) {
    return date(t, L10n::instance().locale());
}

QString until(const QDateTime& t) {
    return until(t, L10n::instance().locale(), QDateTime::currentDateTime());
}

QString updatedAt(const QDateTime& t) {
    return updatedAt(t, L10n::instance().locale(), QDateTime::currentDateTime());
}

std::optional<QString> timeLeft(const QDateTime& t) {
    return timeLeft(t, L10n::instance().locale(), QDateTime::currentDateTime());
}

std::optional<QString> traffic(std::optional<qint64> used, std::optional<qint64> total) {
    return traffic(used, total, L10n::instance().locale());
}

QString speed(double x) {
    return speed(x, L10n::instance().locale());
}

bool expiresSoon(const std::optional<QDateTime>& t) {
    return expiresSoon(t, QDateTime::currentDateTime());
}

} // namespace Format
