#pragma once
// The reading of the large stored texts (the store's file, the server list) with simdjson:
// it validates what it reads as strictly as nlohmann does (UTF-8, escapes, surrogates,
// numbers, the end of the text) and reads megabytes several times faster than a tree of
// nlohmann's. Its own limits are narrower in two places, integers beyond 64 bits and nesting
// deeper than its stack; a text it refuses for those alone is left to nlohmann, so that what
// reads and what does not stays as before.

#include <QByteArrayView>
#include <QList>

#include <simdjson.h>

#include <optional>
#include <string_view>
#include <utility>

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
// Gives this thread's parser's buffers back (they are as large as the largest text read,
// several times its size): for a thread done with its large texts for a while, such as the
// interface's once the program has started.
void releaseSharedParser();

// Parses `text` whole; `root` is valid until `parser` parses again or goes. As with nlohmann,
// a leading UTF-8 byte order mark is skipped and the text ends at a NUL byte.
Outcome parse(simdjson::dom::parser& parser, QByteArrayView text, simdjson::dom::element& root);

// A stored list, read element by element with `read` (an element to an optional value) on
// this thread's parser. Empty when the text is no JSON or no array, or when `read` refuses
// any element: such a list was not written by us, and is dropped whole. A text beyond
// simdjson's limits goes to `fallback` (the same reading with nlohmann).
template <typename Value, typename Read, typename Fallback>
QList<Value> readArray(QByteArrayView utf8, Read&& read, Fallback&& fallback) {
    simdjson::dom::parser& parser = sharedParser();
    simdjson::dom::element root;
    switch (parse(parser, utf8, root)) {
    case Outcome::parsed:
        break;
    case Outcome::notJson:
        return {};
    case Outcome::beyondLimits:
        return fallback(utf8);
    }
    simdjson::dom::array array;
    if (root.get_array().get(array) != simdjson::SUCCESS) {
        return {};
    }
    QList<Value> values;
    values.reserve(qsizetype(array.size()));
    for (const simdjson::dom::element element : array) {
        std::optional<Value> value = read(element);
        if (!value) {
            return {};
        }
        values.append(std::move(*value));
    }
    return values;
}

} // namespace JsonDom
