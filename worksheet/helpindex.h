// The help index: a text file listing help topics as an indented tree, one
// entry a line ("label\topic\description[\keywords]" behind 0 to 9 tabs),
// and the keyword search over it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct HelpIndexNode {
    HelpIndexNode* child = nullptr;
    HelpIndexNode* next = nullptr;
    int level = 0;
    // Views into `line`, the node's own copy of its entry.
    const char* description = nullptr;
    const char* keywords = nullptr;  // or null
    const char* topic = nullptr;
    const char* label = nullptr;
    std::string line;
    void* label_string = nullptr;  // the browser list's compound string, made on first display
};

struct HelpIndex {
    HelpIndexNode* root = nullptr;
    int levels = 0;   // deepest level + 1
    int entries = 0;
    std::vector<HelpIndexNode*> nodes;  // owned, in file order
    HelpIndex() = default;
    HelpIndex(const HelpIndex&) = delete;
    HelpIndex& operator=(const HelpIndex&) = delete;
    ~HelpIndex();
    void clear();
};

extern HelpIndex HelpTree;

// Reads an index from an open file into index (emptied first); every faulty
// line is reported through report (the message with its line number) and
// dropped.
void read_help_index(std::FILE* f, HelpIndex& index, void (*report)(const char* message));
// Reads HelpTree from path, else from <OrvekDir>/lib/orvek.hlp; reports
// through the error dialog.
void build_help_tree(const char* path);

// The keyword search: entries with a topic and a description whose
// description, topic or keywords hold text in any case, depth first,
// sorted by topic then description, duplicates kept once.
std::vector<const HelpIndexNode*> help_search(const HelpIndex& index, const std::string& text);
