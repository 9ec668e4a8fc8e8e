// The worksheet window: X start-up (initio), the application resources, the
// widget tree, graphics contexts and cursors, the canvas's event handlers,
// the busy/pause/interrupt state, the status bar and the event pumps.
#include "window.h"

#include <Xm/CascadeB.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RepType.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/cursorfont.h>
#include <sys/select.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "actions.h"
#include "area.h"
#include "dialogs.h"
#include "errors.h"
#include "helpwin.h"
#include "kernel.h"
#include "menus.h"
#include "region.h"
#include "selection.h"
#include "selfdir.h"
#include "session.h"
#include "settings.h"
#include "layout.h"  // addNameTx
#include "textregions.h"
#include "xppbox.h"  // dump_sizes
#include "wsservices.h"

// Filled by initio with the program name and release, for example "Orvek Release 1", and used
// there as the title of the top-level window. Text longer than 63 characters would be cut off by
// the snprintf.
char DefaultTitle[64] = "";
const char* OrvekDir = "/usr/orvek";

// Null until initio opens the application. DoAllEvents tests it, so set_busy_status can be called
// before there is a window system connection.
XtAppContext OrvekAppContext = nullptr;
Widget Toplevel = nullptr;
// Dxi, RootWin, OrvekWin and WinDepth are set together in initio, after the widgets are realized.
// Until then they are null or zero, and functions such as set_busy_status and sync_graphicsexpose
// test them before they call Xlib.
Display* Dxi = nullptr;
Window RootWin = 0;
Window OrvekWin = 0;
int WinDepth = 0;

Widget Canvas = nullptr, CanvasFrame = nullptr, Scrollbar = nullptr, Statusbar = nullptr;
Widget AllocLabel = nullptr, TimeLabel = nullptr, NyraMemLabel = nullptr, PauseBtn = nullptr;
Widget DebugShell = nullptr, DebugWidget = nullptr, DebugScrollBar = nullptr;

int WinWidth = 0, WinHeight = 0;
Pixel Foreground = 0, Background = 0;

// Some of these names share one GC: WindowGC is also RenderGC, SeparatorGC is also PictureGC, and
// SeparatorSelGC is also PictureSelGC. Changing an attribute through one name changes it for the
// other, and a shared GC may be freed only once.
GC MainGC, WindowGC;  // RenderGC belongs to the typesetter's renderer
GC InputGC, InputEraseGC, InputSelGC;
GC CommentGC, CommentEraseGC, CommentSelGC;
GC OutputGC, OutputEraseGC, OutputSelGC;
GC PromptGC, PromptSelGC;
GC SeparatorGC, PictureGC, SeparatorSelGC, PictureSelGC;
GC RegBoundGC, RegBoundSelGC;
GC CursorGC;
GC pmGC;
Cursor NormalCursor = 0, BusyCursor = 0;

// A nesting count, not a flag. It starts at 1, so the program counts as busy from the start and
// one set_busy_status(0) without a matching call before it brings it to idle.
int BusyStatus = 1;
// Kept in step with the Pause button from both sides: handle_pause copies the button's state here,
// and set_pause_status sets the button and this flag together.
std::uint8_t PausedFlag = 0;

std::uint8_t ShowRegionBoundaries = 0, ReplaceMode = 0, StatusBarVisible = 0, InputSeparators = 0;

char* HelpIndexFileName;
char* AFMDirectories;
char* AboutFontName;
int AboutX, AboutY;
// The initial True belongs to BackFillFlag alone. x11init_resources overwrites all three from the
// resources. While BackFillFlag is off, sync_graphicsexpose returns without waiting for copy
// events.
Boolean DemandPageBreaksFlag, QueryOnExitFlag, BackFillFlag = True;
XtTranslations user_translations = nullptr;
char* ContextualHelp[kContextualHelpCount];

char* InputFontName;
char* PSInputFontName;
int PSInputSize;
Pixel InputFG, PromptFG;
int InputLMargin, InputRMargin;

char* CommentFontName;
char* PSCommentFontName;
int PSCommentSize;
Pixel CommentFG;
int CommentLMargin, CommentRMargin;

char* OutputFontName;
char* PSOutputFontName;
int PSOutputSize;
Pixel OutputFG;
int OutputLMargin, OutputRMargin;
char* InitialFontSize;
int LBFirstIndent, LBSubseqIndent;
char *sym_large, *sym_medium, *sym_small;
char *norm_large, *norm_medium, *norm_small;
char *ital_large, *ital_medium, *ital_small;
int psRootFontSize[3];
int psMinFontSize;
char* PSNumberFontName;
char* PSVariableFontName;
char* PSSymbolFontName;
char* NameMapText;

