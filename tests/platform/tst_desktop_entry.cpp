// The desktop entry: valid by desktop-file-validate, and after the install script ran into a
// temporary XDG data home it is the handler xdg-mime names for both link schemes, with the
// program path as given (spaces included). Paths the entry cannot carry safely are refused.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString sourceDir = QStringLiteral(TEKO_SOURCE_DIR);

// The code stays -1 unless the program ended by itself, so 0 means a normal, successful exit.
struct Run {
    int code = -1;
    QString out;
};

// Runs a program to its end with exactly the given environment. waitForFinished also returns false
// when the program could not be started, so a failed start and a run over 30 seconds both come
// back as code -1 with empty output.
Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        return result;
    }
    // After a crash exitCode() means nothing, so a crash becomes -1 as well.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Errors are appended to the normal output, so a failing check can print both. Trimming drops
    // the final newline, which lets callers compare the answer with a bare file name or test it
    // for emptiness.
    result.out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())
                     .trimmed();
    return result;
}

// Gives the full path of a tool the tests depend on. A missing one ends the whole test program
// through qFatal, because a helper that returns a value cannot use QVERIFY.
QString tool(const char* name) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty()) {
        qFatal("%s is not installed (scripts/deps.sh)", name);
    }
    return path;
}

} // namespace

// Each test works in its own temporary home. The install script and the xdg tools run as child
// processes and meet just through the files in that home, which env() points them to.
class TestDesktopEntry : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> _home;

    // Starts from the real environment so that PATH still works, then moves the home and the XDG
    // directories for user and system data and configuration below the temporary home. Handlers
    // registered on the machine therefore cannot show up in the answers, and the script does not
    // write to the user's own data home.
    QProcessEnvironment env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), _home->path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), _home->filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), _home->filePath(QStringLiteral("system")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), _home->filePath(QStringLiteral("etc")));
        // xdg-mime chooses its method by the desktop it detects, among other things from these
        // variables.
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("DESKTOP_SESSION"));
        return env;
    }

    // The desktop file name xdg-mime reports for a scheme, or an empty string when no handler is
    // registered.
    QString defaultFor(const QString& scheme) const {
        return run(tool("xdg-mime"),
                   {QStringLiteral("query"), QStringLiteral("default"),
                    QStringLiteral("x-scheme-handler/") + scheme},
                   env())
            .out;
    }

private slots:
    // Runs before each data row too; replacing the pointer deletes the previous home, so no
    // registration carries over.
    void init() { _home = std::make_unique<QTemporaryDir>(); }

    void sourceEntryIsValid() {
        const Run result =
            run(tool("desktop-file-validate"),
                {sourceDir + QStringLiteral("/assets/linux/teko-vpn.desktop")}, env());
        // The output must be empty too: the validator can print warnings and still exit with 0.
        QVERIFY2(result.code == 0 && result.out.isEmpty(), qPrintable(result.out));
    }

    void installRegistersTheSchemes_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("execLine");
        QTest::newRow("plain path") << "/usr/bin/teko_vpn"
                                    << "Exec=/usr/bin/teko_vpn %u";
        // The quotes enclose the path alone; %u stays outside them, since a field code must not
        // stand in a quoted argument.
        QTest::newRow("path with spaces") << "/opt/Teko VPN/teko_vpn"
                                          << "Exec=\"/opt/Teko VPN/teko_vpn\" %u";
        QTest::newRow("name from PATH") << "teko_vpn"
                                        << "Exec=teko_vpn %u";
    }

    void installRegistersTheSchemes() {
        QFETCH(QString, program);
        QFETCH(QString, execLine);
        // Nothing is registered beforehand, so the answers after the installation can come from
        // the script alone.
        QVERIFY(defaultFor(QStringLiteral("teko")).isEmpty());
        const Run install = run(tool("bash"),
                                {sourceDir + QStringLiteral("/scripts/install_desktop_entry.sh"),
                                 QStringLiteral("--exec"), program},
                                env());
        QVERIFY2(install.code == 0, qPrintable(install.out));

        const QString entry = _home->filePath(QStringLiteral("data/applications/teko-vpn.desktop"));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // Compares whole lines, so missing quotes or extra text after %u fail; the message then
        // shows the lines containing "Exec".
        QVERIFY2(lines.contains(execLine),
                 qPrintable(lines.filter(QStringLiteral("Exec")).join(u'|')));
        QVERIFY(lines.contains(
            QStringLiteral("MimeType=x-scheme-handler/teko;x-scheme-handler/fennvpn;")));
        const Run valid = run(tool("desktop-file-validate"), {entry}, env());
        QVERIFY2(valid.code == 0 && valid.out.isEmpty(), qPrintable(valid.out));
        QVERIFY(QFile::exists(
            _home->filePath(QStringLiteral("data/icons/hicolor/64x64/apps/teko-vpn.png"))));

        QCOMPARE(defaultFor(QStringLiteral("teko")), QStringLiteral("teko-vpn.desktop"));
        QCOMPARE(defaultFor(QStringLiteral("fennvpn")), QStringLiteral("teko-vpn.desktop"));
        // A scheme the entry does not list must still have no handler.
        QVERIFY(defaultFor(QStringLiteral("https")).isEmpty());
    }

    void refusesUnsafePaths_data() {
        // In an Exec line the first four characters need escaping inside quotes, and a per cent
        // sign starts a field code: "100%u" would have the link put into the path.
        QTest::addColumn<QString>("program");
        QTest::newRow("dollar") << "/opt/$HOME/teko_vpn";
        QTest::newRow("back-quote") << "/opt/`id`/teko_vpn";
        QTest::newRow("double quote") << "/opt/a\"b/teko_vpn";
        QTest::newRow("backslash") << "/opt/a\\b/teko_vpn";
        QTest::newRow("per cent") << "/opt/100%u/teko_vpn";
    }

    void refusesUnsafePaths() {
        QFETCH(QString, program);
        const Run install = run(tool("bash"),
                                {sourceDir + QStringLiteral("/scripts/install_desktop_entry.sh"),
                                 QStringLiteral("--exec"), program},
                                env());
        QVERIFY(install.code != 0);
        // Refusing has to leave no entry behind, not just return an error code.
        QVERIFY(
            !QFile::exists(_home->filePath(QStringLiteral("data/applications/teko-vpn.desktop"))));
        QVERIFY(defaultFor(QStringLiteral("teko")).isEmpty());
    }
};

QTEST_MAIN(TestDesktopEntry)
#include "tst_desktop_entry.moc"
