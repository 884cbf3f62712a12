/*
 * Repeats tryOnce() while it answers busy, with pauses between attempts, until the wait runs out.
 */
#include "platform/process_lock.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

ProcessLock::Outcome ProcessLock::lock(std::chrono::milliseconds wait) {
    if (_held) {
        return Outcome::locked;
    }
    const QDeadlineTimer deadline(wait);
    unsigned long pause = 1;
    for (;;) {
        const Outcome outcome = tryOnce();
        if (outcome != Outcome::busy || deadline.hasExpired()) {
            return outcome;
        }
        // Cut to the time left, so one last attempt falls at about the deadline.
        QThread::msleep(
            std::min<unsigned long>(pause, std::max<qint64>(1, deadline.remainingTime())));
        // Pauses run 1, 2, 4, 8, 16, then 20 ms.
        pause = std::min(pause * 2, 20UL);
    }
}
