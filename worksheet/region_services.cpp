// Wiring of the text regions into the window: the operation table's input,
// comment and output columns, the editor's view hooks, the region fonts and
// the services the interface library calls.
#include "dialogs.h"
#include "filedialog.h"
#include "fonts.h"
#include "pending.h"
#include "picture.h"
#include "sessfile.h"
#include "textregions.h"
#include "window.h"
#include "wsservices.h"

namespace {

template <int Op>
void set_ops(typename RegionOpSig<Op>::type input, typename RegionOpSig<Op>::type comment,
             typename RegionOpSig<Op>::type output) {
    RegionSelJumps[Op * kRegionTypes + INPUT_REGION] = region_handler<Op>(input);
    RegionSelJumps[Op * kRegionTypes + COMMENT_REGION] = region_handler<Op>(comment);
    RegionSelJumps[Op * kRegionTypes + OUTPUT_REGION] = region_handler<Op>(output);
}

void install_operations() {
    set_ops<OP_REFRESH>(inp_refresh, com_refresh, out_refresh);
    set_ops<OP_RESIZE>(inp_resize, com_resize, out_resize);
    set_ops<OP_KEY>(inp_key, com_key, out_key);
    set_ops<OP_STARTSEL>(inp_startsel, com_startsel, out_startsel);
    set_ops<OP_DRAGSEL>(inp_dragsel, com_dragsel, out_dragsel);
    set_ops<OP_EXTSEL>(inp_extsel, com_extsel, out_extsel);
    set_ops<OP_FULLSEL>(inp_fullsel, com_fullsel, out_fullsel);
    set_ops<OP_KILLSEL>(inp_killsel, com_killsel, out_killsel);
    set_ops<OP_DNLINE>(inp_dnline, com_dnline, out_dnline);
    set_ops<OP_UPLINE>(inp_upline, com_upline, out_upline);
    set_ops<OP_DESTROY>(inp_destroy, com_destroy, out_destroy);
    set_ops<OP_TRANSF>(inp_transf, com_transf, out_transf);
    set_ops<OP_GETSEL>(inp_getsel, com_getsel, out_getsel);
    set_ops<OP_EXPORT>(inp_export, com_export, out_export);
    set_ops<OP_DUP>(inp_dup, com_dup, out_dup);
    set_ops<OP_PASTE>(inp_paste, com_paste, out_paste);
    set_ops<OP_EXISTSEL>(inp_existsel, com_existsel, out_existsel);
    set_ops<OP_SPLIT>(inp_split, com_split, null_handler<OP_SPLIT>);
}

void install_editor_hooks() {
    tl_hooks.draw_string = [](Drawable d, GC gc, int x, int y, const char* s, int n) {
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
    tl_hooks.window_height = [] { return WinHeight; };
}

}  // namespace

int input_line_height() { return font_entry(DefaultInputFID)->line_height; }

void install_region_services() {
    font_error_report = error_dialog;
    initFonts(Dxi, DefaultFonts{{InputFontName, CommentFontName, OutputFontName},
                                {PSInputFontName, PSCommentFontName, PSOutputFontName},
                                {PSInputSize, PSCommentSize, PSOutputSize}});
    install_operations();
    install_picture_services();
    install_session_file_services();
    install_file_dialogs();
    install_editor_hooks();
    wsservices.output_printline = output_printline;
    wsservices.output_flush = output_flush;
    wsservices.demand_text_flush = demand_text_flush;
    wsservices.init_output = init_output;
    wsservices.reinit_output = reinit_output;
    wsservices.xppFormat = xppFormat;
    wsservices.input_create = input_create;
    wsservices.pretend_to_press_enter = [] { key_region(KEY_ACTIVATE, "\n", 1); };
}
