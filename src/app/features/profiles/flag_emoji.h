#pragma once
// The one readable name of a server and the two-letter country code of its flag chip, the
// same on every screen and in every message. Server names from share links often carry
// flag emoji, and many servers have no useful name at all.

#include "features/profiles/profile.h"

#include <QString>

#include <optional>

// The name without flag emoji and with whitespace runs folded; the protocol label when
// nothing is left.
QString displayNameFor(const Profile& profile);
// The country of the host's flag, else of the first flag in the name.
std::optional<QString> countryCodeFor(const Profile& profile);
// "DE" for exactly the flag 🇩🇪; nothing for anything else.
std::optional<QString> codeFromFlag(const QString& text);
// The code of the first pair of regional indicator letters in the text.
std::optional<QString> codeFromText(const QString& text);
// The flag guessed from country hints in the host name; "🌐" when none matches.
QString flagEmojiForHost(const QString& host);
