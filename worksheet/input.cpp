// Input and comment regions: the prompt region of each statement, what
// Return sends to the parser, and the text handlers of both types.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fonts.h"
#include "picture.h"
#include "selection.h"
#include "settings.h"
#include "textio.h"
#include "textregions.h"
#include "window.h"

namespace {

// Creates input and comment regions, runs the text of an input and keeps the links between an
// input and its outputs. input_create supplies the prompt region, and inp_activate sends its text
// after input_act_init has made it CurrentInput. Output then joins that input through
// input_add_to_outputs, which sets a list node on one side and a back pointer on the other; both
// must be undone together. The inp_ and com_ handlers take a region and work on its data, and
// drawing goes through colours that both types share and set before use.
InputRegionData* inp(SessionRegion* r) { return static_cast<InputRegionData*>(r->data); }
CommentRegionData* com(SessionRegion* r) { return static_cast<CommentRegionData*>(r->data); }
OutputRegionData* out(SessionRegion* r) { return static_cast<OutputRegionData*>(r->data); }

// The prompt's width in the given region font.
int prompt_pixels(const char* prompt, int font) {
    XFontStruct* fs = font_entry(font)->fs;
    // Without a prompt or a loaded font the width is 0, and the input's left margin falls back to
    // InputLMargin.
    if (!prompt || !fs) return 0;
    int overhang = 0;
    return stringWidth(fs, prompt, static_cast<int>(std::strlen(prompt)), &overhang);
}

void input_margins(SessionRegion* r) {
    // The text must start clear of the prompt: a prompt of 30 pixels against a margin of 10 gives
    // 30.
    remargin_region(r, std::max(inp(r)->prompt_width, InputLMargin), InputRMargin);
}

// Makes r an input region holding an empty text of the given capacity.
InputRegionData* make_input_data(SessionRegion* r, int capacity, const char* prompt) {
    auto* d = new InputRegionData;
    r->type = INPUT_REGION;
    // Set before input_margins, which reads the prompt width back through r->data.
    r->data = d;
    d->prompt = prompt ? copy_string(prompt) : nullptr;
    d->prompt_width = prompt_pixels(prompt, DefaultInputFID);
    input_margins(r);
    d->text = tl_create(r, DefaultInputFID, capacity, nullptr, 0);
    return d;
}

// Unlike an input, a comment has fixed margins, wraps at words and carries no prompt.
CommentRegionData* make_comment_data(SessionRegion* r, int capacity) {
    auto* d = new CommentRegionData;
    r->type = COMMENT_REGION;
    r->data = d;
    remargin_region(r, CommentLMargin, CommentRMargin);
    d->text = tl_create(r, DefaultCommentFID, capacity, nullptr, TL_WORDWRAP);
    return d;
}

bool same_prompt(const char* a, const char* b) {
    // Two missing prompts are equal, but a missing one differs from an empty string.
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

// r itself is not considered, and a null r gives null.
SessionRegion* first_input_after(SessionRegion* r) {
    for (SessionRegion* n = r ? r->next : nullptr; n; n = n->next)
        if (n->type == INPUT_REGION) return n;
    return nullptr;
}

// The key codes both text types share.
int text_key(SessionRegion* r, TextLine* tl, int code, const char* text, int length, Drawable d,
             int x0, int y0) {
    // The caller must have set the colours of its region type, as several of these calls draw.
    // Codes not listed are ignored, and the result is 0 in any case.
    switch (code) {
    case KEY_INSERT: tl_insert_string(r, tl, d, x0, y0, text, length); break;
    case KEY_LEFT: tl_cursor_left(r, tl); break;
    case KEY_RIGHT: tl_cursor_right(r, tl); break;
    case KEY_UP: tl_prev_line(r, tl); break;
    case KEY_DOWN: tl_next_line(r, tl); break;
    case KEY_BACKSPACE: tl_backspace(r, tl, d, x0, y0); break;
    case KEY_DELETE: tl_delete(r, tl, d, x0, y0); break;
    case KEY_ERASE: tl_delete_all(r, tl, d, x0, y0); break;
    case KEY_REGION_START: tl_cursor_to_origin(r, tl); break;
    case KEY_REGION_END: tl_cursor_to_end(r, tl); break;
    case KEY_MATCH_BRACKET: tl_balance_paren(r, tl); break;
    case KEY_DELETE_SELECTION: tl_delete_selection(r, tl, d, x0, y0); break;
    case KEY_LINE_START: tl_cursor_to_bol(r, tl); break;
    case KEY_LINE_END: tl_cursor_to_eol(r, tl); break;
    case KEY_DELETE_TO_EOL: tl_delete_to_eol(r, tl, d, x0, y0); break;
    default: break;
    }
    return 0;
}

// Writes n bytes; false on a short write.
bool put(std::FILE* f, const char* bytes, int n) {
    // An empty piece counts as written, so blank lines do not fail an export.
    return n <= 0 || std::fwrite(bytes, 1, n, f) == static_cast<std::size_t>(n);
}

}  // namespace

// Both region types draw through one set of colours in the text code, so each handler that draws
// sets its own first.
void set_input_colours() { tl_set_colours(InputGC, InputEraseGC, InputSelGC); }
void set_comment_colours() { tl_set_colours(CommentGC, CommentEraseGC, CommentSelGC); }

void init_input(SessionRegion* r, int capacity, const char* prompt) {
    make_input_data(r, capacity, prompt);
}

void init_comment(SessionRegion* r, int capacity) { make_comment_data(r, capacity); }

void input_create(int from_menu, const char* prompt, int parse_complete) {
    // In these modes the cursor moves on to the next existing input instead of getting a new one
    // after each statement.
    const bool walking = ReplaceMode || AutoExecuteFlag;
    SessionRegion* candidate = nullptr;
    if (!from_menu) {
        if (walking) {
            // Outside the walking modes a region is reused just when it directly follows the
            // latest output and is still empty.
            candidate = first_input_after(CursorRegion);
        } else if (LatestOutput && LatestOutput->next && LatestOutput->next->type == INPUT_REGION &&
                   inp(LatestOutput->next)->text->length == 0) {
            candidate = LatestOutput->next;
        }
    }
    // A candidate with another prompt is left alone, and a new region is placed after the cursor
    // instead.
    if (candidate && same_prompt(inp(candidate)->prompt, prompt)) {
        cursor_to_region_end(candidate);
        return;
    }
    // No input is left to run, so automatic execution ends here without adding a region.
    if (!candidate && AutoExecuteFlag) {
        AutoExecuteFlag = 0;
        return;
    }

    SessionRegion* r = create_region();
    make_input_data(r, 0, prompt);
    // The mode decides the place: the end of an empty worksheet, after the cursor for a menu
    // request or an unsuitable candidate, otherwise after the latest output. If there is none, a
    // complete statement in ReplaceMode puts the region at the end.
    int mode = INSERT_AFTER_CURSOR;
    SessionRegion* reference = nullptr;
    if (!FirstRegion)
        mode = INSERT_AT_END;
    else if (from_menu || candidate)
        mode = INSERT_AFTER_CURSOR;
    else if (LatestOutput) {
        mode = INSERT_AFTER_REFERENCE;
        reference = LatestOutput;
    } else if (walking && parse_complete)
        mode = INSERT_AT_END;
    // After a complete statement an automatic separator goes first.
    if (FirstRegion && parse_complete && InputSeparators) {
        // The separator takes the place worked out for the input and becomes the reference, so the
        // input lands right behind it.
        reference = separator_create(mode, reference);
        mode = INSERT_AFTER_REFERENCE;
    }
    insert_region(r, mode, reference, 1);
    cursor_to_region_origin(r);
}

SessionRegion* comment_create(int after_cursor) {
    SessionRegion* r = create_region();
    make_comment_data(r, 0);
    insert_region(r, after_cursor ? INSERT_AFTER_CURSOR : INSERT_AT_END, nullptr, 1);
    cursor_to_region_origin(r);
    return r;
}

// Returns the region the new output should follow: the input itself for a first output, otherwise
// the one that was last. Adding a third output returns the second.
SessionRegion* add_to_output_list(SessionRegion* input, SessionRegion* output) {
    InputRegionData* d = inp(input);
    auto* node = new OutputListNode{output, nullptr};
    if (!d->outputs) {
        d->outputs = node;
        return input;
    }
    OutputListNode* last = d->outputs;
    while (last->next) last = last->next;
    last->next = node;
    return last->output;
}

// Without a current input the output belongs to no list and null is returned, yet it still becomes
// LatestOutput.
SessionRegion* input_add_to_outputs(SessionRegion* output) {
    SessionRegion* reference =
        CurrentInput ? add_to_output_list(CurrentInput, output) : nullptr;
    out(output)->input = CurrentInput;
    LatestOutput = output;
    return reference;
}

void input_del_from_outputs(SessionRegion* output) {
    SessionRegion* input = out(output)->input;
    if (!input) return;
    // Walking the address of each link lets the first node be unlinked like any other.
    for (OutputListNode** p = &inp(input)->outputs; *p; p = &(*p)->next) {
        if ((*p)->output == output) {
            OutputListNode* gone = *p;
            *p = gone->next;
            delete gone;
            break;
        }
    }
    out(output)->input = nullptr;
}

// Drops the links on both sides but leaves the output regions themselves in the worksheet.
void unlink_input_outputs(SessionRegion* input) {
    InputRegionData* d = inp(input);
    while (OutputListNode* node = d->outputs) {
        out(node->output)->input = nullptr;
        d->outputs = node->next;
        delete node;
    }
}

void input_act_init(SessionRegion* r) {
    InputRegionData* d = inp(r);
    if (ReplaceMode) {
        int removed = 0;
        // The node is taken off the list and the back pointer cleared before the region is
        // destroyed, so input_del_from_outputs would find nothing left to undo.
        while (OutputListNode* node = d->outputs) {
            d->outputs = node->next;
            SessionRegion* output = node->output;
            delete node;
            out(output)->input = nullptr;
            // The first five outputs are destroyed with a true last argument, later ones with
            // false. Seven outputs give five and two, followed by one full_refresh; four give no
            // full refresh.
            destroy_region(output, 0, removed < 5);
            removed++;
        }
        if (removed >= 5) full_refresh();
    } else {
        // Outside ReplaceMode the old outputs stay, but no longer belong to this input.
        unlink_input_outputs(r);
    }
    CurrentInput = r;
    // Output of the former statement must not serve as the place for the new one.
    LatestOutput = nullptr;
    IncTextOutputRegion = nullptr;
}

// Does nothing while the kernel is busy. The old outputs are dealt with before the text goes out,
// so that new output attaches to this region. A selection in this region is sent in place of the
// whole text.
void inp_activate(SessionRegion* r) {
    if (BusyStatus != 0) return;
    input_act_init(r);
    TextLine* tl = inp(r)->text;
    if (tl->length == 0)
        input_text_to_Orvek("\n", 1, 0);
    else if (SelectRegion == r && tl_exist_selection(tl))
        input_text_to_Orvek(tl->buffer + tl->sel_start, tl->sel_end - tl->sel_start, 0);
    else
        input_text_to_Orvek(tl->buffer, tl->length, 0);
}

// ---- Input handlers ----

TextLine* input_text(SessionRegion* r) { return inp(r)->text; }
TextLine* comment_text(SessionRegion* r) { return com(r)->text; }

int inp_refresh(SessionRegion* r, Region exposed, Drawable d, int x0, int y0) {
    InputRegionData* id = inp(r);
    set_input_colours();
    tl_refresh(r, id->text, exposed, d, x0, y0);
    if (!id->prompt) return 0;
    int lh = tl_line_height(id->text);
    // Skips the prompt when the exposed area misses its box on the first line. A null exposed
    // draws it in any case.
    if (exposed && XRectInRegion(exposed, 0, y0, id->prompt_width, lh) == RectangleOut) return 0;
    GC gc = r->selected ? PromptSelGC : PromptGC;
    FontEntry* f = font_entry(id->text->font);
    if (!f->fs) return 0;
    // The font is set on each draw because the GC serves all input regions, whose fonts may
    // differ.
    XSetFont(Dxi, gc, f->fs->fid);
    XDrawImageString(Dxi, d, gc, 0, y0 + f->ascent, id->prompt,
                     static_cast<int>(std::strlen(id->prompt)));
    return 0;
}

int inp_resize(SessionRegion* r) {
    InputRegionData* id = inp(r);
    if (id->prompt) {
        // The prompt is measured again in the text's present font before wrapping, since its width
        // may move the left margin and with it the room for a line.
        id->prompt_width = prompt_pixels(id->prompt, id->text->font);
        input_margins(r);
    }
    tl_wrapline(r, id->text);
    return 0;
}

int inp_key(SessionRegion* r, int code, const char* text, int length, Drawable d, int x0, int y0) {
    set_input_colours();
    // Return is handled here because it runs the input instead of changing the text.
    if (code == KEY_ACTIVATE) {
        inp_activate(r);
        return 0;
    }
    return text_key(r, inp(r)->text, code, text, length, d, x0, y0);
}

int inp_destroy(SessionRegion* r) {
    InputRegionData* d = inp(r);
    // The outputs outlive the input, so their back pointers must go before the data does.
    unlink_input_outputs(r);
    // Otherwise later output would be added to the list of a region that is gone.
    if (CurrentInput == r) CurrentInput = nullptr;
    tl_destroy(d->text);
    std::free(d->prompt);
    delete d;
    r->data = nullptr;
    return 0;
}

// Turns the region into a comment in place, giving up its prompt and its outputs. Any other target
// returns 1 and changes nothing.
int inp_transf(SessionRegion* r, int target) {
    if (target != COMMENT_REGION) return 1;
    InputRegionData* old = inp(r);
    unlink_input_outputs(r);
    // Output made from now on must not be listed under a region that is no
    // longer an input.
    if (CurrentInput == r) CurrentInput = nullptr;
    // This overwrites r->data, which is why old was saved above; its text is released after the
    // transfer.
    CommentRegionData* d = make_comment_data(r, old->text->length);
    tl_transform_text(r, d->text, old->text);
    tl_destroy(old->text);
    std::free(old->prompt);
    delete old;
    return 0;
}

int inp_export(SessionRegion* r, std::FILE* file) {
    InputRegionData* d = inp(r);
    TextLine* tl = d->text;
    bool ok = !d->prompt || put(file, d->prompt, static_cast<int>(std::strlen(d->prompt)));
    for (int i = 0; i < tl->line_count; i++) {
        const LineSegment& s = tl->segments[i];
        ok = ok && put(file, tl->buffer + s.start, s.length);
        // A line that ends at a newline in the text gets a backslash and a newline, one that was
        // merely wrapped gets nothing. With the prompt "> ", "a\nb" is written as "> a\" and then
        // "b".
        int end = s.start + s.length;
        if (end < tl->length && isNL(tl->buffer[end])) ok = ok && put(file, "\\\n", 2);
    }
    ok = ok && put(file, "\n", 1);
    return ok ? 0 : 1;
}

// Gives the copy its own text and prompt but not the outputs, which stay with the source. The size
// counts text, prompt and one more byte: 10 characters behind a prompt of 2 give 13.
int inp_dup(SessionRegion* source, SessionRegion* copy, int* size) {
    InputRegionData* s = inp(source);
    auto* d = new InputRegionData;
    d->text = tl_duplicate(s->text, nullptr);
    d->prompt = s->prompt ? copy_string(s->prompt) : nullptr;
    d->prompt_width = s->prompt_width;
    copy->data = d;
    *size = s->text->length + 1 + (s->prompt ? static_cast<int>(std::strlen(s->prompt)) : 0);
    return 0;
}

// Without insert, the prompt, the text and a newline go to the clipboard.
int inp_paste(SessionRegion* r, int insert) {
    if (!insert) {
        InputRegionData* d = inp(r);
        if (d->prompt) out_to_clipboard(d->prompt, static_cast<int>(std::strlen(d->prompt)));
        out_to_clipboard(d->text->buffer, d->text->length);
        out_to_clipboard("\n", 1);
        return 0;
    }
    return insert_pasted_text(r);
}

// ---- Comment handlers ----

int com_key(SessionRegion* r, int code, const char* text, int length, Drawable d, int x0, int y0) {
    set_comment_colours();
    // Return has nothing to run in a comment, so the characters that came with the key are
    // inserted.
    if (code == KEY_ACTIVATE) code = KEY_INSERT;
    return text_key(r, com(r)->text, code, text, length, d, x0, y0);
}

int com_destroy(SessionRegion* r) {
    CommentRegionData* d = com(r);
    tl_destroy(d->text);
    delete d;
    r->data = nullptr;
    return 0;
}

int com_transf(SessionRegion* r, int target) {
    if (target != INPUT_REGION) return 1;
    CommentRegionData* old = com(r);
    // A comment stored no prompt, so the new input takes the global one. As in inp_transf, old
    // keeps the former data reachable after r->data is replaced.
    InputRegionData* d = make_input_data(r, old->text->length, prompt);
    tl_transform_text(r, d->text, old->text);
    tl_destroy(old->text);
    delete old;
    return 0;
}

int com_export(SessionRegion* r, std::FILE* file) {
    TextLine* tl = com(r)->text;
    bool ok = true;
    for (int i = 0; i < tl->line_count; i++) {
        const LineSegment& s = tl->segments[i];
        // The mark is written for each displayed line, wrapped ones included, so the number of
        // lines in the file depends on the region's width.
        ok = ok && put(file, "# ", 2) && put(file, tl->buffer + s.start, s.length) &&
             put(file, "\n", 1);
    }
    return ok ? 0 : 1;
}

int com_dup(SessionRegion* source, SessionRegion* copy, int* size) {
    auto* d = new CommentRegionData;
    d->text = tl_duplicate(com(source)->text, nullptr);
    copy->data = d;
    *size = com(source)->text->length + 1;
    return 0;
}

