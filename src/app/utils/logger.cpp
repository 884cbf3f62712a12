/*
 * Turns events into marked lines in one shared buffer. The logVpn helpers put a sign or prefix
 * before the text, choose the level and call add, which stores the entry, drops the oldest one
 * when full and then signals listeners.
 */
#include "utils/logger.h"

#include "utils/errors.h"

#include <QRegularExpression>

QString VpnLogEntry::timeStr() const {
    return _time.time().toString(QStringLiteral("HH:mm:ss"));
}

QString VpnLogEntry::text() const {
    return QLatin1Char('[') + timeStr() + QStringLiteral("] ") + _message;
}

VpnLogBuffer& VpnLogBuffer::instance() {
    static VpnLogBuffer buffer;
    return buffer;
}

void VpnLogBuffer::add(VpnLogLevel level, const QString& message) {
    _entries.emplace_back(level, message);
    // One entry comes in per call, so dropping one is enough: the 501st pushes out the first.
    if (_entries.size() > static_cast<size_t>(capacity)) {
        _entries.pop_front();
    }
    // Emitted after the trim, so listeners find the buffer up to date. The reference points into
    // the deque; copy what must outlast the slot.
    emit appended(_entries.back());
}

void VpnLogBuffer::clear() {
    _entries.clear();
    emit cleared();
}

void logVpnInfo(const QString& text) {
    vpnLogBuffer().add(VpnLogLevel::info, QStringLiteral("ℹ ") + text);
}

void logVpnError(const QString& text) {
    vpnLogBuffer().add(VpnLogLevel::error, QStringLiteral("✗ ") + text);
}

void logVpnError(const QString& text, const QString& errorText) {
    vpnLogBuffer().add(VpnLogLevel::error,
                       QStringLiteral("✗ ") + text + QStringLiteral(": ") + errorText);
}

void logVpnError(const QString& text, const std::exception& error) {
    logVpnError(text, errorText(error));
}

VpnLogLevel coreLineLevel(const QString& line) {
    // Word boundaries are ASCII ones: a bracket, a blank or a Cyrillic letter ends a word.
    static const QRegularExpression severe(QStringLiteral("\\b(ERROR|FATAL)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    // "Error: timeout" gives error, while "errors: 0" stays info because the "s" continues the
    // word.
    return severe.match(line).hasMatch() ? VpnLogLevel::error : VpnLogLevel::info;
}

void logVpnCore(const QString& line) {
    vpnLogBuffer().add(coreLineLevel(line), QStringLiteral("ядро: ") + line);
}
