// The help index reader: levels from tabs, fields from backslashes, the
// three errors with their line numbers; the keyword search's order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "helpindex.h"

namespace {

// Shared by the tests through Record, whose signature has room for the message alone. Read empties
// it first, so it holds the messages of the latest read only, in the order they came.
std::vector<std::string> Reports;
void Record(const char* message) { Reports.emplace_back(message); }

// Reads text as an index file.
void Read(const std::string& text, HelpIndex& index) {
    Reports.clear();
    // The stream reads straight from the string's own bytes, so text has to outlive it. Mode "r"
    // never writes to them, which is why the const_cast does no harm.
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    ASSERT_NE(f, nullptr);
    read_help_index(f, index, Record);
    std::fclose(f);
}

std::string Nesting(int line) { return "Nesting error in Help Browser\nIndex file (line " + std::to_string(line) + ")"; }
std::string Malformed(int line) {
    return "Malformed Help Browser Index, or\nline entry too long (line " + std::to_string(line) + ")";
}

TEST(HelpIndex, TreeFromTabsAndFields) {
    HelpIndex index;
    // Each doubled backslash is one separator in the data, and the tabs are real tabs. The Syntax
    // line has two separators side by side, which makes its topic empty.
    Read("Library\\library\\The library\n"
         "\tsin\\sin\\The sine\\trig, sine \\ wave\n"
         "\tcos\\cos\\The cosine\n"
         "\t\tcosh\\cosh\\Hyperbolic\n"
         "Syntax\\\\How statements look\n",
         index);
    EXPECT_TRUE(Reports.empty());
    ASSERT_NE(index.root, nullptr);
    EXPECT_EQ(index.entries, 5);
    // Library and Syntax are at level 0, sin and cos at 1, cosh at 2: three levels.
    EXPECT_EQ(index.levels, 3);
    const HelpIndexNode* lib = index.root;
    EXPECT_STREQ(lib->label, "Library");
    EXPECT_STREQ(lib->topic, "library");
    EXPECT_STREQ(lib->description, "The library");
    // A field whose separator is absent stays null, unlike the empty topic of Syntax below, which
    // is a string of length 0.
    EXPECT_EQ(lib->keywords, nullptr);
    ASSERT_NE(lib->child, nullptr);
    EXPECT_STREQ(lib->child->keywords, "trig, sine \\ wave");  // everything after the third backslash
    EXPECT_STREQ(lib->child->next->topic, "cos");
    EXPECT_STREQ(lib->child->next->child->topic, "cosh");
    ASSERT_NE(lib->next, nullptr);
    EXPECT_STREQ(lib->next->label, "Syntax");
    EXPECT_STREQ(lib->next->topic, "");
}

TEST(HelpIndex, ErrorsNameTheirLinesAndReadingGoesOn) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> reports;
        int entries;
    };
    // After the first 511 bytes, 89 x's and both separators remain, enough for a valid entry. The
    // t here is a letter after a backslash, not a tab.
    const std::string long_line = std::string(600, 'x') + "\\t\\d\n";
    const Case cases[] = {
        {"first line indented: every line until a level-0 one",
         "\ta\\a\\A\n\tb\\b\\B\nc\\c\\C\n\td\\d\\D\n", {Nesting(1), Nesting(2)}, 2},
        {"one backslash", "a\\a\\A\nb\\b\nc\\c\\C\n", {Malformed(2)}, 2},
        {"no newline at the end", "a\\a\\A\nb\\b\\B", {Malformed(2)}, 1},
        {"two levels deeper", "a\\a\\A\n\t\tb\\b\\B\n\tc\\c\\C\n", {Nesting(2)}, 2},
        // 511 bytes are read and reported; the tail is read as the next
        // line and judged on its own (it holds the fields: an entry).
        {"600-character line", long_line + "a\\a\\A\n", {Malformed(1)}, 2},
        {"ten tabs", std::string(10, '\t') + "a\\a\\A\nb\\b\\B\n",
         {"Nesting level in Help Browser Index\nfile exceeds allowed maximum (line 1)"}, 1},
    };
    for (const Case& c : cases) {
        HelpIndex index;
        Read(c.text, index);
        EXPECT_EQ(Reports, c.reports) << c.what;
        EXPECT_EQ(index.entries, c.entries) << c.what;
    }
}

TEST(HelpIndex, SearchIgnoresCaseSortsAndDropsDuplicates) {
    HelpIndex index;
    // The match may lie in any field: iquo is found by its description, abs only by its keywords.
    // The two int lines share a topic and give one result; numbers and zeta contain no "int".
    Read("Numbers\\numbers\\Kinds of numbers\n"
         "\tint\\int\\Definite integration\n"
         "\tiquo\\iquo\\Quotient of INTegers\n"
         "\tabs\\abs\\Absolute value\\interval\n"
         "\tint\\int\\Definite integration\n"
         "Misc\\zeta\\The zeta function\n"
         "Empty\\\\Interesting but no topic\n",
         index);
    ASSERT_TRUE(Reports.empty());
    std::vector<std::string> topics;
    // Topics are kept in the order returned, so the comparison checks the sorting too.
    for (const HelpIndexNode* n : help_search(index, "INT")) topics.emplace_back(n->topic);
    // "Empty" has an empty topic, which still counts as a topic.
    EXPECT_EQ(topics, (std::vector<std::string>{"", "abs", "int", "iquo"}));
    EXPECT_TRUE(help_search(index, "nothing like it").empty());
}

}  // namespace

#include "helpwin.h"

namespace {

TEST(HelpWindow, SelectedWordAndFileTitle) {
    struct Word {
        const char* selection;
        const char* word;
    };
    // Leading blanks are skipped. A name runs on through letters and underscores, other characters
    // stand alone, but "?" takes the next one along. The last case cuts 38 letters to 32.
    const Word words[] = {
        {"sin(x)", "sin"}, {"  (a+b)", "("}, {"", ""}, {"   ", ""}, {"a.b", "a"},
        {"int_x, y", "int_x"}, {":= 1", ":"}, {"?(x", "?("},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijkl", "abcdefghijklmnopqrstuvwxyzabcdef"},
    };
    for (const Word& w : words) EXPECT_EQ(help_selected_word(w.selection), w.word) << w.selection;
    // The Help menu's last item names the word in double quotes.
    EXPECT_EQ(help_item_label(help_selected_word("sin(x)")), "Help on \"sin\"");
    // A blank selection yields an empty word, which selects the general label.
    EXPECT_EQ(help_item_label(help_selected_word("  ")), "General Help");
    struct Title {
        std::string head;
        const char* title;
    };
    // The title takes what follows the first colon, blanks included, up to a dash or tab. An empty
    // piece, or a colon missing or 1030 characters in, leaves the plain title; 50 x's are cut
    // short.
    const Title titles[] = {
        {"FUNCTION: sin - the sine\nCALLING", "Orvek Help ( sin )"},
        {"FUNCTION:int\tintegration", "Orvek Help (int)"},
        {"no colon here\n", "Orvek Help"},
        {"FUNCTION:- nothing", "Orvek Help"},
        {"T:" + std::string(50, 'x'), "Orvek Help (xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx)"},
        {std::string(1030, ' ') + ":late", "Orvek Help"},
    };
    for (const Title& t : titles) EXPECT_EQ(help_file_title(t.head), t.title) << t.head;
}

}  // namespace