namespace {

constexpr const char* kReleaseDesignation = "Release 1";
constexpr const char* kKernelDeathText =
    "The Orvek Computation Engine is no longer\nexecuting.  No further computations are\n"
    "possible in this session.";

// ---- Resource tables ----

struct AppResources {
    // Xt writes into this struct by the offsets and sizes in app_resources. A field whose type
    // changes needs the matching macro there, or Xt stores a value of the wrong size over its
    // neighbours.
    String helpIndexFile, afmDirectories, aboutFont;
    int aboutX, aboutY;
    Boolean psForcedPageBreaks, queryOnExit, backFillOnScroll;
    // Its table entry has an immediate default of null, so it stays null when the user sets no
    // translations, and initio then skips the second override of the canvas's translations.
    XtTranslations canvasTranslations;
    String help[kContextualHelpCount];
};

// The defaults in these macros are given as strings, and Xt converts them to the type of the
// resource. RES_INT with "0" therefore ends up as the int 0, and RES_BOOL with "true" as True.
#define RES_STRING(name, cls, field, def) \
    {const_cast<char*>(name), const_cast<char*>(cls), XtRString, sizeof(String), \
     XtOffsetOf(AppResources, field), XtRString, const_cast<char*>(def)}
#define RES_INT(name, cls, field, def) \
    {const_cast<char*>(name), const_cast<char*>(cls), XtRInt, sizeof(int), \
     XtOffsetOf(AppResources, field), XtRString, const_cast<char*>(def)}
#define RES_BOOL(name, cls, field, def) \
    {const_cast<char*>(name), const_cast<char*>(cls), XtRBoolean, sizeof(Boolean), \
     XtOffsetOf(AppResources, field), XtRString, const_cast<char*>(def)}
// The index places each help text in the help array, and x11init_resources copies the array in the
// same order to ContextualHelp. The constant passed here is thus the same index that
// add_contextual_help hands to its callback.
#define RES_HELP(name, index) RES_STRING(name, "HelpString", help[index], "")

XtResource app_resources[] = {
    RES_STRING("helpIndexFile", "HelpIndexFile", helpIndexFile, "/usr/lib/orvek/orvek.hlp"),
    RES_STRING("afmDirectories", "AFMDirectories", afmDirectories, "/u/orvek/afm"),
    RES_STRING("aboutFont", XtCFont, aboutFont, "-adobe-times-medium-r-normal--*-100-*"),
    RES_INT("aboutX", XtCX, aboutX, "0"),
    RES_INT("aboutY", XtCY, aboutY, "0"),
    RES_BOOL("psForcedPageBreaks", "PSForcedPageBreaks", psForcedPageBreaks, "true"),
    RES_BOOL("queryOnExit", "QueryOnExit", queryOnExit, "true"),
    RES_BOOL("backFillOnScroll", "BackFillOnScroll", backFillOnScroll, "true"),
    {const_cast<char*>("canvasTranslations"), const_cast<char*>(XtCTranslations),
     XtRTranslationTable, sizeof(XtTranslations), XtOffsetOf(AppResources, canvasTranslations),
     XtRImmediate, nullptr},
    RES_HELP("fontSelectHelp", fontSelectHelp),
    RES_HELP("printSetupHelp", printSetupHelp),
    RES_HELP("openHelp", openHelp),
    RES_HELP("saveHelp", saveHelp),
    RES_HELP("importHelp", importHelp),
    RES_HELP("exportHelp", exportHelp),
    RES_HELP("includeHelp", includeHelp),
    RES_HELP("buttonBarHelp", buttonBarHelp),
    RES_HELP("statusBarHelp", statusBarHelp),
    RES_HELP("fileMenuHelp", fileMenuHelp),
    RES_HELP("editMenuHelp", editMenuHelp),
    RES_HELP("viewMenuHelp", viewMenuHelp),
    RES_HELP("optionMenuHelp", optionMenuHelp),
    RES_HELP("introHelp", introHelp),
    RES_HELP("keyboardHelp", keyboardHelp),
    RES_HELP("newQueryHelp", newQueryHelp),
};

// The "input" and "comment" sub-resources share one layout.
struct TextResources {
    String font, psFont;
    int psFontsize;
    Pixel foreground;
    int leftmargin, rightmargin;
    // Only the input table has entries for promptcolor and buffersize. For comments both stay
    // zero, because read_text_kind clears the record before Xt fills it.
    Pixel promptcolor;
    int buffersize;
};

// The size comes from the field itself, so it follows a change of the field's type. The type
// argument does not: it names the conversion Xt applies to the default string, such as "12" to an
// int or "red" to a Pixel, and must be changed by hand.
#define TRES(name, cls, type, field, def) \
    {const_cast<char*>(name), const_cast<char*>(cls), const_cast<char*>(type), \
     sizeof(TextResources::field), XtOffsetOf(TextResources, field), XtRString, \
     const_cast<char*>(def)}

// The resources every text kind has, through the entry macro RES of its
// record: the fonts on the screen and on paper (12 points), the colour, and
// both margins the same.
#define TEXT_KIND_RESOURCES(RES, screen_font, paper_font, colour, margin) \
    RES("font", XtCFont, XtRString, font, screen_font), \
    RES("psFont", "PSFont", XtRString, psFont, paper_font), \
    RES("psFontsize", "PSFontSize", XtRInt, psFontsize, "12"), \
    RES("foreground", XtCForeground, XtRPixel, foreground, colour), \
    RES("leftmargin", "Margin", XtRInt, leftmargin, margin), \
    RES("rightmargin", "Margin", XtRInt, rightmargin, margin)

XtResource input_resources[] = {
    TEXT_KIND_RESOURCES(TRES, "variable", "Helvetica", "red", "10"),
    TRES("promptcolor", XtCForeground, XtRPixel, promptcolor, "black"),
    TRES("buffersize", "BufferSize", XtRInt, buffersize, "2048"),
};

XtResource comment_resources[] = {
    TEXT_KIND_RESOURCES(TRES, "-adobe-courier-medium-o-normal--*-120-*", "Helvetica-Oblique",
                        "black", "0"),
};

// In the arrays index 0 is large, 1 medium and 2 small. x11init_resources relies on that order
// when it hands the fonts out to the sym_, norm_ and ital_ variables.
struct OutputResources {
    String font, psFont;
    int psFontsize;
    Pixel foreground;
    int leftmargin, rightmargin;
    String fontsize;
    int firstindent, subseqindent;
    String symbolFont[3], numberFont[3], variableFont[3];
    int psFontsizes[3];
    int psMinFontsize;
    String psNumberFont, psVariableFont, psSymbolFont;
    String nameMap;
};

#define ORES(name, cls, type, field, def) \
    {const_cast<char*>(name), const_cast<char*>(cls), const_cast<char*>(type), \
     sizeof(OutputResources::field), XtOffsetOf(OutputResources, field), XtRString, \
     const_cast<char*>(def)}
// Describes one array element by adding whole elements to the offset of the array. With 4-byte
// ints, index 2 of psFontsizes lies 8 bytes past its start. The size passed must be that of one
// element, as it is both the step and the amount Xt stores.
#define ORES_AT(name, cls, type, field, index, size, def) \
    {const_cast<char*>(name), const_cast<char*>(cls), const_cast<char*>(type), size, \
     XtOffsetOf(OutputResources, field) + (index) * (size), XtRString, const_cast<char*>(def)}
// The large, medium and small fonts of a kind (name1 .. name3): the font
// names `prefix` with the point sizes 24, 18 and 12.
#define ORES_FONTS(name, cls, field, prefix) \
    ORES_AT(name "1", cls, XtRString, field, 0, sizeof(String), prefix "240-*"), \
    ORES_AT(name "2", cls, XtRString, field, 1, sizeof(String), prefix "180-*"), \
    ORES_AT(name "3", cls, XtRString, field, 2, sizeof(String), prefix "120-*")

// The default of nameMap ends with a newline because parse_name_map accepts only terminated lines;
// without the last one the "tan" entry would be reported and dropped. The runs of spaces inside a
// line are passed on as they are.
XtResource output_resources[] = {
    TEXT_KIND_RESOURCES(ORES, "fixed", "Courier", "black", "0"),
    ORES("fontsize", "Fontsize", XtRString, fontsize, "medium"),
    ORES("firstindent", "Margin", XtRInt, firstindent, "10"),
    ORES("subseqindent", "Margin", XtRInt, subseqindent, "40"),
    ORES_FONTS("symbolFont", "Symbolfont", symbolFont, "-adobe-symbol-medium-r-normal--*-"),
    ORES_FONTS("numberFont", "Numberfont", numberFont,
               "-adobe-new century schoolbook-medium-r-normal--*-"),
    ORES_FONTS("variableFont", "Variablefont", variableFont,
               "-adobe-new century schoolbook-medium-i-normal--*-"),
    ORES_AT("psFontsize1", "PSFontSize", XtRInt, psFontsizes, 0, sizeof(int), "24"),
    ORES_AT("psFontsize2", "PSFontSize", XtRInt, psFontsizes, 1, sizeof(int), "18"),
    ORES_AT("psFontsize3", "PSFontSize", XtRInt, psFontsizes, 2, sizeof(int), "12"),
    ORES("psMinFontsize", "PSFontSize", XtRInt, psMinFontsize, "4"),
    ORES("psNumberFont", "PSFont", XtRString, psNumberFont, "Times-Roman"),
    ORES("psVariableFont", "PSFont", XtRString, psVariableFont, "Times-Italic"),
    ORES("psSymbolFont", "PSFont", XtRString, psSymbolFont, "Symbol"),
    ORES("nameMap", "Namemap", XtRString, nameMap, "sin norm\ncos   norm\ntan norm\n"),
};

// ---- Canvas event handlers ----

Region PendingExposures = nullptr;

// Adds the rectangle an expose event reports to *area (made when null).
template <class Event>
void add_exposed(Region* area, const Event& e) {
    // The region is made on the first rectangle, so a caller can start with null and afterwards
    // tell from null that nothing was exposed. Whoever holds the pointer owns the region and
    // destroys it.
    if (!*area) *area = XCreateRegion();
    // XRectangle has 16-bit fields while the event has ints. The X protocol carries window
    // coordinates in 16 bits, so the casts lose nothing from a real event.
    XRectangle rect{static_cast<short>(e.x), static_cast<short>(e.y),
                    static_cast<unsigned short>(e.width), static_cast<unsigned short>(e.height)};
    XUnionRectWithRegion(&rect, *area, *area);
}

// One uncovering can arrive as several Expose events, each with the number still to follow in
// count. The rectangles are gathered in PendingExposures and painted once when count reaches 0:
// three events with counts 2, 1 and 0 give a single expose_screen call.
void handle_exposures(Widget, XtPointer, XtPointer call) {
    auto* cbs = static_cast<XmDrawingAreaCallbackStruct*>(call);
    if (cbs->reason != XmCR_EXPOSE || !cbs->event || cbs->event->type != Expose) return;
    const XExposeEvent& e = cbs->event->xexpose;
    add_exposed(&PendingExposures, e);
    if (e.count != 0) return;
    // The pending region is taken over and the global cleared before painting, so an exposure
    // handled during the repaint starts a region of its own instead of changing the one in use.
    // The region is destroyed below, so expose_screen must not keep it.
    Region area = PendingExposures;
    PendingExposures = nullptr;
    guarded([&] { expose_screen(area); });
    XDestroyRegion(area);
}

void handle_configure(Widget, XtPointer, XEvent* event, Boolean*) {
    if (event->type != ConfigureNotify) return;
    const int width = event->xconfigure.width;
    const int height = event->xconfigure.height;
    // A window that only moves also produces ConfigureNotify. Comparing with the stored size keeps
    // such events from causing a new layout, and so does the first event after start-up if it
    // carries the size initio has already stored.
    if (width == WinWidth && height == WinHeight) return;
    // Must be worked out before WinWidth is overwritten below, otherwise it would always be false
    // and reconfig_session would never learn of a new width.
    const bool width_changed = width != WinWidth;
    WinWidth = width;
    WinHeight = height;
    guarded([&] {
        new_output_width();
        reconfig_session(width_changed);
    });
}

// Works with the PointerMotionHintMask set in initio: the server sends one hint and then holds
// back further motion until the pointer is queried. XQueryPointer therefore both fetches the
// current position and lets the next hint come, which keeps slow drags from piling up old events.
void handle_mousedrag(Widget, XtPointer, XEvent* event, Boolean*) {
    if (event->type != MotionNotify) return;
    Window root, child;
    int root_x, root_y, x, y;
    unsigned int mask;
    if (!XQueryPointer(Dxi, OrvekWin, &root, &child, &root_x, &root_y, &x, &y, &mask)) return;
    // The buttons and modifiers are those at the time of the query, not of the event. A drag with
    // Shift or Control held does nothing here, and when both buttons are down the first one wins.
    if (mask & (ShiftMask | ControlMask)) return;
    guarded([&] {
        if (mask & Button1Mask)
            dragsel_region(x, y, 0);
        else if (mask & Button3Mask)
            extendsel_region(x, y, 0);
    });
}

// Only a drag or a direct value change uses the position Motif reports. The other reasons are
// turned into scrolling by lines, pages or to an end, so the worksheet decides the distance, and
// the bar's own value for those steps is ignored.
void handle_scroll(Widget, XtPointer, XtPointer call) {
    auto* cbs = static_cast<XmScrollBarCallbackStruct*>(call);
    guarded([&] {
        switch (cbs->reason) {
            case XmCR_VALUE_CHANGED:
            case XmCR_DRAG: scroll_to_offset(cbs->value); break;
            case XmCR_INCREMENT: scroll_downline(1); break;
            case XmCR_DECREMENT: scroll_upline(1); break;
            case XmCR_PAGE_INCREMENT: scroll_downpage(); break;
            case XmCR_PAGE_DECREMENT: scroll_uppage(); break;
            case XmCR_TO_TOP: scroll_totop(); break;
            case XmCR_TO_BOTTOM: scroll_tobottom(); break;
            default: break;
        }
    });
}

// ---- Interrupt and pause ----

void handle_interrupt(Widget, XtPointer, XtPointer call) {
    auto* cbs = static_cast<XmAnyCallbackStruct*>(call);
    guarded([&] {
        // The pause is lifted before the interrupt is raised, which also resets the Pause button
        // on the screen.
        if (PausedFlag) set_pause_status(0);
        gen_interrupt();
        AutoExecuteFlag = false;
        if (cbs && cbs->event && cbs->event->type == ButtonRelease &&
            (cbs->event->xbutton.state & ControlMask)) {
            // Discards all nested busy levels at once. With BusyStatus at 3, a plain
            // set_busy_status(0) would only reach 2. After the reset the call cannot count below
            // 0, but it still takes the idle branch, which gives the canvas its normal cursor back
            // and handles waiting events.
            BusyStatus = 0;
            set_busy_status(0);
        }
    });
}

void handle_pause(Widget, XtPointer, XtPointer call) {
    // The cast holds only because the handler is registered on a toggle button's value-changed
    // list. Another kind of widget would pass a different callback structure.
    PausedFlag = static_cast<XmToggleButtonCallbackStruct*>(call)->set ? 1 : 0;
}

// ---- Status bar ----

XmString caption_and_value(const char* caption, const char* value) {
    // The two tags choose the fonts for caption and value from the label's font list.
    // XmStringConcatAndFree uses up both parts, so only the joined string is left, and the caller
    // has to free it.
    XmString bold = XmStringCreate(const_cast<char*>(caption), const_cast<char*>("charset-bold"));
    XmString normal = XmStringCreate(const_cast<char*>(value), const_cast<char*>("charset-normal"));
    return XmStringConcatAndFree(bold, normal);
}

void set_label(Widget label, const char* caption, const char* value) {
    XmString text = caption_and_value(caption, value);
    // The label widget keeps its own copy of the string, so it can be freed right after it is set.
    XtVaSetValues(label, XmNlabelString, text, nullptr);
    XmStringFree(text);
}

// Narrowing the row by one pixel makes it lay its labels out again.
void nudge_statusbar_width() {
    Dimension width = 0;
    XtVaGetValues(Statusbar, XmNwidth, &width, nullptr);
    // Dimension is unsigned: taking 1 from a width of 0 would wrap to 65535, and a width of 1
    // would become 0, which is no valid window size. Both cases are skipped.
    if (width > 1) XtVaSetValues(Statusbar, XmNwidth, static_cast<Dimension>(width - 1), nullptr);
}

Widget status_label(Widget bar, const char* frame_name, const char* label_name) {
    Widget frame = XmCreateFrame(bar, const_cast<char*>(frame_name), nullptr, 0);
    XtManageChild(frame);
    Widget label = XmCreateLabel(frame, const_cast<char*>(label_name), nullptr, 0);
    XtManageChild(label);
    return label;
}

// Help asked for on w, or on a child without help of its own, shows
// contextual help `help`.
void add_contextual_help(Widget w, int help) {
    // The help index travels inside the client data pointer itself, so there is no storage to keep
    // alive for the callback. It goes through long to match the pointer's width.
    XtAddCallback(w, XmNhelpCallback, contextual_help_CB,
                  reinterpret_cast<XtPointer>(static_cast<long>(help)));
}

// ---- X errors never end the program ----

int report_x_error(Display* display, XErrorEvent* error) {
    // Returning replaces Xlib's default handler, which would exit. An error handler may not send
    // requests to the server; XGetErrorText only looks the text up on the client side. Errors
    // handled before initio installs this near its end still meet the default handler.
    char text[128];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X11 Error: %s\n", text);
    return 0;
}

// Predicate for XIfEvent in sync_graphicsexpose. Xlib calls it while searching the event queue, so
// it must not call Xlib functions itself. The last argument is the address of the window id, not
// the id.
Bool is_copy_event(Display*, XEvent* event, XPointer window) {
    return (event->type == GraphicsExpose &&
            event->xgraphicsexpose.drawable == *reinterpret_cast<Window*>(window)) ||
           (event->type == NoExpose &&
            event->xnoexpose.drawable == *reinterpret_cast<Window*>(window));
}

void destroy_dummy_text(XtPointer widget, XtIntervalId*) {
    XtDestroyWidget(static_cast<Widget>(widget));
}

void parse_name_map(const char* text) {
    const char* line = text;
    while (line && *line) {
        const char* end = std::strchr(line, '\n');
        // A last line without a newline is reported and not used, though the lines before it have
        // already been added.
        if (!end) {
            std::fprintf(stderr, "Missing newline for name translation: %s\n", line);
            return;
        }
        // addNameTx gets a private, writable copy of the line without its newline. The resource
        // text, which NameMapText also points to, stays unchanged, and one bad line does not stop
        // the rest.
        std::string piece(line, static_cast<std::size_t>(end - line));
        if (addNameTx(piece.data()) < 0)
            std::fprintf(stderr, "Error parsing name translation: %s\n", piece.c_str());
        line = end + 1;
    }
}

// Where the settings every text kind has go.
struct TextKindSettings {
    char** font;
    char** ps_font;
    int* ps_size;
    Pixel* foreground;
    int* left_margin;
    int* right_margin;
};

// Reads a text kind's sub-resources and stores the settings all kinds share.
template <class Resources, std::size_t N>
Resources read_text_kind(Widget shell, const char* name, const char* cls, XtResource (&table)[N],
                         const TextKindSettings& to) {
    // Starting from zero gives fields that have no entry in the table a defined value.
    Resources r{};
    // The name and class put a level between the shell and the resource, so the same "font" entry
    // is looked up separately under input, comment and output. The strings are stored as pointers
    // and not copied, so the globals do not own them.
    XtGetSubresources(shell, &r, name, cls, table, N, nullptr, 0);
    *to.font = r.font;
    *to.ps_font = r.psFont;
    *to.ps_size = r.psFontsize;
    *to.foreground = r.foreground;
    *to.left_margin = r.leftmargin;
    *to.right_margin = r.rightmargin;
    // The whole record is returned as well, because some kinds have settings of their own: the
    // caller takes the prompt colour, or the output fonts and indents, from it.
    return r;
}

}  // namespace

