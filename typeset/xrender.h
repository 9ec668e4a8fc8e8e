// Drawing one broken line of a typeset result into an X drawable.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "xppbox.h"

// Renderer state, set by the caller for each line: the line's window in
// tree x coordinates, the shift from tree x to drawable x, the x where the
// line is drawn, the graphics context, the render mode (0 draw everything,
// nonzero draw only while highlighted), whether the line is highlighted, and
// the colours that highlighting swaps.
extern std::int64_t MinX, MaxX, RenderOfsX;
extern int IndentX;
// The drawable x where the output's available width ends (the region's
// left edge plus that width): a box too wide for it gets the overflow bar
// just left of it.
extern std::int64_t RenderRightX;
extern GC RenderGC;
extern int RenderOp;
extern int HighLightOn;
extern unsigned long RenderFG, RenderBG;
// The output region's per-box selection query (consulted before drawing
// every child); by default nothing is selected.
extern int (*pbox_selected)(const PDBox* pd);

void xRenderExpr(PDBox* root, Drawable d, std::int64_t x, int y);
void render_expr(XppBox* box, Drawable d, std::int64_t x, int y);
void l_render_expr(XppBox* box, Drawable d, std::int64_t x, int y);
void highlight_on();
void highlight_off();
