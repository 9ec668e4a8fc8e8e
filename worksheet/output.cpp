// Output regions and the capture of printed output.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errors.h"
#include "fonts.h"
#include "format.h"
#include "label.h"
#include "filedialog.h"
#include "latex.h"
#include "layout.h"
#include "psdevice.h"
#include "pspage.h"
#include "settings.h"
#include "textio.h"
#include "textregions.h"
#include "window.h"
#include "wsservices.h"
#include "xdevice.h"

SessionRegion* OutputRegion = nullptr;
OutputTextChunk* OTLHead = nullptr;
OutputTextChunk* OTLTail = nullptr;
SessionRegion* OutputCaptureReuse = nullptr;
std::uint8_t OutputReprinting = 0;
std::uint8_t OutputDiverted = 0;
int OutputPendingLength = 0;

namespace {

// Set while output_flush waits for Pause to be released.  That wait runs
// inside a print, so nothing it dispatches may print again.
int PauseWaiting = 0;

OutputRegionData* out(SessionRegion* r) { return static_cast<OutputRegionData*>(r->data); }

bool has_text(const OutputRegionData* d) { return d->kind != OUTPUT_TYPESET && d->text; }

// The typeset layout of a region, or null.
XppResult* typeset(const OutputRegionData* d) { return d->kind == OUTPUT_TYPESET ? d->layout : nullptr; }

void drop_layout(OutputRegionData* d) {
    std::free(d->layout);
    d->layout = nullptr;
}

void free_chunks() {
    while (OutputTextChunk* c = OTLHead) {
        OTLHead = c->next;
        std::free(c->data);
        delete c;
    }
    OTLTail = nullptr;
    OutputPendingLength = 0;
}

// Frees the expression's area; the label table goes with the expression it
// was made for.
void drop_expression(OutputRegionData* d) {
    drop_layout(d);
    if (!d->has_area) return;
    if (d->expr && d->expr == LabelledDAG) initlabtab();
    freearea(&d->area);
    d->has_area = false;
    d->expr = nullptr;
}

}  // namespace

void output_printline(const char* bytes, int n) {
    if (n <= 0) return;
    if (OTLTail && OTLTail->length + n <= OTLTail->capacity) {
        std::memcpy(OTLTail->data + OTLTail->length, bytes, n);
        OTLTail->length += n;
    } else {
        auto* c = new OutputTextChunk;
        c->capacity = n + 1;
        c->data = static_cast<char*>(chkalloc(c->capacity));
        std::memcpy(c->data, bytes, n);
        c->length = n;
        if (OTLTail)
            OTLTail->next = c;
        else
            OTLHead = c;
        OTLTail = c;
    }
    OutputPendingLength += n;
}

SessionRegion* output_create(int kind) {
    SessionRegion* r = create_region();
    auto* d = new OutputRegionData;
    d->kind = kind;
    r->type = OUTPUT_REGION;
    r->data = d;
    remargin_region(r, OutputLMargin, OutputRMargin);
    return r;
}

Area* init_output(int kind, DAG dag) {
    bool fresh = false;
    if (OutputCaptureReuse) {
        OutputRegion = OutputCaptureReuse;
        out(OutputRegion)->kind = kind;
    } else {
        output_flush();
        OutputRegion = output_create(kind);
        fresh = true;
    }
    OutputRegionData* d = out(OutputRegion);
    if (fresh) {
        initarea(&d->area, 0, "SM_DAG");
        d->has_area = true;
        DAG copy = dag ? CopyDAG(dag, &d->area) : nullptr;
        d->expr = copy == COPY_FAILED ? nullptr : copy;
        setmark(&d->area, &d->expr_mark);
    }
    CurrentArea = &d->area;
    if (!OutputDiverted) new_output_width();
    OutputCaptureReuse = nullptr;
    return CurrentArea;
}

void reinit_output() {
    OutputCaptureReuse = OutputRegion;
    if (OutputRegion && out(OutputRegion)->has_area) freetomark(&out(OutputRegion)->expr_mark);
}

void set_output_eob_mark() {
    OutputRegionData* d = out(OutputRegion);
    setmark(&d->area, &d->layout_mark);
}

