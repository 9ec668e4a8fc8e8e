/*
 * Keeps a table of X fonts by id, with their metrics and print fonts, and measures text in them.
 * initFonts sets the display and loads the three defaults; loadFont appends an entry, while
 * install_font builds one from a descriptor and puts it at a given id. Both load through
 * load_entry, which falls back to other fonts and reports failures. font_entry looks an id up, and
 * write_font_list turns the table back into descriptors. Links to the dialog, file writer and font
 * selector are function pointers that other code can replace.
 */
#include "fonts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "area.h"

std::vector<FontEntry*> FontArray;
int FontCount = 0;
int DefaultInputFID = 0, DefaultCommentFID = 0, DefaultOutputFID = 0;
FontEntry InputFont, CommentFont, OutputFont;

// While this is null, load_entry loads nothing and returns -1.
Display* FontDisplay = nullptr;
void (*font_error_report)(const char* message) = [](const char* message) {
    std::fprintf(stderr, "%s\n", message);
};
// The defaults of these hooks do nothing, so callers use them without a null test.
void (*write_font_record)(int, FontDescriptor*) = [](int, FontDescriptor*) {};
const char* (*ifd_to_font)(FontDescriptor*) = [](FontDescriptor*) -> const char* { return nullptr; };
void (*font_to_ifd)(const char*, XFontStruct*, FontDescriptor*) = [](const char*, XFontStruct*,
                                                                      FontDescriptor*) {};

namespace {

constexpr int kFontStep = 32;
constexpr const char* kFixed = "fixed";

// Needs a loaded font. An ascent of 11 and a descent of 3 give a line height of 14.
void set_metrics(FontEntry* e) {
    e->max_width = e->fs->max_bounds.width;
    e->ascent = e->fs->ascent;
    e->line_height = e->fs->ascent + e->fs->descent;
}

// Loads the entry's X font, trying the descriptor's substitute and then
// "fixed".  0: the entry's own font (or the substitute), 1: "fixed", -1:
// nothing could be loaded.
int load_entry(FontEntry* e, FontDescriptor* fd, bool report) {
    std::string message;
    int result = 0;
    e->fs = FontDisplay ? XLoadQueryFont(FontDisplay, e->name) : nullptr;
    if (!e->fs && fd) {
        const char* sub = ifd_to_font(fd);
        // The old name is freed only once the substitute has loaded, since the message below still
        // needs it after a failure. Taking over the substitute's name makes write_font_list
        // describe the font in use.
        if (sub && (e->fs = XLoadQueryFont(FontDisplay, sub)) != nullptr) {
            std::free(e->name);
            e->name = copy_string(sub);
        }
    }
    if (!e->fs) {
        char buf[1024];
        std::snprintf(buf, sizeof buf, "Unable to load font: \"%s\"\nSubstituted font: \"%s\".",
                      e->name, kFixed);
        message = buf;
        // The entry keeps the name that was asked for, although its metrics will be those of
        // "fixed".
        if (FontDisplay) e->fs = XLoadQueryFont(FontDisplay, kFixed);
        result = 1;
    }
    if (e->fs) {
        set_metrics(e);
    } else {
        char buf[1024];
        std::snprintf(buf, sizeof buf, "Unable to load a substitute font\nfor font \"%s\".",
                      e->name);
        // Replaces the earlier message, so a load that fails altogether is reported once.
        message = buf;
        result = -1;
    }
    if (report && result != 0) font_error_report(message.c_str());
    return result;
}

// For entries made with new, as in install_font; the three default entries are static objects and
// must not come here.
void free_entry(FontEntry* e) {
    if (e->fs && FontDisplay) XFreeFont(FontDisplay, e->fs);
    std::free(e->name);
    std::free(e->ps_name);
    delete e;
}

void init_default(FontEntry* e, const char* xname, const char* psname, int pssize) {
    e->name = copy_string(xname ? xname : kFixed);
    e->ps_name = psname ? copy_string(psname) : nullptr;
    e->ps_size = pssize;
}

}  // namespace

void initFonts(Display* display, const DefaultFonts& defaults) {
    FontDisplay = display;
    FontEntry* entries[3] = {&InputFont, &CommentFont, &OutputFont};
    for (int i = 0; i < 3; i++)
        init_default(entries[i], defaults.xname[i], defaults.ps_name[i], defaults.ps_size[i]);
    // On an empty table the three defaults get the ids 0, 1 and 2, in this order.
    DefaultInputFID = loadFont(&InputFont);
    DefaultCommentFID = loadFont(&CommentFont);
    DefaultOutputFID = loadFont(&OutputFont);
}

