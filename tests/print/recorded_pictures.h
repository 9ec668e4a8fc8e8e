// What the tests that compare character pictures with recorded files share:
// a picture as text, the digest a tall picture is recorded by, and a file's
// pictures split into blocks by their "== " headings, and their comparison.
#pragma once

#include <gtest/gtest.h>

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

// The pictures of today against the recorded ones, heading by heading; the
// first five that differ are shown whole.
inline void ExpectSameBlocks(const std::vector<std::pair<std::string, std::string>>& got,
                             const std::vector<std::pair<std::string, std::string>>& want) {
    ASSERT_EQ(got.size(), want.size());
    int differing = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first);
        if (got[i].second != want[i].second && ++differing <= 5)
            ADD_FAILURE() << want[i].first << "\n--- recorded\n" << want[i].second << "--- now\n" << got[i].second;
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace charfmt
