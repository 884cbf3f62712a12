#pragma once
// The root view: creates the long-lived controllers in their order and loads the shell.

#include <QObject>

class QtWindowManager;
class QQmlEngine;

class App : public QObject {
    Q_OBJECT
public:
    explicit App(QtWindowManager& windows, QObject* parent = nullptr);
    // Loads the root interface into the main window.
    void start();
    QQmlEngine* engine() const;

private:
    QtWindowManager& _windows;
};
