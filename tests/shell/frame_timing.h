#pragma once
// Timing of the real window's frames for the measurement programs (servers_measure,
// logs_measure): an action, then the frame that shows it.

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <time.h>

namespace FrameTiming {

inline double median(QList<double> values) {
    if (values.isEmpty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

inline double maximum(const QList<double>& values) {
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

// One action and the frame that shows it, in milliseconds.
struct Frame {
    // From the action's start to the window's swap of a frame drawn after it: includes the
    // platform's wait before it starts a frame (a timer of QT_QPA_UPDATE_IDLE_TIME, 5 ms by
    // default, where a real display waits for its vertical blank instead).
    double toFrame = 0;
    // The action's own handling (the key or the change of position, delivered and handled).
    double handling = 0;
    // The handling plus the frame itself, from the window's update request to the swap
    // (polish, layout, sync and render): what has to fit a display's frame.
    double work = 0;
    // Processor time of this (the GUI and render) thread over the whole span: also counts
    // work done while the frame waits (calls queued for later), never the idle wait.
    double cpu = 0;
};

inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Notes when the window receives its update requests (the start of each frame).
class FrameStarts : public QObject {
public:
    FrameStarts(QWindow& window, const QElapsedTimer& clock) : _window(window), _clock(clock) {
        _window.installEventFilter(this);
    }
    ~FrameStarts() override { _window.removeEventFilter(this); }
    qint64 last = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &_window && event->type() == QEvent::UpdateRequest) {
            last = _clock.nsecsElapsed();
        }
        return false;
    }

private:
    QWindow& _window;
    const QElapsedTimer& _clock;
};

// Runs `action`, then waits (in an event loop that wakes on the swap, without the test
// library's 10 ms sleeps between polls) until the window has swapped a frame drawn after it.
inline Frame untilNextFrame(QQuickWindow& window, const std::function<void()>& action) {
    QElapsedTimer clock;
    FrameStarts starts(window, clock);
    QEventLoop loop;
    qint64 swappedAt = -1;
    const QMetaObject::Connection connection = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            if (swappedAt < 0) {
                swappedAt = clock.nsecsElapsed();
                loop.quit();
            }
        },
        Qt::DirectConnection);
    Frame frame;
    const double cpuBefore = threadCpuMs();
    clock.start();
    action();
    const qint64 handled = clock.nsecsElapsed();
    frame.handling = double(handled) / 1e6;
    if (swappedAt < 0) {
        window.requestUpdate();
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    frame.cpu = threadCpuMs() - cpuBefore;
    QObject::disconnect(connection);
    if (swappedAt < 0) {
        std::fprintf(stderr, "no frame within 2 s\n");
        swappedAt = clock.nsecsElapsed();
    }
    frame.toFrame = double(swappedAt) / 1e6;
    // A frame drawn inside the action (one that waits for something) is part of its handling.
    frame.work = swappedAt <= handled
                     ? frame.handling
                     : frame.handling + double(swappedAt - std::max(starts.last, handled)) / 1e6;
    return frame;
}

// Median and worst of each figure over a series of frames.
struct Frames {
    QList<double> toFrame, work, cpu, handling;
    void operator<<(const Frame& frame) {
        toFrame << frame.toFrame;
        work << frame.work;
        cpu << frame.cpu;
        handling << frame.handling;
    }
    qsizetype size() const { return toFrame.size(); }
    void print(const char* what) const {
        std::printf("%s (%lld frames):\n"
                    "    to the frame (action to swap, with the platform's update timer): "
                    "median %.1f ms, max %.1f ms\n"
                    "    work (handling, then update request to swap):                   "
                    "median %.1f ms, max %.1f ms\n"
                    "    GUI thread processor time over the whole span:                  "
                    "median %.1f ms, max %.1f ms\n"
                    "    of which the action's handling:                                 "
                    "median %.1f ms, max %.1f ms\n",
                    what, qlonglong(size()), median(toFrame), maximum(toFrame), median(work),
                    maximum(work), median(cpu), maximum(cpu), median(handling), maximum(handling));
    }
};

} // namespace FrameTiming