void set_output_expr(XppResult* layout) {
    if (!OutputRegion || out(OutputRegion)->kind != OUTPUT_TYPESET) {
        std::free(layout);
        return;
    }
    OutputRegionData* d = out(OutputRegion);
    drop_layout(d);
    d->layout = layout;
    OutputRegion->height = static_cast<unsigned>(std::max(layout->total_height, 0));
}

int xppFormat(int context, DAG dag) {
    init_output(OUTPUT_TYPESET, dag);
    XppResult* layout = xpp_layout(context, dag);
    if (!layout) return 1;
    set_output_eob_mark();
    line_break(layout);
    update_box_alloc_info(layout);
    set_output_expr(layout);
    output_flush();
    xppSaveLabels(dag);
    return 0;
}

void make_output_text(SessionRegion* r) {
    OutputRegionData* d = out(r);
    tl_destroy(d->text);
    int capacity = OutputPendingLength;
    char* buffer = nullptr;
    if (d->expr && capacity > 0)
        buffer = reinterpret_cast<char*>(WordAlloc(&d->area, (capacity + 3) / 4));
    d->text = tl_create(r, DefaultOutputFID, capacity, buffer, 0);
    for (OutputTextChunk* c = OTLHead; c; c = c->next) tl_quick_append(d->text, c->data, c->length);
    free_chunks();
    tl_wrapline(r, d->text);
}

void append_incremental_output(SessionRegion* r) {
    OutputRegionData* d = out(r);
    TextLine* tl = d->text;
    if (KernelInitComplete) {
        std::string bytes;
        bytes.reserve(OutputPendingLength);
        for (OutputTextChunk* c = OTLHead; c; c = c->next) bytes.append(c->data, c->length);
        free_chunks();
        tl->cursor = tl->length;
        set_output_colours();
        tl_insert_string(r, tl, OrvekWin, r->x, r->y - ScrollOffset, bytes.data(),
                         static_cast<int>(bytes.size()));
        return;
    }
    int old_height = static_cast<int>(r->height);
    if (tl->flags & TL_NOT_OWNED) {
        // A buffer in an area cannot grow: the text moves to one of its own.
        int capacity = tl->length + OutputPendingLength + 1;
        char* buffer = static_cast<char*>(chkalloc(capacity));
        std::memcpy(buffer, tl->buffer, tl->length);
        tl->buffer = buffer;
        tl->capacity = capacity;
        tl->flags &= ~TL_NOT_OWNED;
    }
    // Only the last display line and what follows it are wrapped again, so a
    // flood of kernel text costs time in proportion to its length.
    for (OutputTextChunk* c = OTLHead; c; c = c->next) tl_append_text(r, tl, c->data, c->length);
    free_chunks();
    int new_height = static_cast<int>(r->height);
    r->height = old_height;
    if (new_height != old_height) resize_region(r, old_height, new_height - old_height);
}

void output_finalize(SessionRegion* r) {
    if (OutputReprinting) return;
    SessionRegion* reference = input_add_to_outputs(r);
    if (reference)
        insert_region(r, INSERT_AFTER_REFERENCE, reference, 1);
    else
        insert_region(r, INSERT_AT_END, nullptr, 1);
}

void output_flush() {
    if (OutputDiverted) return;
    if (PausedFlag) {
        PauseWaiting++;
        while (PausedFlag) wsservices.DoOneEvent();
        PauseWaiting--;
    }
    if (OutputRegion) IncTextOutputRegion = nullptr;
    if (OutputRegion && out(OutputRegion)->kind == OUTPUT_TYPESET) {
        SessionRegion* r = OutputRegion;
        OutputRegion = nullptr;
        output_finalize(r);
        CurrentArea = nullptr;
    }
    if (OutputPendingLength == 0) return;
    if (!OutputRegion && IncTextOutputRegion) {
        append_incremental_output(IncTextOutputRegion);
        return;
    }
    SessionRegion* r = OutputRegion;
    if (!r) {
        r = output_create(OUTPUT_TEXT);
        IncTextOutputRegion = r;
    }
    make_output_text(r);
    OutputRegion = nullptr;
    output_finalize(r);
    CurrentArea = nullptr;
}

void demand_text_flush() {
    if (OutputPendingLength != 0 || (OutputRegion && out(OutputRegion)->kind == OUTPUT_TYPESET))
        output_flush();
}

