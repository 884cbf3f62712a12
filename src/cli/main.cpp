// tekoctl: the same library as the window, driven from the command line.
#include "command.h"

#include "platform/paths.h"
#include "utils/logger.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <iostream>

namespace Cli {

namespace {
// Holds the command table, the output helpers and the entry point that picks one command and turns
// its outcome into an exit code. Static Registration objects fill the table before main runs; the
// table is a static local, so it exists at the first registration whatever order the files are
// initialised in. main takes the global options, finds the command by name and passes it the
// remaining arguments. Exit code 2 stands for wrong usage and 1 for an exception.
std::vector<Command>& registry() {
    static std::vector<Command> all;
    return all;
}
} // namespace

Registration::Registration(Command command) {
    registry().push_back(std::move(command));
}

const std::vector<Command>& commands() {
    return registry();
}

void out(const QString& text) {
    outUtf8(text.toUtf8());
}

void outUtf8(QByteArrayView utf8) {
    // Written by byte count and flushed at once, so a script reading a pipe sees each line while
    // `connect` is still running.
    std::fwrite(utf8.data(), 1, size_t(utf8.size()), stdout);
    std::fflush(stdout);
}

void err(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString readStdin() {
    QFile in;
    // Standard input that cannot be opened counts as empty text. Otherwise the call waits until
    // the input ends.
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(in.readAll());
}

} // namespace Cli

namespace {

void printUsage() {
    QString text = QStringLiteral("usage: tekoctl [--data-dir DIR] COMMAND [ARGS]\ncommands:\n");
    for (const Cli::Command& command : Cli::commands()) {
        text += QStringLiteral("  ") + command.name;
        if (!command.usage.isEmpty()) {
            text += QLatin1Char(' ') + command.usage;
        }
        text += QLatin1Char('\n');
    }
    Cli::err(text);
}

} // namespace

int main(int argc, char** argv) {
    Paths::applyIdentity();
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);

    // Only options ahead of the command name are taken here. In "--data-dir d routing --mode
    // ruDirect" the loop stops at "routing", and --mode is left to the command.
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        // A trailing --data-dir without a folder fails this test and ends in the usage text.
        if (option == QLatin1String("--data-dir") && !args.isEmpty()) {
            Paths::setDataDirOverride(args.takeFirst());
        } else if (option.startsWith(QLatin1String("--data-dir="))) {
            // "--data-dir=" is 11 characters long, so the rest is the folder.
            Paths::setDataDirOverride(option.mid(11));
        } else {
            printUsage();
            return 2;
        }
    }
    if (args.isEmpty()) {
        printUsage();
        return 2;
    }

    // Every event-log entry a command produces goes to standard error as it happens.
    QObject::connect(&vpnLogBuffer(), &VpnLogBuffer::appended, &app,
                     [](const VpnLogEntry& entry) { Cli::err(entry.text() + QLatin1Char('\n')); });

    const QString name = args.takeFirst();
    for (const Cli::Command& command : Cli::commands()) {
        if (command.name != name) {
            continue;
        }
        try {
            // UsageError does not derive from std::exception, so it needs its own handler.
            // Exceptions inside a task run by runLoop do not get here; they have already become
            // exit code 1.
            return command.run(args);
        } catch (const Cli::UsageError& error) {
            if (!error.message.isEmpty()) {
                Cli::err(QStringLiteral("tekoctl: ") + error.message + QLatin1Char('\n'));
            }
            Cli::err(QStringLiteral("usage: tekoctl [--data-dir DIR] ") + command.name +
                     (command.usage.isEmpty() ? QString() : QLatin1Char(' ') + command.usage) +
                     QLatin1Char('\n'));
            return 2;
        } catch (const std::exception& error) {
            Cli::err(QStringLiteral("tekoctl: ") + QString::fromUtf8(error.what()) +
                     QLatin1Char('\n'));
            return 1;
        }
    }
    Cli::err(QStringLiteral("tekoctl: unknown command \"") + name + QStringLiteral("\"\n"));
    printUsage();
    return 2;
}
