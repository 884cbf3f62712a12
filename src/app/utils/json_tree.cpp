#include "utils/json_tree.h"

#include <charconv>
#include <cstring>

namespace {

// The length of the valid UTF-8 sequence at `p`, or 0 (overlong forms, surrogates and values
// above U+10FFFF are invalid, as for the JSON library).
size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = p[0];
    auto continuation = [&](size_t i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) {
            return 0;
        }
        if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] > 0x9F)) {
            return 0;
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        if ((lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] > 0x8F)) {
            return 0;
        }
        return 4;
    }
    return 0;
}

// Whether any of eight bytes needs more than copying: a control character, '"', '\\' or a
// byte of a multi-byte character (the usual "has a byte below n" word tricks).
bool wordNeedsCare(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::uint64_t quote = word ^ (ones * '"');
    const std::uint64_t backslash = word ^ (ones * '\\');
    const std::uint64_t special = (word - ones * 0x20) | (quote - ones) | (backslash - ones);
    return ((special & ~word) | word) & highs;
}

void writeString(std::string& out, std::string_view text) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    const size_t start = out.size();
    out.push_back('"');
    const unsigned char* run = begin;
    for (const unsigned char* p = begin; p < end;) {
        // Plain text goes eight bytes at a time.
        std::uint64_t word;
        if (end - p >= 8 && (std::memcpy(&word, p, 8), !wordNeedsCare(word))) {
            p += 8;
            continue;
        }
        const unsigned char c = *p;
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++p;
            continue;
        }
        if (c >= 0x80) {
            const size_t length = utf8SequenceLength(p, end);
            if (length == 0) {
                // Not UTF-8: the library's own writer replaces what it cannot encode.
                out.resize(start);
                out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
                return;
            }
            p += length;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), size_t(p - run));
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escape, sizeof escape);
        }
        }
        run = ++p;
    }
    out.append(reinterpret_cast<const char*>(run), size_t(end - run));
    out.push_back('"');
}

template <typename Integer>
void writeInteger(std::string& out, Integer value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace

void appendUtf8(std::string& out, QStringView text) {
    const size_t start = out.size();
    const size_t length = size_t(text.size());
    out.resize(start + length);
    char* target = out.data() + start;
    const char16_t* source = text.utf16();
    // Eight units are checked together and then narrowed, which the compiler turns into a
    // few vector instructions; a unit at or above U+0080 sends the whole text to Qt.
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        char16_t any = 0;
        for (size_t k = 0; k < 8; ++k) {
            any |= source[i + k];
        }
        if (any >= 0x80) {
            break;
        }
        for (size_t k = 0; k < 8; ++k) {
            target[i + k] = char(source[i + k]);
        }
    }
    for (; i < length; ++i) {
        if (source[i] >= 0x80) {
            out.resize(start);
            const QByteArray utf8 = text.toUtf8();
            out.append(utf8.constData(), size_t(utf8.size()));
            return;
        }
        target[i] = char(source[i]);
    }
}

// ---- values ----

JsonTree::Id JsonTree::_push(Kind kind) {
    const Id id = Id(_nodes.size());
    _nodes.emplace_back().kind = kind;
    return id;
}

JsonTree::Id JsonTree::object() {
    return _push(Kind::object);
}

JsonTree::Id JsonTree::array() {
    return _push(Kind::array);
}

JsonTree::Id JsonTree::string(std::string_view utf8) {
    const Id id = _push(Kind::string);
    Node& node = _nodes.back();
    node.first = Id(_text.size());
    node.count = std::uint32_t(utf8.size());
    _text.append(utf8);
    return id;
}

JsonTree::Id JsonTree::string(QStringView text) {
    const Id id = _push(Kind::string);
    const size_t start = _text.size();
    appendUtf8(_text, text);
    Node& node = _nodes.back();
    node.first = Id(start);
    node.count = std::uint32_t(_text.size() - start);
    return id;
}

JsonTree::Id JsonTree::boolean(bool flag) {
    const Id id = _push(Kind::boolean);
    _nodes.back().number = flag;
    return id;
}

JsonTree::Id JsonTree::integer(std::int64_t number) {
    const Id id = _push(Kind::integer);
    _nodes.back().number = number;
    return id;
}

JsonTree::Id JsonTree::other(Json value) {
    const Id id = _push(Kind::other);
    _nodes.back().first = Id(_others.size());
    _others.push_back(std::move(value));
    return id;
}

JsonTree::Id JsonTree::fromJson(const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: {
        const Id object = this->object();
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            // The library's object holds each key once.
            const char* ownKey = _keys.emplace_back(key).data();
            const Id child = fromJson(member);
            _nodes[child].key = ownKey;
            _nodes[child].keyLength = std::uint32_t(key.size());
            _link(object, child);
        }
        return object;
    }
    case Json::value_t::array: {
        const Id array = this->array();
        for (const Json& element : value.get_ref<const Json::array_t&>()) {
            append(array, fromJson(element));
        }
        return array;
    }
    case Json::value_t::string:
        return string(std::string_view(value.get_ref<const std::string&>()));
    case Json::value_t::boolean:
        return boolean(value.get<bool>());
    case Json::value_t::number_integer:
        return integer(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const Id id = _push(Kind::unsignedInteger);
        _nodes.back().number = std::int64_t(value.get<std::uint64_t>());
        return id;
    }
    default:
        return other(value);
    }
}