void new_output_width() {
    // A window narrower than the margins leaves no room: width 0, not a
    // negative width read as a huge unsigned one.
    int w = std::max(WinWidth - OutputLMargin - OutputRMargin, 0);
    FontEntry* f = font_entry(DefaultOutputFID);
    if (f->max_width > 0)
        scrwidth = static_cast<int>(static_cast<unsigned>(w) / static_cast<unsigned>(f->max_width));
    if (f->line_height > 0) scrheight = std::max(WinHeight, 0) / f->line_height;
    X11_lcb.availWidth = w;
    setMaxBoxWidth(&X11_lcb);
}

void reformat_output(SessionRegion* r, int print_mode, int redraw) {
    if (PauseWaiting) return;  // a print is in progress below us
    if (!r) {
        r = CursorRegion;
        draw_cursor(0);
    }
    if (!r || r->type != OUTPUT_REGION) return;
    OutputRegionData* d = out(r);
    if (!d->expr) return;
    tl_destroy(d->text);
    d->text = nullptr;
    drop_layout(d);
    freetomark(&d->expr_mark);
    int old_height = static_cast<int>(r->height);

    {
        // The expression is printed again into this region in the new mode:
        // directly, so that nothing goes to the kernel (which may be
        // computing) or into a writeto file.  Everything is restored also
        // when printing unwinds.
        struct Reprint {
            int pprint_ = pprint;
            int printdirect_ = printdirect;
            std::FILE* w_unit_ = w_unit;
            explicit Reprint(SessionRegion* r, int mode) {
                OutputCaptureReuse = r;
                OutputReprinting = 1;
                pprint = mode;
                printdirect = 1;
                w_unit = nullptr;
            }
            Reprint(const Reprint&) = delete;
            Reprint& operator=(const Reprint&) = delete;
            ~Reprint() {
                pprint = pprint_;
                printdirect = printdirect_;
                w_unit = w_unit_;
                OutputCaptureReuse = nullptr;
                OutputReprinting = 0;
            }
        } reprint(r, print_mode);
        try {
            prt(d->expr, 0);
        } catch (const UserError&) {
            // The region keeps what was printed before the error.
        }
    }

    // The flush at the end of the print has made the region's text already;
    // it is made here only from what is still pending.
    if (d->kind != OUTPUT_TYPESET && (OutputRegion == r || !d->text)) make_output_text(r);
    if (redraw) {
        int new_height = static_cast<int>(r->height);
        r->height = old_height;
        if (new_height != old_height) resize_region(r, 0, new_height - old_height);
        if (CursorRegion == r) cursor_to_region_origin(r);
        refresh_region(r);
    }
    OutputRegion = nullptr;
}

// ---- Handlers ----

void set_output_colours() { tl_set_colours(OutputGC, OutputEraseGC, OutputSelGC); }

TextLine* output_text(SessionRegion* r) {
    OutputRegionData* od = out(r);
    return has_text(od) ? od->text : nullptr;
}

int out_refresh(SessionRegion* r, Region exposed, Drawable d, int x0, int y0) {
    if (XppResult* layout = typeset(out(r))) {
        math_refresh(r, layout, exposed, d, x0, y0);
        return 0;
    }
    return OutputTextHandlers::refresh(r, exposed, d, x0, y0);
}

int out_resize(SessionRegion* r) {
    OutputRegionData* od = out(r);
    if (XppResult* layout = typeset(od)) {
        // The lines are made again in the region's area, after the layout.
        Area* saved = CurrentArea;
        CurrentArea = &od->area;
        freetomark(&od->layout_mark);
        math_resize(r, layout);
        CurrentArea = saved;
        return 0;
    }
    return OutputTextHandlers::resize(r);
}

int out_startsel(SessionRegion* r, Drawable d, int x0, int y0, int dx, int dy, int reset) {
    if (XppResult* layout = typeset(out(r))) {
        math_start_selection(r, layout, dy);
        return 0;
    }
    return OutputTextHandlers::startsel(r, d, x0, y0, dx, dy, reset);
}

int out_dnline(SessionRegion* r, int y0) {
    if (XppResult* layout = typeset(out(r))) return math_scroll_downline(r, layout, y0);
    return OutputTextHandlers::dnline(r, y0);
}

int out_upline(SessionRegion* r, int y0) {
    if (XppResult* layout = typeset(out(r))) return math_scroll_upline(layout, y0);
    return OutputTextHandlers::upline(r, y0);
}

