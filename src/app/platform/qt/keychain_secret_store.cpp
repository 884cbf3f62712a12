/*
 * Each operation builds one QtKeychain job, awaits it through run() and then takes the outcome
 * from that same job. The job is owned by the coroutine's frame, so it lives through the wait and
 * its error text and data can still be read afterwards. For read and remove a missing entry is a
 * normal outcome; other errors leave as a thrown Failure.
 */
#include "platform/qt/keychain_secret_store.h"

#include "utils/errors.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>

#include <memory>

namespace {

// Runs a job to its end; answers its error (NoError on success).
QCoro::Task<QKeychain::Error> run(QKeychain::Job* job) {
    // QtKeychain jobs delete themselves after finishing by default; here the caller's unique_ptr
    // owns the job, so that would free it twice.
    job->setAutoDelete(false);
    // Never a plain-text copy when the platform's service is missing.
    job->setInsecureFallback(false);
    // Finished is watched from before the start, should a job end at once.
    bool done = false;
    QObject::connect(job, &QKeychain::Job::finished, job, [&done] { done = true; });
    job->start();
    // A job that finished inside start() will not signal again, so awaiting it would suspend
    // forever.
    if (!done) {
        co_await qCoro(job, &QKeychain::Job::finished);
    }
    co_return job->error();
}

[[noreturn]] void fail(const QKeychain::Job& job) {
    throw Failure(QStringLiteral("Secure storage: ") + job.errorString());
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, QStringList keys)
    : _service(std::move(service)), _keys(std::move(keys)) {}

QString KeychainSecretStore::defaultService() {
    return QStringLiteral("Teko VPN");
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    const auto job = std::make_unique<QKeychain::ReadPasswordJob>(_service);
    job->setKey(key);
    const QKeychain::Error error = co_await run(job.get());
    if (error == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (error != QKeychain::NoError) {
        fail(*job);
    }
    co_return job->textData();
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value) {
    const auto job = std::make_unique<QKeychain::WritePasswordJob>(_service);
    job->setKey(key);
    job->setTextData(value);
    if (co_await run(job.get()) != QKeychain::NoError) {
        fail(*job);
    }
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
    const auto job = std::make_unique<QKeychain::DeletePasswordJob>(_service);
    job->setKey(key);
    const QKeychain::Error error = co_await run(job.get());
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) {
        fail(*job);
    }
}

QCoro::Task<> KeychainSecretStore::removeAll() {
    // Keys go one after another; a Failure ends the loop with the later ones untouched.
    for (const QString& key : std::as_const(_keys)) {
        co_await remove(key);
    }
}
