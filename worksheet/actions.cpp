// Canvas actions: each turns its event into a region-list call with a key
// code, a selection call or a state change.
#include "actions.h"

#include <X11/Xutil.h>

#include <cstring>

#include "dialogs.h"
#include "errors.h"
#include "selection.h"
#include "region.h"
#include "window.h"

// Binds canvas keys and buttons to Xt action procedures that drive the region and selection code.
// The translation table names an action, canvas_actions maps that name to a procedure, and
// init_actions registers the mapping with the application context. Cursor actions go through
// movement, which can open a selection before the move and drag it afterwards; pointer and cursor
// selections go through at_event. Both store the event's time in LatestEventTime before they
// change the selection. Calls into the region and selection code run inside guarded, so an
// exception ends in an error dialog and does not unwind through Xt.
Time LatestEventTime = 0;

// Order matters here: Xt takes the first entry that matches, and a modifier left out of an entry
// is not checked. So "Shift Ctrl<Key>osfLeft" has to stand before "Ctrl<Key>osfLeft", and both
// before "<Key>osfLeft". The empty "Ctrl<Key>:" entry swallows the remaining control keys, which
// would otherwise fall through to insert-self; a new Ctrl binding must go above it. Each action
// name used here needs an entry in canvas_actions.
const char original_translations[] =
    "  Ctrl<Key>U: erase-region-contents() \n"
    "  Ctrl<Key>G: toggle-region-selection() \n"
    "  Ctrl<Key>A: cursor-to-line-start() \n"
    "  Ctrl<Key>E: cursor-to-line-end() \n"
    "  Ctrl<Key>P: cursor-up() \n"
    "  Ctrl<Key>N: cursor-down() \n"
    "  Ctrl<Key>F: cursor-right() \n"
    "  Ctrl<Key>B: cursor-left() \n"
    "  Ctrl<Key>D: cursor-delete() \n"
    "  Ctrl<Key>H: cursor-backspace() \n"
    "  Ctrl<Key>S: pause-output() \n"
    "  Ctrl<Key>T: gen-latex() \n"
    "  Ctrl<Key>Q: resume-output() \n"
    "  Ctrl<Key>K: delete-to-line-end() \n"
    "  Ctrl<Key>M: insert-newline() \n"
    "  Ctrl<Key>5: cursor-to-matching-paren() \n"
    "  Ctrl<Key>Z: gen-postscript() \n"
    "  Shift Ctrl<Key>osfUp: cursor-to-session-start(select) \n"
    "  Shift Ctrl<Key>osfDown: cursor-to-session-end(select) \n"
    "  Shift Ctrl<Key>osfLeft: cursor-to-line-start(select) \n"
    "  Shift Ctrl<Key>osfRight: cursor-to-line-end(select) \n"
    "  Shift<Key>osfLeft: cursor-left(select) \n"
    "  Shift<Key>osfRight: cursor-right(select) \n"
    "  Shift<Key>osfUp: cursor-up(select) \n"
    "  Shift<Key>osfDown: cursor-down(select) \n"
    "  Shift<Key>osfPageUp: cursor-page-up(select) \n"
    "  Shift<Key>osfPageDown: cursor-page-down(select) \n"
    "  Ctrl<Key>osfLeft: cursor-to-line-start() \n"
    "  Ctrl<Key>osfRight: cursor-to-line-end() \n"
    "  Ctrl<Key>osfUp: cursor-to-session-start() \n"
    "  Ctrl<Key>osfDown: cursor-to-session-end() \n"
    "  <Key>osfLeft: cursor-left() \n"
    "  <Key>osfRight: cursor-right() \n"
    "  <Key>osfUp: cursor-up() \n"
    "  <Key>osfDown: cursor-down() \n"
    "  <Key>osfBeginLine: cursor-to-region-start() \n"
    "  <Key>osfEndLine: cursor-to-region-end() \n"
    "  <Key>osfPageUp: cursor-page-up() \n"
    "  <Key>osfPageDown: cursor-page-down() \n"
    "  <Key>Home: cursor-to-region-start() \n"
    "  <Key>End: cursor-to-region-end() \n"
    "  Ctrl<Key>osfDelete: delete-entire-region() \n"
    "  <Key>osfDelete: delete-selection-or-char() \n"
    "  <Key>osfBackSpace: cursor-backspace() \n"
    "  Shift<Key>Tab: cursor-to-prev-input-region() \n"
    "  <Key>Tab: cursor-to-next-input-region() \n"
    "  Shift<Key>Return: insert-newline() \n"
    "  <Key>Return: execute-input() \n"
    "  Ctrl<Key>: \n"
    "  <Key>: insert-self() \n"
    "  Ctrl<Btn1Down>: toggle-region-selection() \n"
    "  Shift<Btn1Down>: select-extend() \n"
    "  <Btn1Down>: select-start() \n"
    "  <Btn1Up>(2): select-entire-region() \n"
    "  <Btn2Up>: insert-selection() \n"
    "  <Btn3Down>: select-extend() \n";