int out_paste(SessionRegion* r, int insert) {
    // A typeset copy is laid out when it is inserted.
    OutputRegionData* od = out(r);
    if (insert && od->kind == OUTPUT_TYPESET) reformat_output(r, pprint, 0);
    return OutputTextHandlers::paste(r, insert);
}

int out_key(SessionRegion* r, int code, const char*, int, Drawable, int, int) {
    OutputRegionData* od = out(r);
    if (XppResult* layout = typeset(od)) {
        switch (code) {
        case KEY_UP: math_prev_line(r, layout); break;
        case KEY_DOWN: math_next_line(r, layout); break;
        case KEY_REGION_START: math_cursor_to_line(r, layout, 0); break;
        case KEY_REGION_END: math_cursor_to_line(r, layout, layout->nlines - 1); break;
        case KEY_LATEX_TEST: texRenderExpr(layout); break;
        case KEY_EPS:
            // Missing font metrics were reported already; an unwritable
            // file is reported here.
            if (od->expr && epsFormat("orvek.eps", od->expr) == -2) file_error_dialog("EPS");
            break;
        default: break;
        }
        return 0;
    }
    if (!has_text(od)) return 0;
    set_output_colours();
    TextLine* tl = od->text;
    switch (code) {
    case KEY_LEFT: tl_cursor_left(r, tl); break;
    case KEY_RIGHT: tl_cursor_right(r, tl); break;
    case KEY_UP: tl_prev_line(r, tl); break;
    case KEY_DOWN: tl_next_line(r, tl); break;
    case KEY_REGION_START: tl_cursor_to_origin(r, tl); break;
    case KEY_REGION_END: tl_cursor_to_end(r, tl); break;
    case KEY_MATCH_BRACKET: tl_balance_paren(r, tl); break;
    case KEY_LINE_START: tl_cursor_to_bol(r, tl); break;
    case KEY_LINE_END: tl_cursor_to_eol(r, tl); break;
    default: break;
    }
    return 0;
}

int out_destroy(SessionRegion* r) {
    OutputRegionData* d = out(r);
    if (OutputCaptureReuse == r) OutputCaptureReuse = nullptr;
    if (OutputRegion == r) OutputRegion = nullptr;
    tl_destroy(d->text);
    drop_expression(d);
    delete d;
    r->data = nullptr;
    return 0;
}

int out_transf(SessionRegion* r, int target) {
    if (target != INPUT_REGION && target != COMMENT_REGION) return 1;
    OutputRegionData* od = out(r);
    // A typeset result is printed on one line first, so that it has text.
    if (od->kind == OUTPUT_TYPESET) reformat_output(r, 0, 0);
    if (!has_text(od)) return 1;  // a typeset region has no text to move
    input_del_from_outputs(r);
    // The region stops being an output: nothing may take it for one.
    if (IncTextOutputRegion == r) IncTextOutputRegion = nullptr;
    if (LatestOutput == r) LatestOutput = nullptr;
    if (OutputCaptureReuse == r) OutputCaptureReuse = nullptr;

    TextLine* old = od->text;
    int length = old->length;
    if (length > 0 && isNL(old->buffer[length - 1])) length--;
    int saved_length = old->length;
    old->length = length;
    old->cursor = std::min(old->cursor, length);
    if (target == INPUT_REGION) {
        init_input(r, length, prompt);
        tl_transform_text(r, static_cast<InputRegionData*>(r->data)->text, old);
    } else {
        init_comment(r, length);
        tl_transform_text(r, static_cast<CommentRegionData*>(r->data)->text, old);
    }
    old->length = saved_length;
    drop_expression(od);
    tl_destroy(old);
    delete od;
    return 0;
}

