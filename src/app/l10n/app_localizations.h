#pragma once
// The message catalogue: every user-visible text, in English or Russian. Each area of the
// program declares its messages in a group under messages/; the catalogue is all groups.
// To add an area: write messages/<area>_messages.{h,cpp} with context "<area>" and
// translations/<area>_ru.ts (+ <area>_en.ts for counted messages), then list the group here.

#include "l10n/message_source.h"
#include "l10n/messages/account_messages.h"
#include "l10n/messages/common_messages.h"
#include "l10n/messages/desktop_messages.h"
#include "l10n/messages/engine_messages.h"
#include "l10n/messages/home_messages.h"
#include "l10n/messages/servers_messages.h"
#include "l10n/messages/state_messages.h"
#include "l10n/messages/subscriptions_messages.h"
#include "l10n/messages/tunnel_messages.h"
#include "l10n/messages/update_messages.h"

#include <QString>

class AppLocalizations : public AccountMessages,
                         public CommonMessages,
                         public DesktopMessages,
                         public EngineMessages,
                         public HomeMessages,
                         public ServersMessages,
                         public StateMessages,
                         public SubscriptionsMessages,
                         public TunnelMessages,
                         public UpdateMessages {
public:
    ~AppLocalizations() override = default;
    AppLocalizations(const AppLocalizations&) = delete;
    AppLocalizations& operator=(const AppLocalizations&) = delete;

    // The catalogue's canonical locale, "en" or "ru"; it selects the plural rule.
    const QString& localeName() const { return _source.localeName(); }

    // The catalogue of a supported language code; throws StateError naming any other locale.
    static const AppLocalizations& forLocale(const QString& locale);
    static bool isSupported(const QString& languageCode);

protected:
    explicit AppLocalizations(const QString& locale) : _source(locale) {}
    const MessageSource& messages() const override { return _source; }

private:
    MessageSource _source;
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}
};

class AppLocalizationsRu final : public AppLocalizations {
public:
    AppLocalizationsRu() : AppLocalizations(QStringLiteral("ru")) {}
};