// ---- Resources ----

void x11init_resources(Widget shell) {
    // Has to run after merge_installed_defaults, since values are read from the database as it is
    // at this moment, and before create_gcs, which needs the colours read here.
    AppResources app{};
    XtGetApplicationResources(shell, &app, app_resources, XtNumber(app_resources), nullptr, 0);
    HelpIndexFileName = app.helpIndexFile;
    AFMDirectories = app.afmDirectories;
    AboutFontName = app.aboutFont;
    AboutX = app.aboutX;
    AboutY = app.aboutY;
    DemandPageBreaksFlag = app.psForcedPageBreaks;
    QueryOnExitFlag = app.queryOnExit;
    BackFillFlag = app.backFillOnScroll;
    user_translations = app.canvasTranslations;
    for (int i = 0; i < kContextualHelpCount; i++) ContextualHelp[i] = app.help[i];

    const TextResources input =
        read_text_kind<TextResources>(shell, "input", "Input", input_resources,
                                      {&InputFontName, &PSInputFontName, &PSInputSize, &InputFG,
                                       &InputLMargin, &InputRMargin});
    PromptFG = input.promptcolor;
    // The input buffer was made before the resources were read; its size
    // stays what it was made with.
    (void)input.buffersize;

    read_text_kind<TextResources>(shell, "comment", "Comment", comment_resources,
                                  {&CommentFontName, &PSCommentFontName, &PSCommentSize, &CommentFG,
                                   &CommentLMargin, &CommentRMargin});

    const OutputResources output =
        read_text_kind<OutputResources>(shell, "output", "Output", output_resources,
                                        {&OutputFontName, &PSOutputFontName, &PSOutputSize,
                                         &OutputFG, &OutputLMargin, &OutputRMargin});
    InitialFontSize = output.fontsize;
    LBFirstIndent = output.firstindent;
    LBSubseqIndent = output.subseqindent;
    sym_large = output.symbolFont[0];
    sym_medium = output.symbolFont[1];
    sym_small = output.symbolFont[2];
    norm_large = output.numberFont[0];
    norm_medium = output.numberFont[1];
    norm_small = output.numberFont[2];
    ital_large = output.variableFont[0];
    ital_medium = output.variableFont[1];
    ital_small = output.variableFont[2];
    for (int i = 0; i < 3; i++) psRootFontSize[i] = output.psFontsizes[i];
    psMinFontSize = output.psMinFontsize;
    PSNumberFontName = output.psNumberFont;
    PSVariableFontName = output.psVariableFont;
    PSSymbolFontName = output.psSymbolFont;
    NameMapText = output.nameMap;
    parse_name_map(NameMapText);
}

