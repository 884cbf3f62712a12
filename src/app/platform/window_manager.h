#pragma once
// The main window as the library sees it: prepared once at start, shown, hidden and closed
// on request. The host (or the Qt implementation on Linux) provides it.

#include <QSize>
#include <QString>

#include <functional>

struct WindowOptions {
    QSize size;
    QSize minimumSize;
    bool center = true;
    QString title;
};

class WindowManager {
public:
    virtual ~WindowManager() = default;

    virtual void ensureInitialized() = 0;
    // Once the window can be shown: leave full screen, un-maximise and restore, then apply the
    // options in order (title bar, size, centring, minimum size, title) and run `ready`.
    virtual void waitUntilReadyToShow(const WindowOptions& options,
                                      std::function<void()> ready) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void hide() = 0;
    virtual void destroy() = 0;
    virtual bool isVisible() const = 0;
    // While on, the close button does not close: it calls the close handler instead.
    virtual void setPreventClose(bool prevent) = 0;
    virtual void setCloseHandler(std::function<void()> handler) = 0;
};
