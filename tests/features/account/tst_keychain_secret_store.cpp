// Secure storage for real: QtKeychain against a gnome-keyring daemon on a private session
// bus. Entries are written, read and deleted; the account controller keeps its token there;
// with no Secret Service at all nothing falls back to a file; and an unreadable storage
// signs the device out.
#include "account_fixture.h"
#include "private_keyring.h"
#include "test_support.h"

#include "platform/qt/keychain_secret_store.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using namespace AccountFixture;
using TestSupport::await;

namespace {

// Every file under a folder whose bytes contain the text.
QStringList filesContaining(const QString& root, const QString& text) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (TestSupport::readAll(path).contains(text.toUtf8())) {
            out << path;
        }
    }
    return out;
}

} // namespace

class TestKeychainSecretStore : public QObject {
    Q_OBJECT
    QTemporaryDir _data;
    std::unique_ptr<PrivateKeyring> _keyring;

    KeychainSecretStore store() const {
        return KeychainSecretStore("Teko VPN tests", {"account_token", "other"});
    }

private slots:
    void initTestCase() {
        if (!PrivateKeyring::available()) {
            QSKIP("gnome-keyring-daemon or dbus-daemon is not installed (scripts/deps.sh)");
        }
        _keyring = std::make_unique<PrivateKeyring>();
        QVERIFY2(_keyring->start(), qPrintable(_keyring->error()));
        _keyring->useInThisProcess();
        qputenv("TEKO_DATA_DIR", _data.path().toLocal8Bit());
        KvStore::init();
    }

    void init() {
        clearStore();
        vpnLogBuffer().clear();
    }

    void entriesAreWrittenReadAndDeleted() {
        KeychainSecretStore secrets = store();
        QCOMPARE(await(secrets.read("account_token")), std::nullopt);
        await(secrets.write("account_token", "secret-1 ключ"));
        await(secrets.write("other", "secret-2"));
        QCOMPARE(await(secrets.read("account_token")), QString("secret-1 ключ"));
        await(secrets.write("account_token", "secret-3"));
        QCOMPARE(await(secrets.read("account_token")), QString("secret-3"));
        await(secrets.remove("account_token"));
        QCOMPARE(await(secrets.read("account_token")), std::nullopt);
        // Deleting what is not there is no failure.
        await(secrets.remove("account_token"));
        await(secrets.removeAll());
        QCOMPARE(await(secrets.read("other")), std::nullopt);
        // Another service's entries are apart.
        KeychainSecretStore elsewhere("Another service", {"account_token"});
        await(elsewhere.write("account_token", "x"));
        QCOMPARE(await(secrets.read("account_token")), std::nullopt);
        await(elsewhere.removeAll());
    }

    void theAccountKeepsItsTokenInTheKeyring() {
        KeychainSecretStore secrets = store();
        AccountService service;
        service.setPendingPolls(1);
        service.addKey(key(5, {"A"}));
        VpnService vpn;
        AppState state(vpn);
        AccountPlatform platform{
            [](const QUrl&) { return true; }, {}, service.apiBase(), service.consoleBase()};
        AccountTimings timings;
        timings.pollInterval = 20ms;
        {
            AccountController account(state, secrets, platform, timings);
            await(account.load());
            QVERIFY(await(account.login()).has_value());
            QVERIFY(account.signedIn());
        }
        const QString token = service.tokens().last();
        QCOMPARE(await(secrets.read("account_token")), token);
        // A new start is signed in from the keyring alone.
        AccountController again(state, secrets, platform, timings);
        await(again.load());
        QVERIFY(again.signedIn());
        QCOMPARE(state.subscriptions().size(), 1);
        // The keyring's files are its own business; the program's files and settings never
        // hold the token.
        QCOMPARE(filesContaining(_data.path(), token), QStringList{});
        QCOMPARE(filesContaining(QDir(_keyring->home()).filePath("config"), token), QStringList{});
        await(again.logout());
        QCOMPARE(await(secrets.read("account_token")), std::nullopt);
    }

    // Run last: it ends the daemon.
    void withoutASecretServiceNothingFallsBackToAFile() {
        _keyring->stopKeyring();
        KeychainSecretStore secrets = store();
        QVERIFY(TestSupport::failureOf(secrets.write("account_token", "tok-unsafe-copy")));
        QCOMPARE(filesContaining(QDir::homePath(), "tok-unsafe-copy"), QStringList{});
        // An unreadable storage signs out and is wiped, as at a start with a broken keyring.
        VpnService vpn;
        AppState state(vpn);
        AccountController account(state, secrets,
                                  {{}, {}, "http://127.0.0.1:1", "http://127.0.0.1:1"});
        await(account.load());
        QVERIFY(!account.signedIn());
        QCOMPARE(logLines().filter("✗ Аккаунт: хранилище не читается, сбрасываем").size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "tst_keychain_secret_store.moc"
