// STAND-INS: see standins.h.
#include "standins.h"

#include "errors.h"
#include "region.h"
#include "settings.h"

XFontStruct* StandinInputFont = nullptr;
XFontStruct* StandinCommentFont = nullptr;
XFontStruct* StandinOutputFont = nullptr;

static XFontStruct* load_or_fixed(const char* name) {
    XFontStruct* font = XLoadQueryFont(Dxi, name);
    if (!font) font = XLoadQueryFont(Dxi, "fixed");
    if (!font) error_tty("unable to load the font \"fixed\"\n");
    return font;
}

void initFonts() {
    StandinInputFont = load_or_fixed(InputFontName);
    StandinCommentFont = load_or_fixed(CommentFontName);
    StandinOutputFont = load_or_fixed(OutputFontName);
}

int input_line_height() {
    return StandinInputFont ? StandinInputFont->ascent + StandinInputFont->descent : 0;
}

void new_output_width() {
    if (!StandinOutputFont) return;
    const int w = WinWidth - OutputLMargin - OutputRMargin;
    const int widest = StandinOutputFont->max_bounds.width;
    const int line = StandinOutputFont->ascent + StandinOutputFont->descent;
    if (widest > 0 && w > 0) scrwidth = static_cast<int>(static_cast<unsigned>(w) / static_cast<unsigned>(widest));
    if (line > 0) scrheight = WinHeight / line;
}

int xMainWinMinWidth() { return max(LBFirstIndent, LBSubseqIndent) + OutputLMargin + OutputRMargin + 80; }

// Without the typesetter there is no name translation to record.
int addNameTx(char*) { return 0; }
