#pragma once
// The reading of the large stored texts (the store's file, the server list) with simdjson:
// it validates what it reads as strictly as nlohmann does (UTF-8, escapes, surrogates,
// numbers, the end of the text) and reads megabytes several times faster than a tree of
// nlohmann's. Its own limits are narrower in two places, integers beyond 64 bits and nesting
// deeper than its stack; a text it refuses for those alone is left to nlohmann, so that what
// reads and what does not stays as before.

#include <QByteArrayView>

#include <simdjson.h>

#include <string_view>

namespace JsonDom {

enum class Outcome {
    parsed,
    // Not JSON, by nlohmann's rules as well.
    notJson,
    // Possibly JSON that simdjson's limits refuse: read it with nlohmann.
    beyondLimits,
};

// This thread's parser. It keeps its buffers for the next text: the store file and the
// server list are read at every start, and again whenever another process changed them, and
// buffers the size of megabytes cost more to obtain afresh than to read into. Whoever uses it
// is done with its elements before anything else can parse.
simdjson::dom::parser& sharedParser();

// Parses `text` whole; `root` is valid until `parser` parses again or goes. As with nlohmann,
// a leading UTF-8 byte order mark is skipped and the text ends at a NUL byte.
Outcome parse(simdjson::dom::parser& parser, QByteArrayView text, simdjson::dom::element& root);

} // namespace JsonDom
