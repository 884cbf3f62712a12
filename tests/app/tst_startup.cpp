// The window program starts through its entry sequence on a headless display: the store is
// opened (and repaired), the language loaded, and the main window shown with its geometry.
#include "test_support.h"

#include <QTemporaryDir>
#include <QTest>

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void startsAndShowsTheWindow() {
        QTemporaryDir dir;
        TestSupport::writeFile(dir.filePath(QStringLiteral("teko_store.json")), "not json");
        QProcessEnvironment env;
        env.insert(QStringLiteral("TEKO_DATA_DIR"), dir.path());
        env.insert(QStringLiteral("TEKO_QUIT_AFTER_SHOW"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const auto result =
            TestSupport::run(QString::fromLocal8Bit(qgetenv("TEKO_VPN")), {}, {}, env, 60000);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out,
                 QByteArray("window 420x760 min 360x600 title \"Teko VPN\" visible 1\n"));
        QCOMPARE(TestSupport::readAll(dir.filePath(QStringLiteral("teko_store.json"))),
                 QByteArray("{}"));
        QCOMPARE(TestSupport::readAll(dir.filePath(QStringLiteral("teko_store.json.broken"))),
                 QByteArray("not json"));
        // The QML root loaded without errors (the framework hook would print them).
        QVERIFY2(!result.err.contains("QQmlError"), result.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
