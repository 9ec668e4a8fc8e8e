// What the tests that compare character pictures with recorded files share:
// a picture as text, the digest a tall picture is recorded by, and a file's
// pictures split into blocks by their "== " headings.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace charfmt {

inline std::string PictureText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// 64-bit FNV-1a of the text.
inline std::uint64_t Digest(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char ch : text) h = (h ^ ch) * 1099511628211ull;
    return h;
}

// The pictures as blocks by heading.
inline std::vector<std::pair<std::string, std::string>> Blocks(const std::string& all) {
    std::vector<std::pair<std::string, std::string>> blocks;
    std::istringstream in(all);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0)
            blocks.emplace_back(line, "");
        else if (!blocks.empty())
            blocks.back().second += line + "\n";
    }
    return blocks;
}

}  // namespace charfmt
