#include "printf_service.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lineprint.h"
#include "numconv.h"

namespace {

constexpr std::size_t kPieceSize = 1024;  // the piece buffer of one conversion
constexpr int kMaxField = 1000;            // largest width or precision accepted

const char* const kNotEnough = "not enough arguments for printf";
const char* const kExpectInt = "expecting integer in printf";
const char* const kExpectString = "expecting string in printf";
const char* const kInvalid = "invalid formatting command in printf";

void print_text(std::string_view text) {
    if (!text.empty()) Printf1(std::string(text).c_str());
}

// The parsed parts of one conversion.
struct Conversion {
    std::string flags;  // distinct flags among "-+ #0"
    int width = -1;     // -1: none
    int precision = -1;
    char conv = 0;
};

bool in(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

void add_flag(Conversion* s, char f) {
    if (s->flags.find(f) == std::string::npos) s->flags += f;
}

// The conversion rebuilt for the C library, keeping only what is defined for
// its conversion character.
std::string rebuild(const Conversion& s) {
    std::string f = "%";
    const bool numeric = in("diouxXeEfgG", s.conv);
    const bool alt = in("oxXeEfgG", s.conv);
    for (char c : s.flags) {
        if (c == '#' && !alt) continue;
        if (c == '0' && !numeric) continue;
        if ((c == '+' || c == ' ') && !numeric) continue;
        f += c;
    }
    if (s.width > 0) f += std::to_string(s.width);
    if (s.precision >= 0 && s.conv != 'c' && s.conv != 'p') f += "." + std::to_string(s.precision);
    f += s.conv;
    return f;
}

template <class T>
std::string format_value(const std::string& fmt, T v) {
    std::vector<char> buf(64);
    int n = std::snprintf(buf.data(), buf.size(), fmt.c_str(), v);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) >= buf.size()) {
        buf.resize(static_cast<std::size_t>(n) + 1);
        std::snprintf(buf.data(), buf.size(), fmt.c_str(), v);
    }
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

// Prints formatted output; a NUL from %c of an empty name ends the text.
void print_formatted(const std::string& out) { Printf1(out.c_str()); }

}  // namespace

DAG mprintf(DAG arguments) {
    auto fail = [](const char* message) { return naminstall(message); };
    if (arguments == nullptr || type_of(arguments) != EXPSEQ || length_of(arguments) < 2 ||
        fld(arguments, 1) == nullptr || type_of(fld(arguments, 1)) != NAME)
        return fail(kExpectString);
    const std::string format(name_chars(fld(arguments, 1)));
    Word next = 2;  // the current argument

    std::string piece;        // format text since the last printed piece
    std::size_t percent = 0;  // position of the conversion's "%" in piece
    enum { TEXT, FLAGS, WIDTH, PRECISION, LENGTH } state = TEXT;
    Conversion conv_parts;

    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (state == TEXT) {
            piece += c;
            if (c == '%') {
                if (i + 1 < format.size() && format[i + 1] == '%') {
                    print_text(piece);  // the piece ends in one "%"
                    piece.clear();
                    ++i;
                } else {
                    percent = piece.size() - 1;
                    conv_parts = Conversion{};
                    state = FLAGS;
                }
            } else if (piece.size() >= kPieceSize) {
                print_text(piece);
                piece.clear();
            }
            continue;
        }
        // Inside a conversion.
        if (piece.size() - percent >= kPieceSize) return fail(kInvalid);
        if (state == FLAGS && in("-+ #0", c)) {
            add_flag(&conv_parts, c);
            piece += c;
            continue;
        }
        if ((state == FLAGS || state == WIDTH) && c >= '0' && c <= '9') {
            if (conv_parts.width < 0) conv_parts.width = 0;
            conv_parts.width = conv_parts.width * 10 + (c - '0');
            if (conv_parts.width > kMaxField) return fail(kInvalid);
            piece += c;
            state = WIDTH;
            continue;
        }
        if ((state == FLAGS || state == WIDTH) && c == '.') {
            conv_parts.precision = 0;
            piece += c;
            state = PRECISION;
            continue;
        }
        if (state == PRECISION && c >= '0' && c <= '9') {
            conv_parts.precision = conv_parts.precision * 10 + (c - '0');
            if (conv_parts.precision > kMaxField) return fail(kInvalid);
            piece += c;
            continue;
        }
        if (c == 'l' || c == 'h') {  // length modifiers are dropped
            state = LENGTH;
            continue;
        }
        piece += c;
        if (c == ' ') {  // the next character is the conversion
            add_flag(&conv_parts, ' ');
            state = LENGTH;
            continue;
        }
        if (c < ' ' || c > 'x' || !in("diouxXpeEfgGsca", c))
            return fail(kInvalid);
        conv_parts.conv = c;
        if (next >= length_of(arguments)) return fail(kNotEnough);
        const Word* arg = fld(arguments, next);
        const std::string_view before(piece.data(), percent);
        const Word t = arg != nullptr ? type_of(arg) : 0;
        switch (c) {
            case 'a':
                print_text(before);
                lineprint(arg, 0);
                break;
            case 'e': case 'E': case 'f': case 'g': case 'G': {
                const double v = NyraFloatToFloat(arg);
                print_text(before);
                print_formatted(format_value(rebuild(conv_parts), v));
                break;
            }
            case 's': case 'c': {
                if (t != NAME) return fail(kExpectString);
                std::string text(name_chars(arg));
                if (c == 'c') {
                    print_text(before);
                    print_formatted(format_value(rebuild(conv_parts), text.empty() ? 0 : text[0]));
                    break;
                }
                if (conv_parts.precision > 0 && static_cast<std::size_t>(conv_parts.precision) < text.size())
                    text.resize(static_cast<std::size_t>(conv_parts.precision));
                print_text(before);
                if (text.size() + piece.size() >= kPieceSize)
                    print_text(text);  // flags, width and precision ignored
                else
                    print_formatted(format_value(rebuild(conv_parts), text.c_str()));
                break;
            }
            default: {  // d i o u x X p
                if (t != INTPOS && t != INTNEG) return fail(kExpectInt);
                const std::int32_t v = NyraIntToInt(arg);
                print_text(before);
                const std::string f = rebuild(conv_parts);
                if (c == 'd' || c == 'i')
                    print_formatted(format_value(f, static_cast<int>(v)));
                else if (c == 'p')
                    print_formatted(format_value(
                        f, reinterpret_cast<void*>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(v)))));
                else
                    print_formatted(format_value(f, static_cast<unsigned>(v)));
            }
        }
        ++next;
        piece.clear();
        state = TEXT;
    }
    print_text(piece);
    return null;
}
