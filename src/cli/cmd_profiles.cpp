// tekoctl parse / classify: the share-link parser on its own, for scripts and for checking
// what a provider's body or a pasted key turns into. Nothing is stored.
#include "command.h"

#include "features/keys/key_parser.h"
#include "features/profiles/profile_factory.h"
#include "features/profiles/profile_repository.h"
#include "l10n/l10n.h"
#include "platform/paths.h"
#include "storage/kv_store.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Fallback names follow the interface language. The store is only opened when it already
// exists, so that a parse never creates one.
void loadLanguage() {
    const QString storeFile =
        QDir(Paths::appSupportDir()).filePath(QString::fromLatin1(KvStore::fileName));
    if (QFileInfo::exists(storeFile)) {
        KvStore::init();
        L10n::instance().load();
    } else {
        L10n::instance().resolve();
    }
}

int parse(const QStringList& args) {
    if (!args.isEmpty()) {
        throw Cli::UsageError{};
    }
    loadLanguage();
    const QList<Profile> profiles = ProfileFactory::fromAllKeys(Cli::readStdin());
    // Written as the store writes its list: a large body's profiles go straight into UTF-8,
    // without a JSON tree per profile.
    QByteArray text = ProfileRepository::encodeUtf8(profiles);
    text.append('\n');
    Cli::outUtf8(text);
    return 0;
}

int classify(const QStringList& args) {
    if (args.size() != 1) {
        throw Cli::UsageError{};
    }
    const ParsedKey key = KeyParser::parse(args.first());
    Cli::out(keyTypeName(key.type) + QLatin1Char('\t') + key.text + QLatin1Char('\n'));
    return 0;
}

const Cli::Registration parseCommand({QStringLiteral("parse"), QStringLiteral("< TEXT"), parse});
const Cli::Registration classifyCommand({QStringLiteral("classify"), QStringLiteral("TEXT"),
                                         classify});

} // namespace
