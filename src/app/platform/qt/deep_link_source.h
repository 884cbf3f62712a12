#pragma once
// Where links reach the running program: the initial link from the command line, and every
// later one handed over by a second start (on Linux the single-instance socket, on Windows
// the host's copy-data message). Links that arrive before anyone listens are kept and
// delivered, in order, to the first listener.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DeepLinkSource final : public QObject {
    Q_OBJECT
public:
    // `arguments` as the program got them, its own name first.
    explicit DeepLinkSource(const QStringList& arguments, QObject* parent = nullptr);

    // The first argument after the program's name, when there is one and it is not empty.
    static std::optional<QString> linkFromArguments(const QStringList& arguments);

    std::optional<QString> initialLink() const { return _initial; }

    // Sends the initial link, then the kept ones, then every later one to `listener`.
    // A second call replaces the listener; an empty one stops the delivery.
    void listen(std::function<void(const QString&)> listener);
    void cancel() { listen({}); }

public slots:
    // A link handed over while the program runs. Empty texts are dropped.
    void deliver(const QString& link);

private:
    std::optional<QString> _initial;
    bool _initialTaken = false;
    QStringList _pending;
    std::function<void(const QString&)> _listener;
};
