#include "utils/date_time.h"

QString dateTimeToIso(const QDateTime& time) {
    // QDateTime keeps milliseconds only, so the optional microsecond digits never apply.
    // Formatting through QDateTime::toString costs microseconds per call, which adds up
    // over a large list; four-digit years are written directly, anything else goes the
    // general way.
    QString text;
    const QDate date = time.date();
    const int year = date.year();
    if (time.isValid() && year >= 1000 && year <= 9999) {
        const QTime clock = time.time();
        text.resize(23);
        QChar* d = text.data();
        auto digits = [&d](int value, int width) {
            for (int i = width - 1; i >= 0; --i) {
                d[i] = QChar(char16_t(u'0' + value % 10));
                value /= 10;
            }
            d += width;
        };
        auto put = [&d](char16_t c) { *d++ = QChar(c); };
        digits(year, 4);
        put(u'-');
        digits(date.month(), 2);
        put(u'-');
        digits(date.day(), 2);
        put(u'T');
        digits(clock.hour(), 2);
        put(u':');
        digits(clock.minute(), 2);
        put(u':');
        digits(clock.second(), 2);
        put(u'.');
        digits(clock.msec(), 3);
    } else {
        text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    }
    if (time.timeSpec() == Qt::UTC) {
        text += QLatin1Char('Z');
    }
    return text;
}

std::optional<QDateTime> dateTimeFromIso(const QString& text) {
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) {
        return std::nullopt;
    }
    if (time.timeSpec() == Qt::OffsetFromUTC) {
        time = time.toUTC();
    }
    return time;
}
