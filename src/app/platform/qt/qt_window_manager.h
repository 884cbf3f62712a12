#pragma once
// The window manager on a QQuickView: the Linux desktop's main window, and the stand-in for
// the Win32 host window until the engine embedding is wired.

#include "platform/window_manager.h"

#include <QQuickView>

#include <memory>

class HostQuickView : public QQuickView {
    Q_OBJECT
public:
    bool preventClose = false;
    std::function<void()> onCloseRequested;

protected:
    bool event(QEvent* event) override;
};

class QtWindowManager final : public WindowManager {
public:
    QtWindowManager() = default;
    ~QtWindowManager() override;

    void ensureInitialized() override;
    void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready) override;
    void show() override;
    void focus() override;
    void hide() override;
    void destroy() override;
    bool isVisible() const override;
    void setPreventClose(bool prevent) override;
    void setCloseHandler(std::function<void()> handler) override;

    QQuickView* view() const { return _view.get(); }

private:
    void apply(const WindowOptions& options);
    std::unique_ptr<HostQuickView> _view;
};
