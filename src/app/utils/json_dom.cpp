#include "utils/json_dom.h"

simdjson::dom::parser& JsonDom::sharedParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

void JsonDom::releaseSharedParser() {
    sharedParser() = simdjson::dom::parser();
}

JsonDom::Outcome JsonDom::parse(simdjson::dom::parser& parser, QByteArrayView text,
                                simdjson::dom::element& root) {
    if (text.startsWith("\xEF\xBB\xBF")) {
        text = text.sliced(3);
    }
    // The parser copies the text into its own padded buffer.
    simdjson::error_code error = parser.parse(text.data(), size_t(text.size()), true).get(root);
    // nlohmann takes a NUL byte for the end of the text, and simdjson refuses one anywhere
    // (no raw one can be inside a string): a refused text is read again up to its first NUL.
    if (error != simdjson::SUCCESS) {
        if (const qsizetype nul = text.indexOf('\0'); nul >= 0) {
            text = text.first(nul);
            error = parser.parse(text.data(), size_t(text.size()), true).get(root);
        }
    }
    switch (error) {
    case simdjson::SUCCESS:
        return Outcome::parsed;
    case simdjson::NUMBER_ERROR:
    case simdjson::DEPTH_ERROR:
    case simdjson::CAPACITY:
    case simdjson::MEMALLOC:
        return Outcome::beyondLimits;
    default:
        return Outcome::notJson;
    }
}
