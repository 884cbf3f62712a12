/*
 * Sets the context name for tunnel texts and defines no messages.
 */
#include "l10n/messages/tunnel_messages.h"

#include "l10n/message_source.h"

namespace {
[[maybe_unused]] constexpr const char* context = "tunnel";
}
