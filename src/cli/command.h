#pragma once
// tekoctl's commands. Each command file registers its commands with a static Registration;
// the runner parses the global options, opens nothing by itself and calls the command.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

namespace Cli {

// Thrown by a command for bad arguments: the runner prints the usage line and exits 2.
struct UsageError {
    QString message;
};

struct Command {
    QString name;
    QString usage; // arguments, e.g. "[system|ru|en]"
    std::function<int(const QStringList& args)> run;
};

struct Registration {
    explicit Registration(Command command);
};

const std::vector<Command>& commands();

// Output helpers: UTF-8, no translation of line ends.
void out(const QString& text);
void outUtf8(QByteArrayView utf8);
void err(const QString& text);
QString readStdin();

} // namespace Cli