// ---- containers ----

void JsonTree::_link(Id container, Id value) {
    Node& parent = _nodes[container];
    if (parent.count == 0) {
        parent.first = value;
    } else {
        _nodes[parent.last].next = value;
    }
    parent.last = value;
    ++parent.count;
}

void JsonTree::add(Id object, const char* key, Id value) {
    Node& node = _nodes[value];
    node.key = key;
    node.keyLength = std::uint32_t(std::strlen(key));
    _link(object, value);
}

void JsonTree::set(Id object, std::string_view key, Id value) {
    for (Id child = _nodes[object].first; child != none && _nodes[object].count != 0;
         child = _nodes[child].next) {
        if (std::string_view(_nodes[child].key, _nodes[child].keyLength) != key) {
            continue;
        }
        // The new value takes the old one's place in the member list.
        Node& replaced = _nodes[child];
        const Id next = replaced.next;
        const char* ownKey = replaced.key;
        replaced = _nodes[value];
        replaced.key = ownKey;
        replaced.keyLength = std::uint32_t(key.size());
        replaced.next = next;
        return;
    }
    _keys.emplace_back(key);
    Node& node = _nodes[value];
    node.key = _keys.back().data();
    node.keyLength = std::uint32_t(key.size());
    _link(object, value);
}

void JsonTree::append(Id array, Id value) {
    _link(array, value);
}

// ---- reading ----

bool JsonTree::isString(Id id, std::string_view text) const {
    return id != none && _nodes[id].kind == Kind::string && this->text(id) == text;
}

std::string_view JsonTree::text(Id id) const {
    const Node& node = _nodes[id];
    return std::string_view(_text.data() + node.first, node.count);
}

JsonTree::Id JsonTree::member(Id object, std::string_view key) const {
    if (object == none || _nodes[object].kind != Kind::object) {
        return none;
    }
    for (Id child = first(object); child != none && _nodes[object].count != 0; child = next(child)) {
        if (std::string_view(_nodes[child].key, _nodes[child].keyLength) == key) {
            return child;
        }
    }
    return none;
}

void JsonTree::setString(Id id, QStringView text) {
    const size_t start = _text.size();
    appendUtf8(_text, text);
    Node& node = _nodes[id];
    node.kind = Kind::string;
    node.first = Id(start);
    node.count = std::uint32_t(_text.size() - start);
}

void JsonTree::rollback(const Mark& mark) {
    _nodes.resize(mark.nodes);
    _text.resize(mark.text);
    _keys.resize(mark.keys);
    _others.resize(mark.others);
}

// ---- writing ----

void JsonTree::write(std::string& out, Id root) const {
    const Node& node = _nodes[root];
    switch (node.kind) {
    case Kind::object:
    case Kind::array: {
        const bool object = node.kind == Kind::object;
        out.push_back(object ? '{' : '[');
        bool firstChild = true;
        for (Id child = node.count ? node.first : none; child != none; child = _nodes[child].next) {
            if (!firstChild) {
                out.push_back(',');
            }
            firstChild = false;
            if (object) {
                writeString(out, std::string_view(_nodes[child].key, _nodes[child].keyLength));
                out.push_back(':');
            }
            write(out, child);
        }
        out.push_back(object ? '}' : ']');
        return;
    }
    case Kind::string:
        writeString(out, text(root));
        return;
    case Kind::boolean:
        out += node.number ? "true" : "false";
        return;
    case Kind::integer:
        writeInteger(out, node.number);
        return;
    case Kind::unsignedInteger:
        writeInteger(out, std::uint64_t(node.number));
        return;
    case Kind::other:
        writeJson(out, _others[node.first]);
        return;
    }
}

Json JsonTree::toJson(Id root) const {
    const Node& node = _nodes[root];
    switch (node.kind) {
    case Kind::object: {
        Json object = Json::object();
        object.get_ref<Json::object_t&>().reserve(node.count);
        for (Id child = node.count ? node.first : none; child != none; child = _nodes[child].next) {
            object.get_ref<Json::object_t&>().emplace_back(
                std::string(_nodes[child].key, _nodes[child].keyLength), toJson(child));
        }
        return object;
    }
    case Kind::array: {
        Json array = Json::array();
        array.get_ref<Json::array_t&>().reserve(node.count);
        for (Id child = node.count ? node.first : none; child != none; child = _nodes[child].next) {
            array.push_back(toJson(child));
        }
        return array;
    }
    case Kind::string:
        return std::string(text(root));
    case Kind::boolean:
        return bool(node.number);
    case Kind::integer:
        return node.number;
    case Kind::unsignedInteger:
        return std::uint64_t(node.number);
    case Kind::other:
        return _others[node.first];
    }
    return {};
}

void JsonTree::writeJson(std::string& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            writeString(out, key);
            out.push_back(':');
            writeJson(out, member);
        }
        out.push_back('}');
        return;
    }
    case Json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const Json& element : value.get_ref<const Json::array_t&>()) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            writeJson(out, element);
        }
        out.push_back(']');
        return;
    }
    case Json::value_t::string:
        writeString(out, value.get_ref<const std::string&>());
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        writeInteger(out, value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        writeInteger(out, value.get<std::uint64_t>());
        return;
    default:
        // null, floating-point numbers (rare here, and with subtle formatting), the rest.
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
}