namespace {
// The character form of an expression at the given width, printed into the
// chunk list with printing diverted: the temporary region that printing
// opens is discarded, and every printing setting is put back, also when
// printing unwinds.
std::string character_form(DAG expr, int width, int explicit_call = 1) {
    output_flush();
    struct Divert {
        int pprint_ = pprint, scrwidth_ = scrwidth, printdirect_ = printdirect;
        std::FILE* w_unit_ = w_unit;
        Area* area_ = CurrentArea;
        SessionRegion* region_ = OutputRegion;
        explicit Divert(int width) {
            pprint = 1;
            scrwidth = width;
            printdirect = 1;
            w_unit = nullptr;
            OutputDiverted = 1;
        }
        Divert(const Divert&) = delete;
        Divert& operator=(const Divert&) = delete;
        ~Divert() {
            OutputDiverted = 0;
            pprint = pprint_;
            scrwidth = scrwidth_;
            printdirect = printdirect_;
            w_unit = w_unit_;
            if (OutputRegion != region_ && OutputRegion != nullptr) {
                SessionRegion* temporary = OutputRegion;
                OutputRegion = region_;
                out_destroy(temporary);
                temporary->~SessionRegion();  // never in the list: freed here
                std::free(temporary);
            }
            CurrentArea = area_;
        }
    };
    std::string text;
    {
        Divert divert(width);
        try {
            prt(expr, explicit_call);
        } catch (const UserError&) {
            // What was printed before the error is kept.
        }
        for (OutputTextChunk* c = OTLHead; c; c = c->next) text.append(c->data, c->length);
        free_chunks();
    }
    return text;
}
}  // namespace

int out_ps(SessionRegion* r) {
    OutputRegionData* od = out(r);
    const int left = OutputLMargin * 100, right = OutputRMargin * 100;
    if (od->kind == OUTPUT_TYPESET) {
        // A result without a PostScript layout is left out.
        if (od->expr) psFormat(od->expr);
        return 0;
    }
    if (!has_text(od)) return 0;
    TextLine* tl = od->text;
    if (od->kind == OUTPUT_TEXT || !od->expr) {
        tl_postscript(r, tl, left, right);
        return 0;
    }
    // A character picture is printed again for the page's width in the
    // region's font, and shown a line at a time.
    const FontEntry* font = font_entry(tl->font);
    const int width = PSOutputLineWidthInChars(font, left + right);
    const std::string text = character_form(od->expr, width, 0);
    PS_setfont(font);
    const int height = PSFontHeight(font);
    auto show = [&](std::size_t start, std::size_t n) {
        int x = 0, y = 0;
        if (PSGetPageOffset(height, &x, &y)) PS_setfont(font);
        PS_showstring(left + x, y, text.data() + start, static_cast<int>(n));
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            show(start, i - start);
            start = i + 1;
        } else if (i + 1 - start >= static_cast<std::size_t>(2 * width)) {
            show(start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < text.size()) show(start, text.size() - start);
    return 0;
}

int out_export(SessionRegion* r, std::FILE* file) {
    OutputRegionData* od = out(r);
    if (od->kind == OUTPUT_TYPESET) {
        // A typeset result is exported in its character form at width 80.
        if (!od->expr) return 0;
        const std::string text = character_form(od->expr, 80);
        return std::fwrite(text.data(), 1, text.size(), file) == text.size() ? 0 : 1;
    }
    if (!has_text(od)) return 0;
    TextLine* tl = od->text;
    auto put = [file](const char* b, int n) {
        return n <= 0 || std::fwrite(b, 1, n, file) == static_cast<std::size_t>(n);
    };
    bool ok = true;
    if (od->kind == OUTPUT_TEXT) {
        ok = put(tl->buffer, tl->length) && put("\n", 1);
    } else {
        for (int i = 0; i < tl->line_count && ok; i++)
            ok = put(tl->buffer + tl->segments[i].start, tl->segments[i].length) && put("\n", 1);
    }
    return ok ? 0 : 1;
}

int out_dup(SessionRegion* source, SessionRegion* copy, int* size) {
    OutputRegionData* s = out(source);
    auto* d = new OutputRegionData;
    d->kind = s->kind;
    copy->data = d;
    if (s->expr) {
        initarea(&d->area, 0, "CP_DAG");
        d->has_area = true;
        DAG e = CopyDAG(s->expr, &d->area);
        d->expr = e == COPY_FAILED ? nullptr : e;
        setmark(&d->area, &d->expr_mark);
    }
    *size = 0;
    if (has_text(s)) {
        char* buffer = nullptr;
        if (d->expr)
            buffer = reinterpret_cast<char*>(WordAlloc(&d->area, (s->text->capacity + 3) / 4));
        d->text = tl_duplicate(s->text, buffer);
        *size = s->text->length + 1;
    }
    return 0;
}