// ---- Widgets and GCs ----

GC createGC(Pixel foreground, Pixel background) {
    // Needs the canvas window, so it can be used only after initio has set OrvekWin. Graphics
    // exposures are turned off because otherwise each copy with the GC would queue GraphicsExpose
    // or NoExpose events that nobody waits for.
    XGCValues values;
    values.foreground = foreground;
    values.background = background;
    values.graphics_exposures = False;
    return XCreateGC(Dxi, OrvekWin, GCForeground | GCBackground | GCGraphicsExposures, &values);
}

// A button of the button bar labelled with its name, `callback` on its
// callback list `reason`.
static Widget add_button(Widget parent, const char* name, WidgetClass cls, const char* reason,
                         XtCallbackProc callback, XtPointer data) {
    XmString label = XmStringCreateLocalized(const_cast<char*>(name));
    Widget button = XtVaCreateManagedWidget(name, cls, parent, XmNlabelString, label, XmNalignment,
                                            XmALIGNMENT_CENTER, nullptr);
    XmStringFree(label);
    XtAddCallback(button, reason, callback, data);
    return button;
}

Widget add_pushbutton(Widget parent, const char* name, XtCallbackProc callback, XtPointer data) {
    // The activate callback comes when the button is released inside the push button, while a
    // toggle button reports through its value-changed list instead. That is why the two kinds pass
    // a different reason to add_button.
    return add_button(parent, name, xmPushButtonWidgetClass, XmNactivateCallback, callback, data);
}

