#include "utils/json_dom.h"

JsonDom::Outcome JsonDom::parse(simdjson::dom::parser& parser, QByteArrayView text,
                                simdjson::dom::element& root) {
    if (text.startsWith("\xEF\xBB\xBF")) {
        text = text.sliced(3);
    }
    // nlohmann takes a NUL byte for the end of the text (a raw one cannot be inside a
    // string), so whatever follows one is not read.
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0) {
        text = text.first(nul);
    }
    // The parser copies the text into its own padded buffer.
    const simdjson::error_code error =
        parser.parse(text.data(), size_t(text.size()), true).get(root);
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