// The table keeps the caller's pointer, not a copy, so the entry must outlive its use there. The
// first call grows the table from 0 to 32 slots.
int loadFont(FontEntry* entry) {
    load_entry(entry, nullptr, true);
    if (FontCount >= static_cast<int>(FontArray.size()))
        FontArray.resize(FontArray.size() + kFontStep, nullptr);
    FontArray[FontCount] = entry;
    return FontCount++;
}

// Loads the font again by name into the same entry, so its id and pointers to the entry stay good,
// but an XFontStruct taken from it earlier does not.
void reinitFont(FontEntry* entry) {
    if (entry->fs && FontDisplay) XFreeFont(FontDisplay, entry->fs);
    entry->fs = nullptr;
    load_entry(entry, nullptr, true);
}

// Frees the descriptor's family and suggested_ps on every path and nulls them; xname and ps_font
// are copied and stay with the caller.
void install_font(FontDescriptor* fd, int id) {
    auto* e = new FontEntry;
    e->name = copy_string(fd->xname ? fd->xname : kFixed);
    e->ps_name = fd->ps_font ? copy_string(fd->ps_font) : nullptr;
    e->ps_size = fd->ps_size;
    int result = load_entry(e, fd, true);
    std::free(fd->family);
    fd->family = nullptr;
    std::free(fd->suggested_ps);
    fd->suggested_ps = nullptr;
    // An entry without any font is never stored: every user of the table
    // measures with the entry's font.
    if (id < 0 || result < 0 ||
        (result != 0 && (id == DefaultInputFID || id == DefaultCommentFID || id == DefaultOutputFID))) {
        // A default id keeps its present font when the new one could only be had as "fixed"; other
        // ids accept that fallback.
        free_entry(e);
        return;
    }
    // Id 40 in a table of 32 slots grows it to 72; the slots between stay null.
    if (id >= static_cast<int>(FontArray.size())) FontArray.resize(id + kFontStep, nullptr);
    FontArray[id] = e;
}

void write_font_list() {
    for (int id = 0; id < static_cast<int>(FontArray.size()); id++) {
        FontEntry* e = FontArray[id];
        if (!e) continue;
        FontDescriptor fd;
        font_to_ifd(e->name, e->fs, &fd);
        fd.xname = e->name;
        if (e->ps_name) {
            fd.ps_font = e->ps_name;
            fd.ps_size = e->ps_size;
        } else {
            // ps_font shares the string of suggested_ps here, so only suggested_ps is freed below.
            // The record writer must be done with these strings when it returns.
            fd.ps_font = fd.suggested_ps;
            fd.ps_size = fd.point_size;
        }
        write_font_record(id, &fd);
        std::free(fd.family);
        std::free(fd.suggested_ps);
    }
}

// Never returns null: a negative id, one past the end and an empty slot all give the default input
// font.
FontEntry* font_entry(int id) {
    if (id >= 0 && id < static_cast<int>(FontArray.size()) && FontArray[id]) return FontArray[id];
    return &InputFont;
}

// Width of the ink and the advance together. With a left bearing of -2, a right bearing of 31 and
// an advance of 30, the overhang is 2 and the result 2 + 31 = 33.
int stringWidth(XFontStruct* fs, const char* text, int n, int* overhang) {
    int dir = 0, asc = 0, desc = 0;
    XCharStruct all{};
    XTextExtents(fs, text, n, &dir, &asc, &desc, &all);
    int o = all.lbearing < 0 ? -all.lbearing : 0;
    if (overhang) *overhang = o;
    int rb = all.rbearing < 0 ? -all.rbearing : all.rbearing;
    return o + (all.rbearing > all.width ? rb : all.width);
}

int charWidth(int ch, XFontStruct* fs) {
    // Only the low byte of ch is measured.
    char c = static_cast<char>(ch);
    return XTextWidth(fs, &c, 1);
}

// Compares just a narrow and a wide letter, not the whole font.
bool isFontFixed(XFontStruct* fs) { return charWidth('l', fs) == charWidth('M', fs); }
