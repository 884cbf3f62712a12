/*
 * Builds JSON values as flat nodes and writes them as compact UTF-8. Nodes live in _nodes and are
 * addressed by index; the children of a container form a list through next, while string bytes,
 * copied keys and values kept in the library's form lie in _text, _keys and _others. A value is
 * created first and then linked into its container, and write follows the lists from a root.
 * TextCursor carries the output, both for the tree and for library values written directly.
 * rollback cuts all four stores back to an earlier mark.
 */
#include "utils/json_tree.h"

#include "utils/json_writer.h"
#include "utils/utf8.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// The text being written, UTF-8 straight into the QByteArray the caller gets: through a
// cursor, since the writer's many small appends would otherwise each go through the array's
// own capacity checks. Room is made for the longest form of a piece before it is written; the
// escaping itself is JsonWriter's.
class TextCursor {
public:
    // Writing goes on after what the array already holds.
    explicit TextCursor(QByteArray& out) : _out(out) {
        const qsizetype used = out.size();
        // Growing a QByteArray leaves the new bytes unset: nothing is cleared here.
        _out.resize(std::max<qsizetype>(_out.capacity(), used + 256));
        _p = _out.data() + used;
        _end = _out.data() + _out.size();
    }
    // Cuts the array back to the bytes written. Until then its size includes spare room, so nobody
    // else may read or change the array while the cursor lives.
    ~TextCursor() { _out.resize(_p - _out.data()); }
    TextCursor(const TextCursor&) = delete;
    TextCursor& operator=(const TextCursor&) = delete;

    Q_ALWAYS_INLINE void room(size_t bytes) {
        if (size_t(_end - _p) < bytes) {
            grow(bytes);
        }
    }
    // These expect the room made.
    Q_ALWAYS_INLINE void put(char c) { *_p++ = c; }
    Q_ALWAYS_INLINE void putAscii(const char* text, size_t length) {
        std::memcpy(_p, text, length);
        _p += length;
    }

    // With room of their own.
    Q_ALWAYS_INLINE void text(std::string_view ascii) {
        room(ascii.size());
        putAscii(ascii.data(), ascii.size());
    }
    void string(std::string_view utf8) {
        room(size_t(JsonWriter::maxUtf8StringSize(qsizetype(utf8.size()))));
        const QByteArrayView bytes(utf8.data(), qsizetype(utf8.size()));
        // _p moves only on success, so whatever a refused attempt left behind is overwritten by
        // the dump.
        if (char* end = JsonWriter::writeUtf8String<JsonWriter::Utf8Input::checked>(_p, bytes)) {
            _p = end;
            return;
        }
        // Not UTF-8: the library's own writer replaces what it cannot encode.
        dump(Json(std::string(utf8)));
    }
    template <typename Integer> void integer(Integer value) {
        // Enough for any 64-bit number: the longest, such as -9223372036854775808, takes 20
        // characters.
        char digits[24];
        text(std::string_view(
            digits, size_t(std::to_chars(digits, digits + sizeof digits, value).ptr - digits)));
    }
    // The library's own compact form of a value (valid UTF-8: the handler replaces the rest).
    void dump(const Json& value) {
        text(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }

private:
    void grow(size_t bytes) {
        // Taken as an offset because the resize can move the buffer; both pointers are rebuilt
        // from it. Doubling keeps repeated growth cheap, and a large piece gets its full need:
        // size 256 with 250 used and 1000 wanted becomes 1250, not 512.
        const qsizetype used = _p - _out.data();
        _out.resize(std::max<qsizetype>(_out.size() * 2, used + qsizetype(bytes)));
        _p = _out.data() + used;
        _end = _out.data() + _out.size();
    }

    QByteArray& _out;
    char* _p;
    char* _end;
};

namespace {

// Calls itself for each member and element, so the stack grows with the nesting of the value.
void writeJsonValue(TextCursor& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: {
        out.text("{");
        bool first = true;
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            if (!first) {
                out.text(",");
            }
            first = false;
            out.string(key);
            out.text(":");
            writeJsonValue(out, member);
        }
        out.text("}");
        return;
    }
    case Json::value_t::array: {
        out.text("[");
        bool first = true;
        for (const Json& element : value.get_ref<const Json::array_t&>()) {
            if (!first) {
                out.text(",");
            }
            first = false;
            writeJsonValue(out, element);
        }
        out.text("]");
        return;
    }
    case Json::value_t::string:
        out.string(value.get_ref<const std::string&>());
        return;
    case Json::value_t::boolean:
        out.text(value.get<bool>() ? "true" : "false");
        return;
    case Json::value_t::number_integer:
        out.integer(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        out.integer(value.get<std::uint64_t>());
        return;
    default:
        // null, floating-point numbers (rare here, and with subtle formatting), the rest.
        out.dump(value);
        return;
    }
}

} // namespace

