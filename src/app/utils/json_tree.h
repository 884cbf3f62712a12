#pragma once
// A JSON document for the core configuration, which is built and written at every tunnel
// start. An ordered_json tree makes every object, array and string its own allocation, and a
// large subscription's configuration holds tens of thousands of them; here the values sit in
// one vector, the strings in one buffer (UTF-8) and most keys are literals. The compact text
// it writes, in UTF-8, is byte for byte nlohmann's compact dump of the same values (error
// handler "replace"), and toJson() gives that value for the callers that need the library's
// form.

#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class TextCursor;

class JsonTree {
public:
    using Id = std::uint32_t;
    static constexpr Id none = UINT32_MAX;

    enum class Kind : std::uint8_t {
        object,
        array,
        string,
        boolean,
        integer,
        unsignedInteger,
        other
    };

    // Room for this many values and bytes of text, so that a large document is not copied
    // at every doubling.
    void reserve(std::size_t values, std::size_t textBytes) {
        _nodes.reserve(values);
        _text.reserve(textBytes);
    }

    // ---- values; each is placed in a container at most once ----
    Id object();
    Id array();
    Id string(std::string_view utf8);
    Id string(QStringView text);
    Id string(const char* literal) { return string(std::string_view(literal)); }
    Id boolean(bool flag);
    Id integer(std::int64_t number);
    // Anything else (null, floating-point numbers) is kept as the library's value.
    Id other(Json value);
    // A copy of a library value.
    Id fromJson(const Json& value);

    // ---- containers ----
    // Adds a member whose key is a literal (it must outlive the tree) and not yet in the object.
    void add(Id object, const char* key, Id value);
    // Adds a member whose key is made at run time. A key already there keeps its place and
    // takes the new value, as in the library's objects.
    void set(Id object, std::string_view key, Id value);
    void append(Id array, Id value);

    // Shorthands for the common members.
    void add(Id object, const char* key, QStringView text) { add(object, key, string(text)); }
    void add(Id object, const char* key, const char* text) { add(object, key, string(text)); }
    void add(Id object, const char* key, std::string_view text) { add(object, key, string(text)); }
    void addBool(Id object, const char* key, bool flag) { add(object, key, boolean(flag)); }
    void addInt(Id object, const char* key, std::int64_t number) {
        add(object, key, integer(number));
    }
    // An array of one value.
    Id arrayOf(Id value) {
        const Id list = array();
        append(list, value);
        return list;
    }

    // ---- reading ----
    Kind kind(Id id) const { return _nodes[id].kind; }
    bool isString(Id id, std::string_view text) const;
    std::string_view text(Id id) const;
    std::size_t size(Id container) const { return _nodes[container].count; }
    // The members or elements of a container in order: first(), then next() until none.
    Id first(Id container) const { return _nodes[container].u.span.first; }
    Id next(Id member) const { return _nodes[member].next; }
    // The member with this key, or none (also when `object` is no object).
    Id member(Id object, std::string_view key) const;
    // Replaces the text of a string value, in place.
    void setString(Id id, QStringView text);

    // ---- writing ----
    // Appends the compact text of a value, in UTF-8.
    void write(QByteArray& out, Id root) const;
    Json toJson(Id root) const;
    // The compact text of a library value, as nlohmann's dump writes it.
    static void writeJson(QByteArray& out, const Json& value);

    // Where the tree stands; rollback() forgets every value made since, for a value whose
    // building failed half-way.
    struct Mark {
        std::size_t nodes, text, keys, others;
    };
    Mark mark() const { return {_nodes.size(), _text.size(), _keys.size(), _others.size()}; }
    void rollback(const Mark& mark);

private:
    // 32 bytes: a large configuration has tens of thousands of these.
    struct Node {
        Kind kind;
        bool plainKey = false; // the key needs no escape (checked for literal keys)
        std::uint32_t keyLength = 0;
        const char* key = nullptr; // a member's key
        Id next = none;            // the next member or element of the container
        std::uint32_t count = 0;   // containers: children; strings: length
        union {
            // containers: first and last child; strings: offset into _text; other: into _others
            struct {
                Id first;
                Id last;
            } span;
            std::int64_t number; // boolean, integer, unsigned integer
        } u{{none, none}};
    };
    static_assert(sizeof(Node) == 32);

    Id _push(Kind kind);
    void _write(TextCursor& out, Id root) const;
    void _link(Id container, Id value);

    std::vector<Node> _nodes;
    std::string _text;
    std::deque<std::string> _keys; // keys made at run time; a deque keeps them in place
    std::vector<Json> _others;
};
