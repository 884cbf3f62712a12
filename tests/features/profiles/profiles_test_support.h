#pragma once
// The interface language for the profile tests: fallback names depend on it, and choosing
// it needs an open settings store.

#include "l10n/l10n.h"
#include "platform/paths.h"
#include "storage/kv_store.h"

#include <QTemporaryDir>
#include <QTest>

namespace ProfilesTest {

inline void openStoreIn(const QTemporaryDir& dir) {
    Paths::setDataDirOverride(dir.path());
    KvStore::init();
}

inline void useLanguage(AppLanguage language) {
    L10n::instance().setLanguage(language);
    QCOMPARE(L10n::instance().locale(),
             language == AppLanguage::ru ? QStringLiteral("ru") : QStringLiteral("en"));
}

} // namespace ProfilesTest
