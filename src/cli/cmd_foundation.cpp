// tekoctl store / language: the settings store and the interface language.
#include "command.h"

#include "l10n/l10n.h"
#include "storage/kv_store.h"
#include "utils/errors.h"

namespace {

// Prints the whole settings store as text, or shows and optionally changes the interface language.
// Both commands open the store themselves and finish without an event loop.
int store(const QStringList& args) {
    if (!args.isEmpty()) {
        throw Cli::UsageError{};
    }
    const KvStore& store = KvStore::init();
    Cli::out(QString::fromUtf8(store.encode()) + QLatin1Char('\n'));
    return 0;
}

int language(const QStringList& args) {
    if (args.size() > 1) {
        throw Cli::UsageError{};
    }
    std::optional<AppLanguage> chosen;
    if (!args.isEmpty()) {
        // Read before the store is opened, so an unknown name ends in a usage error and changes
        // nothing.
        chosen = appLanguageFromName(args.first());
        if (!chosen) {
            throw Cli::UsageError{QStringLiteral("unknown language \"%1\"").arg(args.first())};
        }
    }
    KvStore::init();
    L10n& l10n = L10n::instance();
    l10n.load();
    if (chosen) {
        l10n.setLanguage(*chosen);
    }
    // Asked after any change, so this is the locale in effect and not an echo of the argument.
    Cli::out(l10n.locale() + QLatin1Char('\n'));
    return 0;
}

const Cli::Registration storeCommand({QStringLiteral("store"), QString(), store});
const Cli::Registration languageCommand({QStringLiteral("language"),
                                         QStringLiteral("[system|ru|en]"), language});

} // namespace
