// A reader of the plot(5) byte stream the Unix plot back end writes, for the
// tests: one text line per command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plot5 {

struct Command {
    char op;                // 's', 'p', 'l', 'm', 't', 'e', 'f'
    std::vector<int> xy;    // coordinates
    std::string text;       // label or line style
};

// Decodes the stream; a byte that is no command ends the decoding with a '?' command.
inline std::vector<Command> decode(const std::string& s) {
    std::vector<Command> out;
    std::size_t i = 0;
    auto coord = [&](Command& c, int n) {
        for (int k = 0; k < n; ++k) {
            if (i + 2 > s.size()) return false;
            const auto lo = static_cast<unsigned char>(s[i]), hi = static_cast<unsigned char>(s[i + 1]);
            c.xy.push_back(static_cast<std::int16_t>(lo | hi << 8));
            i += 2;
        }
        return true;
    };
    while (i < s.size()) {
        Command c{s[i++], {}, {}};
        bool ok = true;
        switch (c.op) {
        case 's': ok = coord(c, 4); break;
        case 'l': ok = coord(c, 4); break;
        case 'p':
        case 'm': ok = coord(c, 2); break;
        case 'e': break;
        case 't':
        case 'f': {
            const std::size_t nl = s.find('\n', i);
            if (nl == std::string::npos) {
                ok = false;
                break;
            }
            c.text = s.substr(i, nl - i);
            i = nl + 1;
            break;
        }
        default: ok = false;
        }
        if (!ok) {
            out.push_back({'?', {}, {}});
            break;
        }
        out.push_back(c);
    }
    return out;
}

inline std::string show(const Command& c) {
    std::string s(1, c.op);
    for (int v : c.xy) s += " " + std::to_string(v);
    if (!c.text.empty()) s += " " + c.text;
    return s;
}

inline std::vector<std::string> lines(const std::string& stream) {
    std::vector<std::string> out;
    for (const Command& c : decode(stream)) out.push_back(show(c));
    return out;
}

}  // namespace plot5