Widget add_togglebutton(Widget parent, const char* name, XtCallbackProc callback) {
    return add_button(parent, name, xmToggleButtonWidgetClass, XmNvalueChangedCallback, callback,
                      nullptr);
}

// A text region kind's GCs: its text, its erasing and its selected text.
static void create_text_gcs(Pixel foreground, GC* text, GC* erase, GC* selected) {
    *text = createGC(foreground, Background);
    *erase = createGC(Background, Background);
    *selected = createGC(Background, foreground);
}

// Separators and pictures draw two pixels wide.
static GC wide_line_gc(Pixel foreground, Pixel background) {
    GC gc = createGC(foreground, background);
    XSetLineAttributes(Dxi, gc, 2, LineSolid, CapButt, JoinMiter);
    return gc;
}

// Region boundaries are dashed: 4 pixels on, 8 off.
static GC dashed_gc(Pixel foreground, Pixel background) {
    static const char dashes[] = {4, 8};
    GC gc = createGC(foreground, background);
    XSetLineAttributes(Dxi, gc, 1, LineOnOffDash, CapButt, JoinMiter);
    XSetDashes(Dxi, gc, 0, dashes, 2);
    return gc;
}

// Requires the canvas's own Foreground and Background, read after it is realized, and the text
// colours from x11init_resources. The selection GCs swap the two colours, so selected items are
// drawn in reverse.
static void create_gcs() {
    MainGC = createGC(Foreground, Background);
    // Turned on again for this GC, so that a copy within the window is answered with
    // GraphicsExpose events, or one NoExpose. Those are the events sync_graphicsexpose waits for.
    XSetGraphicsExposures(Dxi, MainGC, True);
    WindowGC = RenderGC = createGC(Foreground, Background);
    create_text_gcs(InputFG, &InputGC, &InputEraseGC, &InputSelGC);
    create_text_gcs(CommentFG, &CommentGC, &CommentEraseGC, &CommentSelGC);
    create_text_gcs(OutputFG, &OutputGC, &OutputEraseGC, &OutputSelGC);
    PromptGC = createGC(PromptFG, Background);
    PromptSelGC = createGC(Background, PromptFG);
    SeparatorGC = PictureGC = wide_line_gc(Foreground, Background);
    SeparatorSelGC = PictureSelGC = wide_line_gc(Background, Foreground);
    RegBoundGC = dashed_gc(Foreground, Background);
    RegBoundSelGC = dashed_gc(Background, Foreground);
    // With exclusive-or, drawing on the background shows the foreground, and drawing the same
    // shape again restores what was there. For a foreground of 0 and a background of 255 the GC
    // holds 255: 255 xor 255 gives 0, and 0 xor 255 gives 255 again.
    CursorGC = createGC(Foreground ^ Background, Background);
    XSetFunction(Dxi, CursorGC, GXxor);
    // A GC can be used only with drawables of the depth it was made for, so one for bitmaps has to
    // be created on a 1-bit pixmap. The pixmap serves only as a pattern and can go as soon as the
    // GC exists.
    Pixmap one_bit = XCreatePixmap(Dxi, RootWin, 5, 5, 1);
    XGCValues values;
    values.foreground = 1;
    values.background = 0;
    pmGC = XCreateGC(Dxi, one_bit, GCForeground | GCBackground, &values);
    XFreePixmap(Dxi, one_bit);
}

