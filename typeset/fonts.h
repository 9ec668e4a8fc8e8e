// The region font table: the text fonts of input, comment and character
// output regions, indexed by the small font id that worksheet files store.
// Each entry pairs an X font (with the metrics the text editor measures by)
// with the PostScript font and size that stand for it in print.
#pragma once

#include <X11/Xlib.h>

#include <vector>

struct AFMInfo;

struct FontEntry {
    char* name = nullptr;            // X font name (own copy)
    XFontStruct* fs = nullptr;
    int max_width = 0;               // the font's maximum bounds width
    int line_height = 0;             // ascent + descent
    int ascent = 0;
    char* ps_name = nullptr;         // PostScript font name (own copy) or none
    int ps_size = 0;                 // PostScript size in points
    AFMInfo* afm = nullptr;          // set by the session when printing
};

// The server-independent description of a font that worksheet files store.
struct FontDescriptor {
    char* xname = nullptr;           // owned by the user of the record
    char* family = nullptr;          // freshly allocated
    int weight = 4;                  // 4 medium, 6 demibold, 8 bold
    int point_size = 12;
    int flags = 0;                   // 0x10 reverse slant, 0x20 italic, 0x40 serif, 0x80 fixed
    char* suggested_ps = nullptr;    // freshly allocated
    char* ps_font = nullptr;
    int ps_size = 0;
};

// Font ids index this table; slots without a font are null.  The table grows
// in steps of 32 slots.
extern std::vector<FontEntry*> FontArray;
extern int FontCount;  // entries appended by loadFont
extern int DefaultInputFID, DefaultCommentFID, DefaultOutputFID;
extern FontEntry InputFont, CommentFont, OutputFont;

// The X names, PostScript names and PostScript sizes of the three default
// fonts (input, comment, output), as the worksheet's resources give them.
struct DefaultFonts {
    const char* xname[3];
    const char* ps_name[3];
    int ps_size[3];
};

// The display the fonts are loaded on, and where a failed load is reported
// (the worksheet's error dialog; standard error until the window sets it).
extern Display* FontDisplay;
extern void (*font_error_report)(const char* message);

// The worksheet file writer's FONT record and the descriptor-to-name lookup
// of the font selector; unset until those exist (no record is written, no
// substitute is found).
extern void (*write_font_record)(int id, FontDescriptor* fd);
extern const char* (*ifd_to_font)(FontDescriptor* fd);
extern void (*font_to_ifd)(const char* xname, XFontStruct* fs, FontDescriptor* fd);

// Start-up: loads the three default fonts on the display.
void initFonts(Display* display, const DefaultFonts& defaults);
int loadFont(FontEntry* entry);
void reinitFont(FontEntry* entry);
void install_font(FontDescriptor* fd, int id);
void write_font_list();

// The entry of a font id, or the default input font for an id without one.
FontEntry* font_entry(int id);

// Measuring.  stringWidth reports the left overhang in *overhang.
int stringWidth(XFontStruct* fs, const char* text, int n, int* overhang);
int charWidth(int ch, XFontStruct* fs);
bool isFontFixed(XFontStruct* fs);
