// The event log: prefixes, the 500-entry ring, core line levels and the text form.
#include "utils/errors.h"
#include "utils/logger.h"

#include <QTest>

class TestLogger : public QObject {
    Q_OBJECT

private slots:
    // The log buffer is shared by the whole process. Qt Test calls init() before each test
    // function and each data row, so the entry counts and front() below see only what the current
    // row logged.
    void init() { vpnLogBuffer().clear(); }

    void ringKeepsTheLatest500() {
        // One entry more than the ring holds: the first is dropped, so the front is 2 and the back
        // 501.
        for (int i = 1; i <= 501; ++i) {
            logVpnInfo(QString::number(i));
        }
        const auto entries = vpnLogBuffer().entries();
        QCOMPARE(int(entries.size()), 500);
        QCOMPARE(entries.front().message(), QStringLiteral("ℹ 2"));
        QCOMPARE(entries.back().message(), QStringLiteral("ℹ 501"));
    }

    void prefixes_data() {
        // The rows differ in which overload is called and with what argument type, which a column
        // cannot carry, so a number selects the call in the switch.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("level");
        QTest::newRow("info") << 0 << "ℹ Подключено" << int(VpnLogLevel::info);
        QTest::newRow("error without error object, no colon")
            << 1 << "✗ startSession failed" << int(VpnLogLevel::error);
        QTest::newRow("error with a failure")
            << 2 << "✗ startSession failed: Exception: boom" << int(VpnLogLevel::error);
        // A state error contributes its bare text, while a plain failure is preceded by
        // "Exception: ".
        QTest::newRow("error with a state error")
            << 3 << "✗ startSession failed: не вызван" << int(VpnLogLevel::error);
        QTest::newRow("error with an empty error text keeps the colon")
            << 4 << "✗ startSession failed: " << int(VpnLogLevel::error);
    }

    void prefixes() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(int, level);
        switch (kind) {
        case 0:
            logVpnInfo(QStringLiteral("Подключено"));
            break;
        case 1:
            logVpnError(QStringLiteral("startSession failed"));
            break;
        case 2:
            logVpnError(QStringLiteral("startSession failed"), Failure(QStringLiteral("boom")));
            break;
        case 3:
            logVpnError(QStringLiteral("startSession failed"),
                        StateError(QStringLiteral("не вызван")));
            break;
        // An empty string is still an error argument, so the colon and the space stay. Only the
        // call without a second argument leaves them out.
        case 4:
            logVpnError(QStringLiteral("startSession failed"), QString());
            break;
        }
        const auto entries = vpnLogBuffer().entries();
        QCOMPARE(int(entries.size()), 1);
        QCOMPARE(entries.front().message(), message);
        QCOMPARE(int(entries.front().level()), level);
    }

    // A line counts as an error when it contains "error" or "fatal" in any letter case as a whole
    // word. Letters, digits and underscores directly beside the word make it part of a longer one.
    void coreLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("error");
        QTest::newRow("bracketed upper") << "2026/12/18 [ERROR] dial failed" << true;
        QTest::newRow("bracketed lower") << "[error] x" << true;
        QTest::newRow("mixed case fatal") << "Fatal: cannot bind" << true;
        QTest::newRow("word at the end") << "something: error" << true;
        QTest::newRow("inside a longer word") << "no errors found" << false;
        QTest::newRow("prefix of a word") << "ERRORS: 0" << false;
        QTest::newRow("underscore joins words") << "ERROR_CODE=3" << false;
        QTest::newRow("digit joins words") << "error2" << false;
        // Only ASCII letters join words here, so the Cyrillic letter before the E counts as a
        // boundary. Matching with Unicode word rules would turn this row to false.
        QTest::newRow("cyrillic letters are not word letters") << "ошибкаERROR" << true;
        QTest::newRow("warning") << "[Warning] slow" << false;
        // An empty line is logged too: front() in the test needs an entry to exist.
        QTest::newRow("empty") << "" << false;
    }

    void coreLines() {
        QFETCH(QString, line);
        QFETCH(bool, error);
        logVpnCore(line);
        const auto entries = vpnLogBuffer().entries();
        QCOMPARE(entries.front().message(), QStringLiteral("ядро: ") + line);
        QCOMPARE(entries.front().level() == VpnLogLevel::error, error);
    }

    void timeAndText() {
        // The time is passed in, so the result does not depend on the clock. The single-digit
        // hour, minute and second show the padding with zeros.
        const VpnLogEntry entry(VpnLogLevel::info, QStringLiteral("ℹ x"),
                                QDateTime(QDate(2026, 12, 18), QTime(7, 5, 3)));
        QCOMPARE(entry.timeStr(), QStringLiteral("07:05:03"));
        QCOMPARE(entry.text(), QStringLiteral("[07:05:03] ℹ x"));
        const VpnLogEntry evening(VpnLogLevel::error, QStringLiteral("✗ y"),
                                  QDateTime(QDate(2026, 12, 18), QTime(23, 59, 59)));
        QCOMPARE(evening.text(), QStringLiteral("[23:59:59] ✗ y"));
    }

    void listenersSeeEveryEntry() {
        QStringList seen;
        // The connection ends with context, which is declared after seen and so destroyed before
        // it. Later entries in the shared buffer cannot reach a list that is gone.
        QObject context;
        connect(&vpnLogBuffer(), &VpnLogBuffer::appended, &context,
                [&seen](const VpnLogEntry& entry) { seen << entry.message(); });
        logVpnInfo(QStringLiteral("a"));
        logVpnCore(QStringLiteral("b"));
        // No event loop runs between logging and this check, so the signal must be delivered
        // directly, in the order of the calls.
        QCOMPARE(seen, (QStringList{QStringLiteral("ℹ a"), QStringLiteral("ядро: b")}));
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
