#pragma once
// The window manager on a QQuickView: the Linux desktop's main window, and the stand-in for
// the Win32 host window until the engine embedding is wired.

#include "platform/window_manager.h"

#include <QQuickView>

#include <memory>

class HostQuickView : public QQuickView {
    Q_OBJECT
public:
    // Draws with `engine` (kept by its owner, which outlives the view), else one of its own.
    explicit HostQuickView(QQmlEngine* engine = nullptr) : QQuickView(engine, nullptr) {}
    bool preventClose = false;
    std::function<void()> onCloseRequested;

protected:
    bool event(QEvent* event) override;
};

class QtWindowManager final : public WindowManager {
public:
    // The window's interface runs on `engine` when given (made ahead of the window; its owner
    // keeps it beyond destroy()), else on an engine of the window's own.
    explicit QtWindowManager(QQmlEngine* engine = nullptr) : _engine(engine) {}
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
    QQmlEngine* _engine = nullptr;
    std::unique_ptr<HostQuickView> _view;
};
