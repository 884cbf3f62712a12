#include "entry_steps.h"

#include "config/build_settings.h"
#include "l10n/l10n.h"
#include "storage/kv_store.h"
#include "utils/async.h"
#include "utils/licence_registry.h"
#include "utils/logger.h"
#include "utils/tv_detector.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQmlError>

#include <cstdio>
#include <exception>

namespace EntrySteps {

void nameApplication() {
    QApplication::setApplicationDisplayName(QString::fromLatin1(BuildSettings::appTitle));
    QApplication::setApplicationVersion(QString::fromLatin1(BuildSettings::appVersion));
    // The controls' style (Basic) is named in :/qtquickcontrols2.conf.
}

std::future<void> startReadingStore() {
    // The event log (the store reports what it repaired there) lives on this thread.
    vpnLogBuffer();
    return std::async(std::launch::async, [] { KvStore::init(); });
}

void readSettings(std::future<void>* store) {
    // Font licences, read when a licence list is first shown.
    registerFontLicences();
    if (store && store->valid()) {
        store->get();
    } else {
        KvStore::init();
    }
    L10n::instance().load();
    TvDetector::isTv();
}

void installErrorHooks(QQmlEngine* engine) {
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors) {
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            std::fprintf(stderr, "QQmlError: %s\n", qPrintable(error.description()));
        }
        std::fflush(stderr);
    });
    // Anything that escapes to the top of the event loop is reported and the program goes on;
    // detached coroutines report through the same routine (utils/async.h).
    std::set_terminate([] {
        if (auto error = std::current_exception()) {
            reportUncaughtError(error);
        }
        std::abort();
    });
}

} // namespace EntrySteps
