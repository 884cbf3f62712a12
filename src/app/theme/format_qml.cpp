/*
 * Bridges loosely typed QML arguments to the Format functions. Each variant is first narrowed to
 * an optional byte count or a QDateTime, with unusable input becoming nothing or an invalid time,
 * and an absent result is flattened to a plain value QML can bind to. The clock is read on each
 * call, so a shown text stays as it was until its binding runs again.
 */
#include "theme/format_qml.h"

#include "theme/format.h"

#include <cmath>
#include <limits>

namespace {

// A byte count from QML or a model role: an integer or a finite number, else nothing.
std::optional<qint64> bytesFrom(const QVariant& value) {
    // Tests the stored type instead of asking for a conversion, because QVariant would also turn a
    // string such as "5" into a number.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 number = value.toULongLong();
        // Saturates, since a plain cast would turn a huge count negative.
        return number > quint64(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max()
                   : qint64(number);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Every double below 2^63 converts; anything else is no byte count.
        constexpr double limit = 9223372036854775808.0;
        if (!std::isfinite(number) || number >= limit || number < -limit) {
            return std::nullopt;
        }
        // The fraction is dropped: 1536.7 becomes 1536.
        return qint64(number);
    }
    default:
        return std::nullopt;
    }
}

// A time from QML: a date (JS Date), else nothing; an invalid date stays invalid.
QDateTime dateFrom(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QDateTime) {
        return value.toDateTime();
    }
    if (value.metaType().id() == QMetaType::QDate) {
        // A bare date stands for the first moment of that day in local time.
        return value.toDate().startOfDay();
    }
    // Undefined, null and other types end as an invalid time, which Format answers with an empty
    // text, nothing or false.
    return {};
}

} // namespace

QString FormatHelpers::until(const QVariant& t, const QString& locale) const {
    return Format::until(dateFrom(t), locale, QDateTime::currentDateTime());
}

QString FormatHelpers::date(const QVariant& t, const QString& locale) const {
    return Format::date(dateFrom(t), locale);
}

QString FormatHelpers::updatedAt(const QVariant& t, const QString& locale) const {
    return Format::updatedAt(dateFrom(t), locale, QDateTime::currentDateTime());
}

QString FormatHelpers::timeLeft(const QVariant& t, const QString& locale) const {
    return Format::timeLeft(dateFrom(t), locale, QDateTime::currentDateTime()).value_or(QString());
}

QString FormatHelpers::traffic(const QVariant& used, const QVariant& total,
                               const QString& locale) const {
    return Format::traffic(bytesFrom(used), bytesFrom(total), locale).value_or(QString());
}

double FormatHelpers::trafficShare(const QVariant& used, const QVariant& total) const {
    // -1 lies outside the clamped range, so "no total" stays distinct from a share of 0, as with 0
    // of 100 bytes used.
    return Format::trafficShare(bytesFrom(used), bytesFrom(total)).value_or(-1.0);
}

QString FormatHelpers::speed(double x, const QString& locale) const {
    return Format::speed(x, locale);
}

QString FormatHelpers::elapsed(int seconds) const {
    return Format::elapsed(seconds);
}

bool FormatHelpers::expiresSoon(const QVariant& t) const {
    return Format::expiresSoon(dateFrom(t), QDateTime::currentDateTime());
}