// ---- values ----

JsonTree::Id JsonTree::_push(Kind kind) {
    // The id is the index the new node is about to take, so it stays right however _nodes grows.
    // Callers fetch their Node reference after the push, not before.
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
    // An offset rather than a pointer, since _text can move as it grows. For a string, count is
    // the length in bytes; for a container it is the number of children.
    node.u.span.first = Id(_text.size());
    node.count = std::uint32_t(utf8.size());
    _text.append(utf8);
    return id;
}

JsonTree::Id JsonTree::string(QStringView text) {
    const Id id = _push(Kind::string);
    const size_t start = _text.size();
    Utf8::append(_text, text);
    Node& node = _nodes.back();
    node.u.span.first = Id(start);
    // The byte length is known only after the conversion: "é" is one UTF-16 unit but two bytes.
    node.count = std::uint32_t(_text.size() - start);
    return id;
}

JsonTree::Id JsonTree::boolean(bool flag) {
    const Id id = _push(Kind::boolean);
    _nodes.back().u.number = flag;
    return id;
}

JsonTree::Id JsonTree::integer(std::int64_t number) {
    const Id id = _push(Kind::integer);
    _nodes.back().u.number = number;
    return id;
}

JsonTree::Id JsonTree::other(Json value) {
    const Id id = _push(Kind::other);
    // The node holds only the position in _others.
    _nodes.back().u.span.first = Id(_others.size());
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
            // The recursion adds nodes of its own, so the child is looked up by id afterwards.
            // Linking it directly spares the search through earlier members that set would make.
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
        // Keeps the 64 bits in the signed field: 18446744073709551615 is stored as -1, and the
        // separate kind tells _write and toJson to cast it back.
        _nodes.back().u.number = std::int64_t(value.get<std::uint64_t>());
        return id;
    }
    default:
        return other(value);
    }
}

// ---- containers ----

void JsonTree::_link(Id container, Id value) {
    // Appends at the tail without walking the list. Linking 5 and then 7 into an empty container
    // first sets first = last = 5, then the next of node 5 and last to 7, with count 2. A count of
    // 0 means first and last hold nothing usable. A node has a single next, so it can belong to
    // one container only.
    Node& parent = _nodes[container];
    if (parent.count == 0) {
        parent.u.span.first = value;
    } else {
        _nodes[parent.u.span.last].next = value;
    }
    parent.u.span.last = value;
    ++parent.count;
}

void JsonTree::add(Id object, const char* key, Id value) {
    Node& node = _nodes[value];
    // Only the pointer is kept, so the key's characters must outlive the node. Existing members
    // are not searched: the same key added twice is written twice.
    node.key = key;
    // The length, and whether the key is written as it is (our literal keys always are).
    bool plain = true;
    size_t length = 0;
    for (; key[length] != 0; ++length) {
        const auto c = static_cast<unsigned char>(key[length]);
        // Control characters, non-ASCII bytes, quotes and backslashes need the checking writer; a
        // key such as "name" can be copied as it is.
        plain = plain && c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
    }
    node.keyLength = std::uint32_t(length);
    node.plainKey = plain;
    _link(object, value);
}

void JsonTree::set(Id object, std::string_view key, Id value) {
    // The search is linear in the number of members. The count check covers an empty object, whose
    // first is not usable.
    for (Id child = _nodes[object].u.span.first; child != none && _nodes[object].count != 0;
         child = _nodes[child].next) {
        if (std::string_view(_nodes[child].key, _nodes[child].keyLength) != key) {
            continue;
        }
        // The new value takes the old one's place in the member list.
        Node& replaced = _nodes[child];
        const Id next = replaced.next;
        const char* ownKey = replaced.key;
        // The whole node is copied over the old one, so key and next have to be put back; without
        // next, the members after it would drop out of the list. The parent's first and last stay
        // right because the index does not change. From here on the member goes by the old child's
        // id, so value must be complete before the call.
        replaced = _nodes[value];
        replaced.key = ownKey;
        replaced.plainKey = false;
        replaced.keyLength = std::uint32_t(key.size());
        replaced.next = next;
        return;
    }
    // The key is copied here, so the caller's text may go after the call; the node points at the
    // copy, which must stay at its address.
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
    // The id must be a string node, as other kinds use these fields differently. The view holds
    // only until more text is added.
    return std::string_view(_text.data() + node.u.span.first, node.count);
}

