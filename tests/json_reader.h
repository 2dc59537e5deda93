// A reader of JSON for the tests of the report that --json writes: a value parsed whole, or a
// failure where the text is not JSON. Strict as the standard is: no trailing commas, no
// comments, strings of UTF-8 with the escapes it names, \u ones in pairs for a surrogate.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Parses JSON text by recursive descent into a tree of values that own their strings and children.
// A single cursor, shared by the parsing methods, moves forward through the text; each method
// takes what it recognises and returns false at the first mismatch, which is passed up until the
// whole read gives none. Values are filled in place through references, so each nested call is
// handed a fresh one. Afterwards a test looks members up in the tree, which no longer needs the
// text.
struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    // A vector of pairs, not a map, so that a test can check the order of the names; a name given
    // twice stays here twice.
    std::vector<std::pair<std::string, JsonValue>> members;  // in their order

    // The member `key` of an object, or none.
    const JsonValue* find(const std::string& key) const
    {
        // On a value that is not an object the list is empty, so the answer is null. Of two
        // members with one name, the first is found. The pointer is into this value and lasts only
        // while its members are left alone.
        for (const auto& [name, value] : members) {
            if (name == key)
                return &value;
        }
        return nullptr;
    }
    std::vector<std::string> keys() const
    {
        std::vector<std::string> names;
        for (const auto& member : members)
            names.push_back(member.first);
        return names;
    }
};

class JsonReader {
public:
    // Keeps a view, not a copy: the characters must outlive the reader.
    explicit JsonReader(std::string_view text) : text_(text) {}

    // The one value that the whole text holds, or none where it is not JSON.
    std::optional<JsonValue> read()
    {
        // The cursor is not set back, so a reader serves for one read.
        JsonValue value;
        if (!value_into(value))
            return std::nullopt;
        // Blanks may follow the value, but anything else left over makes the text no JSON: "1 2"
        // is refused here.
        blanks();
        if (at_ != text_.size())
            return std::nullopt;
        return value;
    }

private:
    void blanks()
    {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool take(char c)
    {
        blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Compares at the cursor itself, without skipping blanks, and moves only on a full match, so a
    // failed try leaves the next one its place.
    bool word(std::string_view w)
    {
        if (text_.substr(at_, w.size()) != w)
            return false;
        at_ += w.size();
        return true;
    }
    bool value_into(JsonValue& value)
    {
        blanks();
        if (at_ >= text_.size())
            return false;
        const char c = text_[at_];
        if (c == '{')
            return object_into(value);
        if (c == '[')
            return array_into(value);
        if (c == '"') {
            value.kind = JsonValue::Kind::String;
            return string_into(value.text);
        }
        if (word("true") || word("false")) {
            value.kind = JsonValue::Kind::Boolean;
            value.boolean = text_[at_ - 2] == 'u';  // tr(u)e, fal(s)e
            return true;
        }
        // The kind is left alone, since a fresh value is already Null.
        if (word("null"))
            return true;
        // Whatever begins no other kind is tried as a number, which fails without a digit; a stray
        // bracket or letter is refused that way.
        return number_into(value);
    }
    bool object_into(JsonValue& value)
    {
        value.kind = JsonValue::Kind::Object;
        ++at_;
        if (take('}'))
            return true;
        do {
            std::string key;
            JsonValue member;
            // The key's quote is checked here because string_into steps over one character without
            // looking at it.
            blanks();
            if (at_ >= text_.size() || text_[at_] != '"' || !string_into(key) || !take(':') ||
                !value_into(member))
                return false;
            value.members.emplace_back(std::move(key), std::move(member));
        } while (take(','));
        return take('}');
    }
    bool array_into(JsonValue& value)
    {
        value.kind = JsonValue::Kind::Array;
        ++at_;
        if (take(']'))
            return true;
        do {
            JsonValue item;
            // After a comma another item must follow: in "[1,]" this call meets the bracket, finds
            // no digit and fails.
            if (!value_into(item))
                return false;
            value.items.push_back(std::move(item));
        } while (take(','));
        return take(']');
    }
    bool number_into(JsonValue& value)
    {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-')
            ++at_;
        const std::size_t digits = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        // Refuses a lone minus and a leading zero, as in "-" or "01"; "0" and "-0" pass. The first
        // test also keeps the second from indexing past the end.
        if (at_ == digits || (text_[digits] == '0' && at_ - digits > 1))
            return false;
        value.kind = JsonValue::Kind::Number;
        // Only the digits are taken: of "1.5" the cursor stops at the point, and the caller,
        // finding neither a comma nor an end there, refuses the text.
        value.number = std::stod(std::string(text_.substr(start, at_ - start)));
        return true;  // the report writes whole numbers alone
    }
    static void append_utf8(std::uint32_t code, std::string& out)
    {
        // The thresholds are the largest codes that one, two and three bytes hold, plus one.
        // U+20AC falls in the third case and gives E2 82 AC.
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    bool hex4(std::uint32_t& code)
    {
        // Checked once for all four digits, so the loop can read without a bound of its own.
        if (at_ + 4 > text_.size())
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }
    bool string_into(std::string& out)
    {
        ++at_;  // the opening quote
        while (at_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;  // a control character must be escaped
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                continue;
            }
            if (at_ >= text_.size())
                return false;
            const char e = text_[at_++];
            switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                std::uint32_t code = 0;
                if (!hex4(code))
                    return false;
                // A high surrogate counts only with a low one escaped right after it. D83D then
                // DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (code >= 0xD800 && code < 0xDC00) {
                    std::uint32_t low = 0;
                    if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    // A low surrogate with no high one before it stands for no character.
                    return false;
                }
                append_utf8(code, out);
                break;
            }
            default: return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    std::string_view text_;
    // Never passes the size of the text, which substr in word() relies on: it throws for a start
    // beyond the end.
    std::size_t at_ = 0;
};