// Xt reads the class's resource file from its search path (XFILESEARCHPATH
// or the system's folders) and never beside the program, so an installation
// outside the system's folders would start without its defaults.  When the
// search path holds no file for the class, the one installed with the program
// (<bin>/../share/X11/app-defaults/Orvek) is merged in below everything the
// user set, as Xt merges the file it finds.  Only the application shell's own
// resources, fetched before, do not see it.
static void merge_installed_defaults(Widget shell) {
    if (String found = XtResolvePathname(XtDisplay(shell), "app-defaults", nullptr, nullptr, nullptr, nullptr,
                                         0, nullptr)) {
        XtFree(found);
        return;
    }
    const std::string dir = program_dir();
    if (dir.empty()) return;
    const std::string file = dir + "/../share/X11/app-defaults/Orvek";
    XrmDatabase db = XtScreenDatabase(XtScreen(shell));
    // Merges the file into the screen's database. The False keeps a value that is already present,
    // so an entry of the file counts only where nothing else set it.
    XrmCombineFileDatabase(file.c_str(), &db, False);
}

Widget initio(int* argc, char** argv) {
    std::snprintf(DefaultTitle, sizeof DefaultTitle, "%s %s", "Orvek", kReleaseDesignation);
    // Points straight into the environment and is not copied, so the variable must not be changed
    // while OrvekDir is in use. Without the variable the built-in directory stays.
    if (const char* dir = std::getenv("ORVEK")) OrvekDir = dir;

    // Xt removes the options it recognises from argc and argv, so the caller sees only the
    // remaining arguments afterwards.
    Toplevel = XtOpenApplication(&OrvekAppContext, "Orvek", nullptr, 0, argc, argv, nullptr,
                                 applicationShellWidgetClass, nullptr, 0);
    merge_installed_defaults(Toplevel);
    init_actions();
    initfiles();
    // Lets resource files set the tear-off behaviour of menus by name. It has to be installed
    // before the menus are built below, because their resources are converted when they are
    // created.
    XmRepTypeInstallTearOffModelConverter();
    x11init_resources(Toplevel);

    Widget form = XmCreateForm(Toplevel, const_cast<char*>("framework"), nullptr, 0);
    add_contextual_help(form, introHelp);
    Widget menubar = XmCreateMenuBar(form, const_cast<char*>("menubar"), nullptr, 0);
    XtManageChild(menubar);
    build_nyra_menus(menubar);

    Scrollbar = XtVaCreateManagedWidget("scrollbar", xmScrollBarWidgetClass, form, XmNorientation,
                                        XmVERTICAL, nullptr);
    for (const char* reason : {XmNvalueChangedCallback, XmNdecrementCallback, XmNincrementCallback,
                               XmNpageDecrementCallback, XmNpageIncrementCallback,
                               XmNtoTopCallback, XmNtoBottomCallback, XmNdragCallback})
        XtAddCallback(Scrollbar, reason, handle_scroll, nullptr);

    CanvasFrame = XmCreateFrame(form, const_cast<char*>("frame"), nullptr, 0);
    XtManageChild(CanvasFrame);
    // Starts insensitive, so Xt passes it no keyboard or pointer input until make_canvas_sensitive
    // is called. Exposures and size changes still reach their handlers, so the canvas is painted
    // and laid out meanwhile.
    Canvas = XtVaCreateManagedWidget("canvas", xmDrawingAreaWidgetClass, CanvasFrame,
                                     XmNsensitive, False, nullptr);
    XtAddCallback(Canvas, XmNexposeCallback, handle_exposures, nullptr);
    XtAddEventHandler(Canvas, PointerMotionHintMask | Button1MotionMask | Button3MotionMask, False,
                      handle_mousedrag, nullptr);
    XtAddEventHandler(Canvas, StructureNotifyMask, False, handle_configure, nullptr);

    Widget buttonbar = XtVaCreateManagedWidget("buttonbar", xmRowColumnWidgetClass, form,
                                               XmNorientation, XmHORIZONTAL, nullptr);
    add_contextual_help(buttonbar, buttonBarHelp);
    build_current_region_menu(buttonbar);
    Widget interrupt = add_pushbutton(buttonbar, "Interrupt", handle_interrupt, nullptr);
    // A push button only takes the focus on a click with Control held; the
    // Interrupt button is pressed by it too, which also ends the busy state.
    XtOverrideTranslations(interrupt,
                           XtParseTranslationTable("Ctrl<Btn1Down>: Arm()\nCtrl<Btn1Up>: Activate() Disarm()"));
    PauseBtn = add_togglebutton(buttonbar, "Pause", handle_pause);

    Statusbar = XtVaCreateManagedWidget("statusbar", xmRowColumnWidgetClass, form, XmNorientation,
                                        XmHORIZONTAL, nullptr);
    add_contextual_help(Statusbar, statusBarHelp);
    AllocLabel = status_label(Statusbar, "allocframe", "alloclabel");
    TimeLabel = status_label(Statusbar, "timeframe", "timelabel");
    NyraMemLabel = status_label(Statusbar, "nyramemframe", "nyramemlabel");

    // The attachments are set only now because they name one another: the scroll bar ends at the
    // status bar, which is created after it.
    XtVaSetValues(menubar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, nullptr);
    XtVaSetValues(buttonbar, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, menubar,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    XtVaSetValues(Scrollbar, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, buttonbar,
                  XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
                  XmNbottomWidget, Statusbar, nullptr);
    // The bottom is attached to the scroll bar's bottom edge, not to its top, so canvas and scroll
    // bar end at the same height.
    XtVaSetValues(CanvasFrame, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, buttonbar,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_WIDGET,
                  XmNrightWidget, Scrollbar, XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET,
                  XmNbottomWidget, Scrollbar, nullptr);
    XtVaSetValues(Statusbar, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNbottomAttachment, XmATTACH_FORM, nullptr);

    Dimension scrollbar_width = 0;
    XtVaGetValues(Scrollbar, XmNwidth, &scrollbar_width, nullptr);
    XtVaSetValues(Toplevel, XmNminWidth, xMainWinMinWidth() + scrollbar_width, XmNtitle,
                  DefaultTitle, XmNiconName, "Orvek", nullptr);

    update_statuslabels("0K", "0.0 sec");
    update_memory_label(0);

    // The form is managed after its children are complete, so they are laid out together once and
    // not again for each child added.
    XtManageChild(form);
    XtRealizeWidget(Toplevel);

    // Sizes and colours are read after realizing, when the layout is settled. Storing the size
    // here gives new_output_width below a real width to work from.
    Dimension width = 0, height = 0;
    XtVaGetValues(Canvas, XmNwidth, &width, XmNheight, &height, XmNforeground, &Foreground,
                  XmNbackground, &Background, nullptr);
    WinWidth = width;
    WinHeight = height;

    // The later override wins where both tables name the same event, so the user's translations
    // must come after the built-in ones.
    XtOverrideTranslations(Canvas, XtParseTranslationTable(original_translations));
    if (user_translations) XtOverrideTranslations(Canvas, user_translations);

    Dxi = XtDisplay(Toplevel);
    RootWin = RootWindow(Dxi, DefaultScreen(Dxi));
    // The canvas has a window only after XtRealizeWidget; an earlier call would give 0. Everything
    // below that draws or makes GCs depends on this order.
    OrvekWin = XtWindow(Canvas);
    WinDepth = DefaultDepth(Dxi, DefaultScreen(Dxi));
    create_gcs();
    install_region_services();

    // The normal cursor goes on the top-level window. The canvas inherits it whenever it has no
    // cursor of its own, which is why set_busy_status goes back to idle by just undefining the
    // canvas's cursor.
    NormalCursor = XCreateFontCursor(Dxi, XC_left_ptr);
    XDefineCursor(Dxi, XtWindow(Toplevel), NormalCursor);
    BusyCursor = XCreateFontCursor(Dxi, XC_watch);

    new_output_width();

    plotdev = copy_string("x11");
    pprint = 2;
    init_widget_settings();

    XSetErrorHandler(report_x_error);

    // One clipboard paste at start-up, into a text widget that is never shown.
    // The paste completes asynchronously: the widget goes once the toolkit
    // would have given up waiting for the clipboard's owner.
    Widget dummy = XtVaCreateWidget("dummytext", xmTextWidgetClass, form, XmNmappedWhenManaged,
                                    False, nullptr);
    XtRealizeWidget(dummy);
    XmTextPaste(dummy);
    XtAppAddTimeOut(OrvekAppContext, XtAppGetSelectionTimeout(OrvekAppContext) + 1000,
                    destroy_dummy_text, dummy);

    return Canvas;
}

// ---- Busy state, pause, status bar ----

void set_busy_status(int on) {
    // Calls nest. Starting idle, two calls with 1 give a count of 2, the first call with 0 brings
    // it to 1 and the second to 0. The cursor is touched only at 1 and 0, and a surplus call with
    // 0 leaves the count at 0.
    if (on)
        BusyStatus++;
    else if (BusyStatus > 0)
        BusyStatus--;
    if (OrvekWin) {
        if (BusyStatus == 1)
            XDefineCursor(Dxi, OrvekWin, BusyCursor);
        else if (BusyStatus == 0)
            XUndefineCursor(Dxi, OrvekWin);
    }
    // Handlers can run before this returns, including those for input and for the Interrupt
    // button. Callers must have their own state in order before they change the busy status.
    DoAllEvents();
}

void set_pause_status(int on) {
    // The last False keeps the button from calling handle_pause, so the flag is set directly on
    // the next line. Before the button exists only the flag changes.
    if (PauseBtn) XmToggleButtonSetState(PauseBtn, on ? True : False, False);
    PausedFlag = on ? 1 : 0;
}

void update_statuslabels(const char* memory, const char* time) {
    set_label(AllocLabel, "Orvek Memory:  ", memory);
    set_label(TimeLabel, "Orvek CPU Time:  ", time);
    nudge_statusbar_width();
}

void update_memory_label(long bytes) {
    char text[64];
    // Kilobytes of 1024 bytes with one decimal: 1536 bytes are shown as "1.5K".
    std::snprintf(text, sizeof text, "%.1fK", static_cast<double>(bytes) / 1024.0);
    set_label(NyraMemLabel, "Interface Memory:  ", text);
    nudge_statusbar_width();
}

void kernel_obituary(int force) {
    // The dialog appears once: the first call sets DeadKernelFlag, and later ones return here
    // unless force is given. Each call that passes also ends one busy level.
    if (DeadKernelFlag && !force) return;
    error_dialog(kKernelDeathText);
    DeadKernelFlag = true;
    set_busy_status(0);
}

// The regions kept by the last Copy or Cut go with the program.
void exiting_nyra() { free_clipboard_selection(); }

void make_canvas_sensitive() {
    // Sensitivity comes first, because an insensitive widget cannot take the keyboard focus that
    // the next call gives it.
    XtSetSensitive(Canvas, True);
    XmProcessTraversal(Canvas, XmTRAVERSE_CURRENT);
}

// ---- Event pumps ----

void DoOneEvent() { XtAppProcessEvent(OrvekAppContext, XtIMAll); }

void DoAllEvents() {
    // Handles what is waiting and then returns, whereas DoOneEvent blocks until something arrives.
    // Timers and other inputs count as well as X events, and work caused by a handler is done in
    // the same loop.
    if (!OrvekAppContext) return;
    while (XtAppPending(OrvekAppContext)) XtAppProcessEvent(OrvekAppContext, XtIMAll);
}

void WaitForExposures() {
    XFlush(Dxi);
    // Waits until the server has carried out all requests, so the exposures they cause are already
    // on their way. The select without descriptors is a plain sleep of 100000 microseconds, a
    // tenth of a second, for events from elsewhere, such as the window manager.
    XSync(Dxi, False);
    timeval pause{0, 100000};
    select(0, nullptr, nullptr, nullptr, &pause);
    // Handles only the exposures that are waiting and leaves input in the queue, so the window is
    // repainted without running user commands.
    XmUpdateDisplay(Toplevel);
    XFlush(Dxi);
}

Pixmap allocPixmap(unsigned width, unsigned height, unsigned depth) {
    Pixmap pixmap = XCreatePixmap(Dxi, RootWin, width, height, depth);
    Window root;
    int x, y;
    unsigned w, h, border, d;
    // XCreatePixmap returns an id without asking the server, so running out of memory does not
    // show in its result. XGetGeometry needs an answer and fails when the pixmap was not really
    // made.
    if (pixmap && XGetGeometry(Dxi, pixmap, &root, &x, &y, &w, &h, &border, &d)) return pixmap;
    // Until the kernel's start-up is complete the caller gets 0 and must check for it. Later a
    // failure goes to error_tty, and since no value is returned after it, the function depends on
    // that call not coming back.
    if (!KernelInitComplete) return 0;
    error_tty("unable to allocate Pixmap\n");
}

// ---- Scroll bar and scroll copies ----

void update_scrollbar(int offset, int extent) {
    if (!Scrollbar) return;
    // Adding the window height makes the largest possible value equal to extent. With an extent of
    // 1000, a height of 400 and an offset of 1200, the maximum is 1400, the slider 400 and the
    // value is held at 1000.
    const int maximum = max(extent + WinHeight, 1);
    // Motif demands a slider of at least 1 and a value no greater than maximum minus slider. An
    // empty worksheet in a window of height 0 gives a maximum of 1, a slider of 1 and a value of
    // 0.
    const int slider = max(min(WinHeight, maximum), 1);
    const int value = min(max(offset, 0), maximum - slider);
    // All values are set in one call, so the bar never sees a mixture of old and new ones. Setting
    // them this way does not run handle_scroll, so there is no loop between scrolling and the bar.
    XtVaSetValues(Scrollbar, XmNminimum, 0, XmNmaximum, maximum, XmNsliderSize, slider, XmNvalue,
                  value, XmNincrement, max(input_line_height(), 1), XmNpageIncrement, slider,
                  nullptr);
}

void sync_graphicsexpose() {
    if (!BackFillFlag || !Dxi) return;
    Region area = nullptr;
    XEvent event;
    for (;;) {
        // Blocks until a matching event comes and leaves the others in the queue. It must
        // therefore follow a copy to the canvas made with a GC that has graphics exposures on;
        // without one it would wait for good.
        XIfEvent(Dxi, &event, is_copy_event, reinterpret_cast<XPointer>(&OrvekWin));
        // NoExpose means the source of the copy was fully visible and nothing has to be painted.
        // Otherwise GraphicsExpose events follow until one has a count of 0, and their union is
        // painted in one go.
        if (event.type == NoExpose) break;
        const XGraphicsExposeEvent& e = event.xgraphicsexpose;
        add_exposed(&area, e);
        if (e.count == 0) break;
    }
    if (area) {
        expose_screen(area);
        XDestroyRegion(area);
    }
}

// ---- Debug window ----

void toggle_debug() {
    // Built on the first call only. Later calls just create or remove its windows, while the
    // widgets and their text remain, so messages printed while it is hidden are there when it is
    // shown again.
    if (!DebugShell) {
        DebugShell = XtVaAppCreateShell("debugshell", "debugshell", applicationShellWidgetClass, Dxi,
                                        nullptr);
        // Has room for exactly the six settings below, so another one needs a larger array. The
        // count is raised outside XtSetArg because that macro uses its first argument more than
        // once.
        Arg args[6];
        int n = 0;
        XtSetArg(args[n], XmNrows, 9); n++;
        XtSetArg(args[n], XmNcolumns, 30); n++;
        XtSetArg(args[n], XmNresizeWidth, False); n++;
        XtSetArg(args[n], XmNscrollHorizontal, False); n++;
        XtSetArg(args[n], XmNeditable, False); n++;
        XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
        DebugWidget = XmCreateScrolledText(DebugShell, const_cast<char*>("debugtext"), args, n);
        XtVaSetValues(DebugWidget, XmNresizeHeight, False, XmNscrollVertical, True, nullptr);
        XtManageChild(DebugWidget);
        // XmCreateScrolledText returns the text widget, but the scroll bar belongs to the scrolled
        // window around it, which is its parent.
        XtVaGetValues(XtParent(DebugWidget), XmNverticalScrollBar, &DebugScrollBar, nullptr);
        char text[64];
        std::snprintf(text, sizeof text, "Motif Toolkit: %d\n\n", XmVersion);
        XmTextSetString(DebugWidget, text);
        XmTextSetInsertionPosition(DebugWidget, XmTextGetLastPosition(DebugWidget));
        dump_sizes();
    }
    if (!XtIsRealized(DebugShell))
        XtRealizeWidget(DebugShell);
    else
        XtUnrealizeWidget(DebugShell);
}

void bug_print(const char* text) {
    // Text is dropped until toggle_debug has built the window for the first time.
    if (!DebugWidget) return;
    XmTextInsert(DebugWidget, XmTextGetInsertionPosition(DebugWidget), const_cast<char*>(text));
    if (!DebugScrollBar) return;
    int maximum = 0, slider = 0;
    XtVaGetValues(DebugScrollBar, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    // Setting the bar's value alone would move the slider but not the text, since it runs no
    // callbacks. So the bar's own to-bottom callbacks are called as if the user had done it, with
    // the last valid value: a maximum of 50 and a slider of 9 give 41.
    XmScrollBarCallbackStruct cbs{};
    cbs.reason = XmCR_TO_BOTTOM;
    cbs.value = max(maximum - slider, 0);
    XtCallCallbacks(DebugScrollBar, XmNtoBottomCallback, &cbs);
    if (cbs.value > 0) XtVaSetValues(DebugScrollBar, XmNvalue, cbs.value, nullptr);
}

int min(int a, int b) { return a < b ? a : b; }
int max(int a, int b) { return a > b ? a : b; }

// ---- The services the interface library calls ----

void install_window_services() {
    // The wrappers only fit signatures: this one drops the canvas that initio returns, and
    // update_memory_label ignores its second number. display_fd gives -1 until initio has set Dxi,
    // so its caller must be ready for that value.
    wsservices.initio = [](int* argc, char** argv) { initio(argc, argv); };
    wsservices.DoOneEvent = DoOneEvent;
    wsservices.DoAllEvents = DoAllEvents;
    wsservices.display_fd = [] { return Dxi != nullptr ? ConnectionNumber(Dxi) : -1; };
    wsservices.set_busy_status = set_busy_status;
    wsservices.update_statuslabels = update_statuslabels;
    wsservices.update_memory_label = [](long bytes, long) { update_memory_label(bytes); };
    wsservices.kernel_obituary = kernel_obituary;
    wsservices.exiting_nyra = exiting_nyra;
    wsservices.make_canvas_sensitive = make_canvas_sensitive;
    wsservices.refresh_screen = refresh_screen;
}