namespace {

// Size of the text buffers handed to lookup_text, which passes this same number to XLookupString
// as the limit. A caller with a smaller array would be overrun.
constexpr int kLookupBytes = 1024;

// Tells whether the xbutton member of the event union may be read. Other events have no usable
// pointer position here, and the callers then pass -1, -1 with a last argument of 1.
bool is_button_event(const XEvent* event) {
    return event->type == ButtonPress || event->type == ButtonRelease;
}

// Only the first parameter counts, and it must be exactly "select". An existing selection is left
// alone so that repeated moves extend it: the first Shift+Right starts a selection, the second one
// just drags it further.
bool check_select_arg(XEvent*, String* params, Cardinal* count) {
    if (*count < 1 || std::strcmp(params[0], "select") != 0) return false;
    if (!selection_exists()) startsel_region(-1, -1, 1);
    return true;
}

// The shape of every cursor-moving action: optional "select", the movement,
// then the selection follows the new cursor position.
template <class Move>
void movement(XEvent* event, String* params, Cardinal* count, Move move) {
    // If the move throws, the drag below is skipped and the error dialog appears; a selection
    // started just before stays as it was.
    guarded([&] {
        // Has to come before move(), because it anchors a new selection at the cursor's old place.
        // For cursor-right(select) from a key the calls are startsel_region(-1, -1, 1),
        // key_region(KEY_RIGHT, nullptr, 0), dragsel_region(-1, -1, 1).
        const bool select = check_select_arg(event, params, count);
        move();
        if (!select) return;
        LatestEventTime = event_time(event);
        if (is_button_event(event))
            dragsel_region(event->xbutton.x, event->xbutton.y, 0);
        else
            dragsel_region(-1, -1, 1);
    });
}

// A selection action at the event's position (button events) or the cursor.
void at_event(XEvent* event, void (*select)(int, int, int)) {
    guarded([&] {
        // Stored before the selection call, so that the call already runs with the time of this
        // event.
        LatestEventTime = event_time(event);
        if (is_button_event(event))
            select(event->xbutton.x, event->xbutton.y, 0);
        else
            select(-1, -1, 1);
    });
}

// For codes that carry no text, hence the null pointer and zero length. No "select" parameter is
// looked at, and LatestEventTime stays unchanged.
void key_action(int code) {
    guarded([&] { key_region(code, nullptr, 0); });
}

// Returns the number of bytes written to text, which XLookupString does not terminate with a null,
// so the count must travel with the buffer. For an event that is not a key event it returns 0 and
// leaves text untouched, since xkey would then be the wrong union member.
int lookup_text(XEvent* event, char* text) {
    if (event->type != KeyPress && event->type != KeyRelease) return 0;
    KeySym keysym;
    return XLookupString(&event->xkey, text, kLookupBytes, &keysym, nullptr);
}

// The code is pasted into the lambda as a constant, so nothing needs capturing. Going through
// movement gives each generated action the optional "select" parameter. The macro expands to a
// whole function, so its uses take no semicolon.
#define MOVE_BY_CODE(fname, code)                                    \
    void fname(Widget, XEvent* e, String* p, Cardinal* n) {          \
        movement(e, p, n, [] { key_region(code, nullptr, 0); });     \
    }

MOVE_BY_CODE(cursor_left, KEY_LEFT)
MOVE_BY_CODE(cursor_right, KEY_RIGHT)
MOVE_BY_CODE(cursor_up, KEY_UP)
MOVE_BY_CODE(cursor_down, KEY_DOWN)
MOVE_BY_CODE(cursor_next_region, KEY_NEXT_REGION)
MOVE_BY_CODE(cursor_prev_region, KEY_PREV_REGION)
MOVE_BY_CODE(cursor_next_input, KEY_NEXT_INPUT)
MOVE_BY_CODE(cursor_prev_input, KEY_PREV_INPUT)
MOVE_BY_CODE(cursor_region_start, KEY_REGION_START)
MOVE_BY_CODE(cursor_region_end, KEY_REGION_END)
MOVE_BY_CODE(cursor_line_start, KEY_LINE_START)
MOVE_BY_CODE(cursor_line_end, KEY_LINE_END)
MOVE_BY_CODE(cursor_matching_paren, KEY_MATCH_BRACKET)

void cursor_page_up(Widget, XEvent* e, String* p, Cardinal* n) {
    // The sign gives the direction: -1 pages up, 1 pages down.
    movement(e, p, n, [] { cursor_page(-1); });
}
void cursor_page_down(Widget, XEvent* e, String* p, Cardinal* n) {
    movement(e, p, n, [] { cursor_page(1); });
}
void cursor_session_start(Widget, XEvent* e, String* p, Cardinal* n) {
    movement(e, p, n, [] { cursor_to_session_top(); });
}
void cursor_session_end(Widget, XEvent* e, String* p, Cardinal* n) {
    movement(e, p, n, [] { cursor_to_session_end(); });
}

void cursor_backspace(Widget, XEvent*, String*, Cardinal*) { key_action(KEY_BACKSPACE); }
void cursor_delete(Widget, XEvent*, String*, Cardinal*) { key_action(KEY_DELETE); }
void erase_region_contents(Widget, XEvent*, String*, Cardinal*) { key_action(KEY_ERASE); }
void delete_to_line_end(Widget, XEvent*, String*, Cardinal*) { key_action(KEY_DELETE_TO_EOL); }
void gen_postscript(Widget, XEvent*, String*, Cardinal*) { key_action(KEY_EPS); }
void gen_latex(Widget, XEvent*, String*, Cardinal*) { key_action(KEY_LATEX_TEST); }

// Inserts just the first parameter; further ones are ignored. A missing or empty parameter does
// nothing, and the count is tested first because params[0] may not exist.
void insert_text(Widget, XEvent*, String* params, Cardinal* count) {
    if (*count < 1 || !params[0][0]) return;
    guarded([&] { key_region(KEY_INSERT, params[0], static_cast<int>(std::strlen(params[0]))); });
}

void insert_self(Widget, XEvent* event, String*, Cardinal*) {
    char text[kLookupBytes];
    const int n = lookup_text(event, text);
    // Keys such as Shift alone also match the "<Key>" binding but yield no bytes, so they are
    // dropped here.
    if (n > 0) guarded([&] { key_region(KEY_INSERT, text, n); });
}

// Passes "\n" itself and skips the key lookup, because XLookupString turns the Return key into a
// carriage return.
void insert_newline(Widget, XEvent*, String*, Cardinal*) {
    guarded([] { key_region(KEY_INSERT, "\n", 1); });
}

void activate(Widget, XEvent* event, String*, Cardinal*) {
    char text[kLookupBytes];
    const int n = lookup_text(event, text);
    // Unlike insert_self this goes ahead when n is 0, so an activation from a button or a key
    // without text still reaches the region code. The length then says that text holds nothing to
    // read.
    guarded([&] { key_region(KEY_ACTIVATE, text, n); });
}

void select_start(Widget, XEvent* e, String*, Cardinal*) { at_event(e, startsel_region); }
void select_continue(Widget, XEvent* e, String*, Cardinal*) { at_event(e, dragsel_region); }
void select_extend(Widget, XEvent* e, String*, Cardinal*) { at_event(e, extendsel_region); }
void select_entire_region(Widget, XEvent* e, String*, Cardinal*) { at_event(e, fullsel_region); }
void toggle_region_selection(Widget, XEvent* e, String*, Cardinal*) {
    at_event(e, togglesel_region);
}

void delete_entire_region(Widget, XEvent*, String*, Cardinal*) {
    guarded([] { destroy_region(nullptr, 1, 1); });
}

// The selection takes precedence; the character at the cursor is deleted only when no selection
// exists.
void delete_selection_or_char(Widget, XEvent*, String*, Cardinal*) {
    guarded([] {
        if (selection_exists())
            delete_current_selection();
        else
            key_region(KEY_DELETE, nullptr, 0);
    });
}

void insert_selection(Widget, XEvent* event, String*, Cardinal*) {
    // Hands over the time of the triggering event directly and leaves LatestEventTime as it is.
    guarded([&] { request_selection(1, event_time(event)); });
}

void toggle_debug_action(Widget, XEvent*, String*, Cardinal*) { toggle_debug(); }

void pause_output(Widget, XEvent*, String*, Cardinal*) { set_pause_status(1); }
void resume_output(Widget, XEvent*, String*, Cardinal*) { set_pause_status(0); }

// Names are matched as strings against translation tables, so renaming one breaks bindings without
// a compile error. "activate" and "execute-input" are two names for the same procedure. The casts
// are there because XtActionsRec declares its name as a non-const string.
XtActionsRec canvas_actions[] = {
    {const_cast<char*>("cursor-left"), cursor_left},
    {const_cast<char*>("cursor-right"), cursor_right},
    {const_cast<char*>("cursor-up"), cursor_up},
    {const_cast<char*>("cursor-down"), cursor_down},
    {const_cast<char*>("cursor-backspace"), cursor_backspace},
    {const_cast<char*>("cursor-delete"), cursor_delete},
    {const_cast<char*>("cursor-page-up"), cursor_page_up},
    {const_cast<char*>("cursor-page-down"), cursor_page_down},
    {const_cast<char*>("cursor-to-next-region"), cursor_next_region},
    {const_cast<char*>("cursor-to-prev-region"), cursor_prev_region},
    {const_cast<char*>("cursor-to-next-input-region"), cursor_next_input},
    {const_cast<char*>("cursor-to-prev-input-region"), cursor_prev_input},
    {const_cast<char*>("cursor-to-region-start"), cursor_region_start},
    {const_cast<char*>("cursor-to-region-end"), cursor_region_end},
    {const_cast<char*>("cursor-to-line-start"), cursor_line_start},
    {const_cast<char*>("cursor-to-line-end"), cursor_line_end},
    {const_cast<char*>("cursor-to-session-start"), cursor_session_start},
    {const_cast<char*>("cursor-to-session-end"), cursor_session_end},
    {const_cast<char*>("cursor-to-matching-paren"), cursor_matching_paren},
    {const_cast<char*>("insert-text"), insert_text},
    {const_cast<char*>("insert-self"), insert_self},
    {const_cast<char*>("insert-newline"), insert_newline},
    {const_cast<char*>("insert-selection"), insert_selection},
    {const_cast<char*>("select-start"), select_start},
    {const_cast<char*>("select-continue"), select_continue},
    {const_cast<char*>("select-extend"), select_extend},
    {const_cast<char*>("select-entire-region"), select_entire_region},
    {const_cast<char*>("activate"), activate},
    {const_cast<char*>("execute-input"), activate},
    {const_cast<char*>("delete-entire-region"), delete_entire_region},
    {const_cast<char*>("erase-region-contents"), erase_region_contents},
    {const_cast<char*>("delete-selection-or-char"), delete_selection_or_char},
    {const_cast<char*>("delete-to-line-end"), delete_to_line_end},
    {const_cast<char*>("pause-output"), pause_output},
    {const_cast<char*>("resume-output"), resume_output},
    {const_cast<char*>("gen-postscript"), gen_postscript},
    {const_cast<char*>("gen-latex"), gen_latex},
    {const_cast<char*>("toggle-region-selection"), toggle_region_selection},
    {const_cast<char*>("toggle-debug"), toggle_debug_action},
};

}  // namespace

// The type decides which union member holds the time. Other events give 0, which is X's
// CurrentTime.
Time event_time(XEvent* event) {
    switch (event->type) {
        case KeyPress:
        case KeyRelease: return event->xkey.time;
        case ButtonPress:
        case ButtonRelease: return event->xbutton.time;
        default: return 0;
    }
}

// OrvekAppContext must exist before this call. XtNumber takes the count from the array type, so
// new entries need no other change.
void init_actions() {
    XtAppAddActions(OrvekAppContext, canvas_actions, XtNumber(canvas_actions));
}
