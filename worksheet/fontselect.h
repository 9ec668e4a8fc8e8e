// The font selector: the server's fonts as a tree of typeface, style and
// size, a live sample and the PostScript font that stands for the choice;
// and the region font commands that use it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fonts.h"

struct FontNode {
    FontNode* child = nullptr;
    FontNode* next = nullptr;
    bool xlfd = false;
    std::string text;
};

struct FontTree {
    FontNode* root = nullptr;
    std::vector<std::unique_ptr<FontNode>> nodes;
};

// Sorts the names (same typeface and style: by point size) and splits each
// into typeface, style and size.
void build_font_tree(std::vector<std::string> names, FontTree& tree);
// How the lists show typefaces and styles.
std::string typeface_text(const std::string& typeface);
std::string style_text(const std::string& style);
// The full name of a choice: an XLFD name with the size field's points, or
// a non-XLFD typeface alone.
std::string assemble_font_name(const FontNode* typeface, const FontNode* style, const std::string& size);

// Edits entry; 1 OK, 2 Cancel (or no fonts on the server).
int font_selection_dialog(FontEntry* entry, const char* title_word);

// The Change Fonts menu items: a default font id, or -1 for the cursor
// region's font.
void change_region_font(int font_id, const char* title_word);
void reset_region_font();
