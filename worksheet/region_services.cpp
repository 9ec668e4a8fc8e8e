// Wiring of the text regions into the window: the operation table's input,
// comment and output columns, the editor's view hooks, the region fonts and
// the services the interface library calls.
#include "dialogs.h"
#include "filedialog.h"
#include "fonts.h"
#include "helpwin.h"
#include "pagesetup.h"
#include "selection.h"
#include "picture.h"
#include "pssession.h"
#include "sessfile.h"
#include "texsetup.h"
#include "textregions.h"
#include "window.h"
#include "wsservices.h"

namespace {

// Connects the text regions to the rest of the worksheet by filling tables of function pointers.
// install_region_services is the entry point: it sets up the fonts, then runs the installers,
// among them install_operations for RegionSelJumps, install_editor_hooks for tl_hooks and
// install_output_services for wsservices. Each text type starts from the shared handlers of its
// kind and replaces those it handles differently.
constexpr TextKind kInputKind{set_input_colours, input_text};
constexpr TextKind kCommentKind{set_comment_colours, comment_text};

// The row of a text type: the shared handlers of its kind.
template <const TextKind& K>
constexpr RegionTypeOps text_row() {
    using H = TextHandlers<K>;
    // Operations not named here, such as key, destroy and dup, keep the handler that returns 0
    // until the caller sets them. Designators must follow the field order of RegionTypeOps.
    return RegionTypeOps{.refresh = H::refresh, .resize = H::resize, .startsel = H::startsel,
                         .dragsel = H::dragsel, .extsel = H::extsel, .fullsel = H::fullsel,
                         .killsel = H::killsel, .dnline = H::dnline, .upline = H::upline,
                         .getsel = H::getsel, .paste = H::paste, .existsel = H::existsel,
                         .split = H::split};
}

void install_operations() {
    RegionTypeOps input = text_row<kInputKind>();
    input.refresh = inp_refresh;
    input.resize = inp_resize;
    input.key = inp_key;
    input.destroy = inp_destroy;
    input.transf = inp_transf;
    input.export_ = inp_export;
    input.dup = inp_dup;
    // The clipboard code calls paste with insert 0 to collect a kept region's bytes and with 1 to
    // put a duplicate into the session, so a replacement must serve both.
    input.paste = inp_paste;
    input.ps = inp_ps;
    // Writes the type's whole column, the LaTeX slot included, so a set_region_latex_op call for
    // this type lasts only if it comes later.
    set_region_type_ops(INPUT_REGION, input);

    RegionTypeOps comment = text_row<kCommentKind>();
    comment.key = com_key;
    comment.destroy = com_destroy;
    comment.transf = com_transf;
    comment.export_ = com_export;
    comment.dup = com_dup;
    comment.ps = com_ps;
    set_region_type_ops(COMMENT_REGION, comment);

    RegionTypeOps output = text_row<kOutputTextKind>();
    output.refresh = out_refresh;
    output.resize = out_resize;
    output.startsel = out_startsel;
    output.dnline = out_dnline;
    output.upline = out_upline;
    output.paste = out_paste;
    output.key = out_key;
    output.destroy = out_destroy;
    output.transf = out_transf;
    output.export_ = out_export;
    output.dup = out_dup;
    output.ps = out_ps;
    // text_row has already set the shared split, so it must be put back explicitly; the null
    // handler lands in slot 18 * 5 + 2 = 92.
    output.split = null_handler<OP_SPLIT>;  // an output region is not split
    set_region_type_ops(OUTPUT_REGION, output);
}

void install_editor_hooks() {
    tl_hooks.draw_string = [](Drawable d, GC gc, int x, int y, const char* s, int n) {
        // Paints the background behind the glyphs too, so redrawn text covers what was there.
        XDrawImageString(Dxi, d, gc, x, y, s, n);
    };
    tl_hooks.fill_rect = [](Drawable d, GC gc, int x, int y, int w, int h) {
        XFillRectangle(Dxi, d, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    };
    tl_hooks.set_font = [](GC gc, Font font) { XSetFont(Dxi, gc, font); };
    tl_hooks.set_cursor_position = set_cursor_position;
    tl_hooks.draw_cursor = draw_cursor;
    tl_hooks.resize_region = resize_region;
    tl_hooks.kill_selection = kill_selection;
    tl_hooks.grab_selection = grab_selection;
    tl_hooks.fill_exposed_reg = fill_exposed_reg;
    tl_hooks.cursor_to_next_region = cursor_to_next_region;
    tl_hooks.cursor_to_prev_region = cursor_to_prev_region;
    // Reads WinHeight at each call, so a resized window needs no new hook.
    tl_hooks.window_height = [] { return WinHeight; };
}

}  // namespace

void install_output_services() {
    wsservices.output_printline = output_printline;
    wsservices.output_flush = output_flush;
    wsservices.demand_text_flush = demand_text_flush;
    wsservices.init_output = init_output;
    wsservices.reinit_output = reinit_output;
    wsservices.xppFormat = xppFormat;
}

// Looks the font up at each call, so scroll_limit follows a change of DefaultInputFID: with
// SessionLength 400 and a line height of 15 it gives 385.
int input_line_height() { return font_entry(DefaultInputFID)->line_height; }

void install_region_services() {
    // Set first, so the hook is in place while initFonts runs.
    font_error_report = error_dialog;
    initFonts(Dxi, DefaultFonts{{InputFontName, CommentFontName, OutputFontName},
                                {PSInputFontName, PSCommentFontName, PSOutputFontName},
                                {PSInputSize, PSCommentSize, PSOutputSize}});
    install_typesetter();
    install_operations();
    install_picture_services();
    install_print_services();
    install_page_setup();
    install_latex_services();
    install_help_services();
    install_session_file_services();
    install_file_dialogs();
    install_editor_hooks();
    install_output_services();
    wsservices.input_create = input_create;
    wsservices.pretend_to_press_enter = [] { key_region(KEY_ACTIVATE, "\n", 1); };
}