JsonTree::Id JsonTree::member(Id object, std::string_view key) const {
    if (object == none || _nodes[object].kind != Kind::object) {
        return none;
    }
    // Gives the first match when a key was added more than once.
    for (Id child = first(object); child != none && _nodes[object].count != 0;
         child = next(child)) {
        if (std::string_view(_nodes[child].key, _nodes[child].keyLength) == key) {
            return child;
        }
    }
    return none;
}

void JsonTree::setString(Id id, QStringView text) {
    // The new bytes go to the end of _text and the old ones stay there unused. Key and next are
    // untouched, so the node keeps its place in its container.
    const size_t start = _text.size();
    Utf8::append(_text, text);
    Node& node = _nodes[id];
    node.kind = Kind::string;
    node.u.span.first = Id(start);
    node.count = std::uint32_t(_text.size() - start);
}

void JsonTree::rollback(const Mark& mark) {
    // Only the ends are cut off. Links or text that older nodes gained after the mark are not
    // undone, so nodes from before it must not refer to anything newer.
    _nodes.resize(mark.nodes);
    _text.resize(mark.text);
    _keys.resize(mark.keys);
    _others.resize(mark.others);
}

// ---- writing ----

void JsonTree::write(QByteArray& out, Id root) const {
    TextCursor cursor(out);
    _write(cursor, root);
}

void JsonTree::_write(TextCursor& out, Id root) const {
    const Node& node = _nodes[root];
    switch (node.kind) {
    case Kind::object:
    case Kind::array: {
        const bool object = node.kind == Kind::object;
        out.text(object ? "{" : "[");
        bool firstChild = true;
        // An empty container starts at none, because its first was never set.
        for (Id child = node.count ? node.u.span.first : none; child != none;
             child = _nodes[child].next) {
            if (!firstChild) {
                out.text(",");
            }
            firstChild = false;
            if (object) {
                const Node& member = _nodes[child];
                if (member.plainKey) {
                    // The 3 extra bytes are two quotes and the colon: the key name takes 7 bytes
                    // in all.
                    out.room(member.keyLength + 3);
                    out.put('"');
                    out.putAscii(member.key, member.keyLength);
                    out.putAscii("\":", 2);
                } else {
                    out.string(std::string_view(member.key, member.keyLength));
                    out.text(":");
                }
            }
            _write(out, child);
        }
        out.text(object ? "}" : "]");
        return;
    }
    case Kind::string:
        out.string(text(root));
        return;
    case Kind::boolean:
        out.text(node.u.number ? "true" : "false");
        return;
    case Kind::integer:
        out.integer(node.u.number);
        return;
    case Kind::unsignedInteger:
        out.integer(std::uint64_t(node.u.number));
        return;
    case Kind::other:
        writeJsonValue(out, _others[node.u.span.first]);
        return;
    }
}

Json JsonTree::toJson(Id root) const {
    const Node& node = _nodes[root];
    switch (node.kind) {
    case Kind::object: {
        Json object = Json::object();
        object.get_ref<Json::object_t&>().reserve(node.count);
        for (Id child = node.count ? node.u.span.first : none; child != none;
             child = _nodes[child].next) {
            // This appends without looking for an equal key, which the ordered map's own emplace
            // would do on each call; order and repeated keys carry over as they are.
            object.get_ref<Json::object_t&>().emplace_back(
                std::string(_nodes[child].key, _nodes[child].keyLength), toJson(child));
        }
        return object;
    }
    case Kind::array: {
        Json array = Json::array();
        array.get_ref<Json::array_t&>().reserve(node.count);
        for (Id child = node.count ? node.u.span.first : none; child != none;
             child = _nodes[child].next) {
            array.push_back(toJson(child));
        }
        return array;
    }
    case Kind::string:
        return std::string(text(root));
    case Kind::boolean:
        return bool(node.u.number);
    case Kind::integer:
        return node.u.number;
    case Kind::unsignedInteger:
        // Stays unsigned, so a number above the signed range does not come out negative.
        return std::uint64_t(node.u.number);
    case Kind::other:
        return _others[node.u.span.first];
    }
    return {};
}

void JsonTree::writeJson(QByteArray& out, const Json& value) {
    // Writes a library value without building nodes for it; the array gets its final size when the
    // cursor goes at the end of the call.
    TextCursor cursor(out);
    writeJsonValue(cursor, value);
}
