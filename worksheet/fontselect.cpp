// The font selector and the region font commands.
#include "fontselect.h"

#include <Xm/DrawingA.h>
#include <Xm/BulletinB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PanedW.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

#include "filedialog.h"
#include "fontdesc.h"
#include "helpwin.h"
#include "psdevice.h"
#include "region.h"
#include "session.h"
#include "window.h"

namespace {

// ------------------------------------------------------------ names

std::vector<std::string> dash_fields(const std::string& name) {
    // A leading "-" yields an empty first field, so in an X font name the foundry is f[1] and the
    // point size f[8], one higher than in the field numbering of fontdesc.cpp. An empty string
    // yields one empty field.
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
        const std::size_t d = name.find('-', start);
        f.push_back(name.substr(start, d == std::string::npos ? std::string::npos : d - start));
        if (d == std::string::npos) break;
        start = d + 1;
    }
    return f;
}

// The three levels of the tree and of the lists: typeface, style and size. When xlfd is false only
// level[0] is set, to the whole name.
struct Split {
    bool xlfd = false;
    std::string level[3];
};

Split split_name(const std::string& name) {
    Split s;
    const std::vector<std::string> f = dash_fields(name);
    // Nine fields are the least that reach the point size in f[8]. Anything shorter, such as the
    // alias "9x15", is kept whole as a typeface of its own.
    if (name.empty() || name[0] != '-' || f.size() < 9) {
        s.level[0] = name;
        return s;
    }
    s.xlfd = true;
    // "-adobe-times-medium-r-normal--12-120-75-75-p-64-iso8859-1" splits into "adobe-times",
    // "medium-r-normal-" and "12". The style keeps its trailing "-" because the added style is
    // empty.
    s.level[0] = f[1] + "-" + f[2];
    s.level[1] = f[3] + "-" + f[4] + "-" + f[5] + "-" + f[6];
    std::string size = f[8];
    // Tenths of a point become points by dropping the last zero, which assemble_font_name puts
    // back. A lone "0", the size of a scalable font, must survive because fill looks for it.
    if (size.size() > 1 && size.back() == '0') size.pop_back();
    s.level[2] = size;
    return s;
}

// The text before the seventh "-", or npos when there are fewer.
std::size_t seventh_dash(const std::string& s) {
    std::size_t at = std::string::npos;
    for (int k = 0; k < 7; ++k) {
        at = s.find('-', at == std::string::npos ? 0 : at + 1);
        if (at == std::string::npos) return at;
    }
    return at;
}

// Reads the number after the eighth "-", the size in tenths of a point; a name with fewer dashes
// gives 0.
long point_field(const std::string& s) {
    std::size_t at = std::string::npos;
    for (int k = 0; k < 8; ++k) {
        at = s.find('-', at == std::string::npos ? 0 : at + 1);
        if (at == std::string::npos) return 0;
    }
    return std::strtol(s.c_str() + at + 1, nullptr, 10);
}

// Names that agree up to the pixel size are ordered by point size as a number, so 80 comes before
// 120 where plain text order would reverse them. It also puts a scalable font's 0 first, which
// fill depends on.
bool font_order(const std::string& a, const std::string& b) {
    const std::size_t pa = seventh_dash(a), pb = seventh_dash(b);
    if (pa != std::string::npos && pa == pb && a.compare(0, pa, b, 0, pb) == 0) {
        const long sa = point_field(a), sb = point_field(b);
        if (sa != sb) return sa < sb;
    }
    return a < b;
}

}  // namespace

// Sorting brings names with the same typeface and style together, so one pass that compares each
// name with the last node of each level builds the tree. The nodes belong to tree.nodes; next and
// child are plain pointers, which stay valid while that vector grows because each node has its own
// allocation. Rebuilding a tree invalidates pointers held to its old nodes.
void build_font_tree(std::vector<std::string> names, FontTree& tree) {
    tree.root = nullptr;
    tree.nodes.clear();
    std::stable_sort(names.begin(), names.end(), font_order);
    FontNode* last[3] = {};
    auto make = [&](const std::string& text, bool xlfd) {
        tree.nodes.push_back(std::make_unique<FontNode>());
        FontNode* n = tree.nodes.back().get();
        n->text = text;
        n->xlfd = xlfd;
        return n;
    };
    for (const std::string& name : names) {
        const Split s = split_name(name);
        const int depth = s.xlfd ? 3 : 1;
        // Once a level gets a new node, the levels below it need new ones too, even where their
        // text equals that of the previous branch.
        bool fresh = false;
        for (int L = 0; L < depth; ++L) {
            const std::string& t = s.level[L];
            if (!fresh && last[L] != nullptr && last[L]->text.compare(0, t.size(), t) == 0 &&
                (L > 0 || last[L]->xlfd == s.xlfd))
                continue;
            FontNode* n = make(t, s.xlfd);
            if (L == 0) {
                if (last[0] != nullptr) last[0]->next = n;
                else tree.root = n;
            } else if (last[L] != nullptr && !fresh) {
                // A sibling under the same parent: after sizes "10" and "12" of one style, "14"
                // matches the typeface and style nodes and is linked behind "12".
                last[L]->next = n;
            } else {
                // The first child of its parent. Level 0 is handled above, so last[L - 1] exists
                // here: it was either matched or made in the previous round.
                last[L - 1]->child = n;
            }
            last[L] = n;
            // Nodes of the previous branch must not gain siblings from this one.
            for (int k = L + 1; k < 3; ++k) last[k] = nullptr;
            fresh = true;
        }
        if (!s.xlfd) last[1] = last[2] = nullptr;
    }
}

// For display only: "adobe-new century schoolbook" becomes "Adobe New Century Schoolbook".
// Searches and font names use the node's own text.
std::string typeface_text(const std::string& typeface) {
    std::string s = typeface;
    bool start = true;
    for (char& c : s) {
        if (c == '-') c = ' ';
        if (start && c != ' ') c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        start = c == ' ';
    }
    return s;
}

// "bold-i-normal-" reads "bold, italic" and "medium-r-semicondensed-sans" reads "medium,
// semicondensed, sans"; an upright slant and a normal width are not mentioned. Text with fewer
// than four fields comes back unchanged.
std::string style_text(const std::string& style) {
    const std::vector<std::string> f = dash_fields(style);
    if (f.size() < 4) return style;
    std::string s = f[0];
    if (f[1] == "i") s += ", italic";
    else if (f[1] == "o") s += ", oblique";
    else if (f[1] == "ri") s += ", reverse italic";
    else if (f[1] == "ro") s += ", reverse oblique";
    if (f[2] != "normal") s += ", " + f[2];
    if (!f[3].empty()) s += ", " + f[3];
    return s;
}

// Makes a pattern rather than a full name: "adobe-times", "medium-r-normal-" and "12" give
// "-adobe-times-medium-r-normal--*-120-*-*-*-*-*-*". Without a style its four fields become "*". A
// name that is not an XLFD ignores style and size, and no typeface gives the empty string, which
// apply_name takes as no font.
std::string assemble_font_name(const FontNode* typeface, const FontNode* style, const std::string& size) {
    if (typeface == nullptr) return "";
    if (!typeface->xlfd) return typeface->text;
    return "-" + typeface->text + "-" + (style != nullptr ? style->text : std::string("*-*-*-*")) + "-*-" + size +
           "0-*-*-*-*-*-*";
}

// ------------------------------------------------------------ the dialog

namespace {

// The state of the single dialog. shown[level][i] is the node behind item i + 1 of that list, and
// psfonts runs parallel to pslist in the same way, so list and vector must change together. The
// node pointers belong to Tree. full is empty whenever no font is loaded, and answer is 0 while
// the user is deciding, 1 for OK and 2 for Cancel.
struct Selector {
    Widget dialog = nullptr, name = nullptr, sample = nullptr, size = nullptr;
    Widget lists[3] = {};
    Widget pslist = nullptr, pssize = nullptr;
    const FontNode* chosen[3] = {};
    std::vector<const FontNode*> shown[3];
    bool scalable = false;
    int answer = 0;
    XFontStruct* font = nullptr;
    GC gc = nullptr;
    std::string full;
    std::vector<std::string> psfonts;
};

Selector S;
FontTree Tree;
// Kept apart from Tree.root so that a server which lists no fonts is asked only once.
bool TreeBuilt = false;

// Items that lead to a further level get the bold tag, the others the normal one. The caller frees
// the string.
XmString item_string(const FontNode* n, const std::string& text) {
    return XmStringCreate(const_cast<char*>(text.c_str()),
                          const_cast<char*>(n->child != nullptr ? "charset-bold" : "charset-normal"));
}

void fill(int level, const FontNode* chain) {
    XmListDeleteAllItems(S.lists[level]);
    S.shown[level].clear();
    if (level == 2) {
        // font_order sorts size 0 to the front, so looking at the first node is enough to
        // recognise a scalable font. That node is left out of the list, and the size field accepts
        // typing only in this case.
        S.scalable = chain != nullptr && chain->text == "0";
        if (S.scalable) chain = chain->next;
        XtSetSensitive(S.size, S.scalable);
    }
    for (const FontNode* n = chain; n != nullptr; n = n->next) {
        const std::string text = level == 0 ? typeface_text(n->text) : level == 1 ? style_text(n->text) : n->text;
        XmString s = item_string(n, text);
        XmListAddItemUnselected(S.lists[level], s, 0);
        // The list keeps its own copy of the item.
        XmStringFree(s);
        S.shown[level].push_back(n);
    }
}

// Selects an item by its index from 0 and resets the levels below it. An index outside the list,
// such as the -1 of find_shown, chooses nothing and so empties the lower lists.
void choose(int level, int index) {
    S.chosen[level] = index >= 0 && index < static_cast<int>(S.shown[level].size())
                          ? S.shown[level][static_cast<std::size_t>(index)] : nullptr;
    if (S.chosen[level] != nullptr) {
        // List positions count from 1. False keeps the list from calling list_cb, which would load
        // a font for a selection made by the program.
        XmListSelectPos(S.lists[level], index + 1, False);
        XmListSetBottomPos(S.lists[level], index + 1);
    }
    // Each lower list is refilled from the node chosen just above it and its first item
    // preselected, so the levels have to be handled in this order.
    for (int k = level + 1; k < 3; ++k) {
        fill(k, S.chosen[k - 1] != nullptr ? S.chosen[k - 1]->child : nullptr);
        S.chosen[k] = S.shown[k].empty() ? nullptr : S.shown[k][0];
        if (S.chosen[k] != nullptr) XmListSelectPos(S.lists[k], 1, False);
    }
    if (level < 2 || S.chosen[2] != nullptr)
        XmTextFieldSetString(S.size, const_cast<char*>(S.chosen[2] != nullptr ? S.chosen[2]->text.c_str() : ""));
}

void draw_sample(bool clear) {
    // The sample has no window to draw in before it is realized.
    if (S.sample == nullptr || !XtIsRealized(S.sample)) return;
    Display* d = XtDisplay(S.sample);
    Window w = XtWindow(S.sample);
    if (clear) XClearWindow(d, w);
    if (S.font == nullptr) return;
    // Creating the context needs the window, so it waits for the first drawing and is then kept.
    // The font is set on each drawing because apply_name may have replaced it.
    if (S.gc == nullptr) {
        Pixel fg = 0, bg = 0;
        XtVaGetValues(S.sample, XmNforeground, &fg, XmNbackground, &bg, nullptr);
        XGCValues v;
        v.foreground = fg;
        v.background = bg;
        S.gc = XCreateGC(d, w, GCForeground | GCBackground, &v);
    }
    XSetFont(d, S.gc, S.font->fid);
    Dimension width = 0, height = 0;
    XtVaGetValues(S.sample, XmNwidth, &width, XmNheight, &height, nullptr);
    auto centred = [&](const char* text, int baseline) {
        const int n = static_cast<int>(std::strlen(text));
        const int tw = XTextWidth(S.font, text, n);
        XDrawString(d, w, S.gc, (width - tw) / 2, baseline, text, n);
    };
    // The two lines meet at mid-height: with height 80, ascent 11 and descent 3 the baselines are
    // 37 and 51, so the first line ends and the second begins at 40.
    centred("ABCDabcd", height / 2 - S.font->descent);
    centred("123()+-=", height / 2 + S.font->ascent);
}

// Leaves the list without a selection when name is null or not among psfonts.
// font_selection_dialog reads that as no PostScript font.
void select_ps(const char* name) {
    XmListDeselectAllItems(S.pslist);
    if (name == nullptr) return;
    for (std::size_t i = 0; i < S.psfonts.size(); ++i)
        if (S.psfonts[i] == name) {
            XmListSelectPos(S.pslist, static_cast<int>(i) + 1, False);
            XmListSetBottomPos(S.pslist, static_cast<int>(i) + 1);
        }
}

// Loads the shown name as the sample and proposes its PostScript font.
void apply_name() {
    // Works on S.full, which the callers set first. The previous sample font is released here, so
    // the selector holds at most one.
    Display* d = XtDisplay(S.dialog);
    if (S.font != nullptr) XFreeFont(d, S.font);
    S.font = nullptr;
    if (XtIsRealized(S.dialog)) XDefineCursor(d, XtWindow(S.dialog), BusyCursor);
    // Sends the busy cursor to the server before the load, which can take a while.
    XFlush(d);
    S.font = S.full.empty() ? nullptr : XLoadQueryFont(d, S.full.c_str());
    if (XtIsRealized(S.dialog)) XUndefineCursor(d, XtWindow(S.dialog));
    if (S.font == nullptr) {
        // An empty full marks the failure for font_selection_dialog, where OK then changes
        // nothing.
        S.full.clear();
        XmTextSetString(S.name, const_cast<char*>(""));
        return;
    }
    XmTextSetString(S.name, const_cast<char*>(S.full.c_str()));
    draw_sample(true);
    // The descriptor serves only to derive the PostScript font and size; its two strings are freed
    // at the end.
    FontDescriptor fd;
    describe_font(S.full.c_str(), S.font, &fd);
    select_ps(fd.suggested_ps);
    char size[16];
    std::snprintf(size, sizeof size, "%d", fd.point_size);
    XmTextFieldSetString(S.pssize, size);
    std::free(fd.family);
    std::free(fd.suggested_ps);
}

void assemble_and_apply() {
    char* size = XmTextFieldGetString(S.size);
    // The size comes from the text field and not from chosen[2], so that a size typed for a
    // scalable font counts even when the list does not have it.
    S.full = assemble_font_name(S.chosen[0], S.chosen[1], size != nullptr ? size : "");
    XtFree(size);
    apply_name();
}

void list_cb(Widget w, XtPointer, XtPointer call) {
    const int pos = static_cast<XmListCallbackStruct*>(call)->item_position - 1;
    // Choosing a typeface or style also resets the levels below it, so the name assembled
    // afterwards uses their first entries.
    for (int level = 0; level < 3; ++level)
        if (w == S.lists[level]) choose(level, pos);
    assemble_and_apply();
}

// Compares with the node's own text, not the text displayed in the list. The result counts from 0,
// as choose expects.
int find_shown(int level, const std::string& text) {
    for (std::size_t i = 0; i < S.shown[level].size(); ++i)
        if (S.shown[level][i]->text == text) return static_cast<int>(i);
    return -1;
}

void size_cb(Widget, XtPointer, XtPointer) {
    char* text = XmTextFieldGetString(S.size);
    long v = std::strtol(text != nullptr ? text : "", nullptr, 10);
    XtFree(text);
    // The largest size is 127, so 200 becomes 127. Text that is not a number reads as 0.
    if (v >= 128) v = 127;
    const std::string size = std::to_string(v);
    XmTextFieldSetString(S.size, const_cast<char*>(size.c_str()));
    const int i = find_shown(2, size);
    // A size missing from the list leaves no item selected but is still applied, since
    // assemble_and_apply reads the field.
    XmListDeselectAllItems(S.lists[2]);
    if (i >= 0) XmListSelectPos(S.lists[2], i + 1, False);
    assemble_and_apply();
}

// A typed name: its three levels selected where the lists have them.
void select_name(const std::string& name) {
    const Split s = split_name(name);
    fill(0, Tree.root);
    int i = find_shown(0, s.level[0]);
    // Must come before the style lookup: it fills the style and size lists that find_shown
    // searches next.
    choose(0, i);
    if (i >= 0 && s.xlfd) {
        const int j = find_shown(1, s.level[1]);
        if (j >= 0) choose(1, j);
        else XmListDeselectAllItems(S.lists[1]);
        // Replaces the size that choose proposed with the one in the name.
        XmTextFieldSetString(S.size, const_cast<char*>(s.level[2].c_str()));
        const int k = find_shown(2, s.level[2]);
        XmListDeselectAllItems(S.lists[2]);
        if (k >= 0) XmListSelectPos(S.lists[2], k + 1, False);
    }
    // The name is loaded as given and not reassembled from the lists, so its resolution and
    // character set fields are kept, and a name the lists do not have can still load.
    S.full = name;
    apply_name();
}

void name_cb(Widget, XtPointer, XtPointer) {
    char* text = XmTextGetString(S.name);
    const std::string name = text != nullptr ? text : "";
    XtFree(text);
    select_name(name);
}

// A resize moves the centred text, so the old drawing has to be cleared first; an expose only
// repaints it.
void sample_cb(Widget, XtPointer, XtPointer call) {
    draw_sample(static_cast<XmDrawingAreaCallbackStruct*>(call)->reason == XmCR_RESIZE);
}

// The number given with the button, 1 or 2, ends the event loop in font_selection_dialog.
void answer_cb(Widget, XtPointer client, XtPointer) { S.answer = static_cast<int>(reinterpret_cast<long>(client)); }
void help_cb(Widget w, XtPointer, XtPointer call) {
    contextual_help_CB(w, reinterpret_cast<XtPointer>(long{fontSelectHelp}), call);
}

void fsd_resize(Widget w, XEvent* event, String*, Cardinal*) {
    if (event->type != ConfigureNotify) return;
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, XmNresizePolicy, nullptr, nullptr);
    // Keeps the dialog from adjusting its size to its child, which would work against the size the
    // user has just given it. The first child, the pane, is then stretched to the new size.
    XtVaSetValues(w, XmNresizePolicy, XmRESIZE_NONE, nullptr);
    if (n > 0)
        XtVaSetValues(kids[0], XmNwidth, static_cast<Dimension>(event->xconfigure.width), XmNheight,
                      static_cast<Dimension>(event->xconfigure.height), nullptr);
}

// Bound to Return in the name and size fields, in place of the key's earlier binding there. It
// calls the field's own activate callbacks, name_cb or size_cb, directly.
void fsd_activate(Widget w, XEvent* event, String*, Cardinal*) {
    XmAnyCallbackStruct cbs{};
    cbs.reason = XmCR_ACTIVATE;
    cbs.event = event;
    XtCallCallbacks(w, XmNactivateCallback, &cbs);
}

// The file names in the metrics directories serve as the font names. The set sorts them and merges
// a name found in several directories; directories that cannot be opened and names starting with
// "." are skipped.
std::vector<std::string> ps_font_names() {
    std::set<std::string> names;
    for (const std::string& dir : afm_directories()) {
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) continue;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        closedir(d);
    }
    return {names.begin(), names.end()};
}

// The lists take no drag of their items with the middle button.  Their
// items carry the selector's own font tags, and a drag begun from them
// could later bring the program down inside the toolkit when the drag
// ended and its copies of the items were freed.
void refuse_item_drag(Widget list) {
    static XtTranslations none = XtParseTranslationTable("<Btn2Down>: \n<Btn2Motion>: \n<Btn2Up>: ");
    XtOverrideTranslations(list, none);
}

// left and right are positions in the form's fraction base of 17, so 10 to 15 is five seventeenths
// of the width. With last set, the list runs to the form's edge and right has no effect.
Widget labelled_list(Widget form, const char* label, const char* name, int left, int right, bool last) {
    Widget l = XtVaCreateManagedWidget(label, xmLabelWidgetClass, form, XmNtopAttachment, XmATTACH_POSITION,
                                       XmNtopPosition, 6, XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition,
                                       left, nullptr);
    Arg args[2];
    XtSetArg(args[0], XmNvisibleItemCount, 8);
    XtSetArg(args[1], XmNselectionPolicy, XmBROWSE_SELECT);
    Widget list = XmCreateScrolledList(form, const_cast<char*>(name), args, 2);
    // The list sits inside a scrolled window, and that window is the form's child, so the
    // attachments go to the parent.
    XtVaSetValues(XtParent(list), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, l, XmNleftAttachment,
                  XmATTACH_POSITION, XmNleftPosition, left, XmNrightAttachment,
                  last ? XmATTACH_FORM : XmATTACH_POSITION, XmNrightPosition, right, XmNbottomAttachment,
                  XmATTACH_FORM, nullptr);
    XtAddCallback(list, XmNbrowseSelectionCallback, list_cb, nullptr);
    refuse_item_drag(list);
    XtManageChild(list);
    return list;
}

// Builds the font tree and the dialog on first use and keeps both. False means the server listed
// no fonts, and font_selection_dialog then gives up.
bool build_selector() {
    if (!TreeBuilt) {
        int count = 0;
        char** list = XListFonts(XtDisplay(Toplevel), "*", 2048, &count);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.emplace_back(list[i]);
        // The names were copied into strings above, so the server's list can go.
        if (list != nullptr) XFreeFontNames(list);
        build_font_tree(std::move(names), Tree);
        TreeBuilt = true;
    }
    if (Tree.root == nullptr) return false;
    if (S.dialog != nullptr) return true;
    static XtActionsRec actions[] = {{const_cast<char*>("fsd_resize"), fsd_resize},
                                     {const_cast<char*>("fsd_activate"), fsd_activate}};
    XtAppAddActions(XtWidgetToApplicationContext(Toplevel), actions, 2);
    Arg args[5];
    int n = 0;
    XtSetArg(args[n], XmNdialogStyle, XmDIALOG_MODELESS); n++;
    // Otherwise a press of any button, Help included, would take the dialog down.
    XtSetArg(args[n], XmNautoUnmanage, False); n++;
    XtSetArg(args[n], XmNdefaultPosition, True); n++;
    S.dialog = XmCreateBulletinBoardDialog(Toplevel, const_cast<char*>("fontselector"), args, n);
    // A close from the window manager hides the dialog instead of destroying it, since S keeps its
    // widgets for the next use. answer stays 0 then, which counts as not OK.
    XtVaSetValues(XtParent(S.dialog), XmNdeleteResponse, XmUNMAP, nullptr);
    XtAddCallback(S.dialog, XmNhelpCallback, help_cb, nullptr);
    XtOverrideTranslations(S.dialog, XtParseTranslationTable("<Configure>: fsd_resize()"));
    XtTranslations ret = XtParseTranslationTable("<Key>Return : fsd_activate()");

    Widget pane = XtVaCreateWidget("fontpane", xmPanedWindowWidgetClass, S.dialog, nullptr);
    Widget form = XtVaCreateWidget("font_control", xmFormWidgetClass, pane, XmNfractionBase, 17, nullptr);
    Widget namelabel = XtVaCreateManagedWidget("Full Font Name:", xmLabelWidgetClass, form, XmNtopAttachment,
                                               XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
    S.name = XtVaCreateManagedWidget("fontname", xmTextWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                     XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, namelabel,
                                     XmNrightAttachment, XmATTACH_FORM, XmNcolumns, 50, nullptr);
    XtOverrideTranslations(S.name, ret);
    XtAddCallback(S.name, XmNactivateCallback, name_cb, nullptr);
    Widget frame = XtVaCreateManagedWidget("fontsampleframe", xmFrameWidgetClass, form, XmNtopAttachment,
                                           XmATTACH_WIDGET, XmNtopWidget, S.name, XmNleftAttachment, XmATTACH_FORM,
                                           XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, 15,
                                           XmNbottomAttachment, XmATTACH_POSITION, XmNbottomPosition, 6, nullptr);
    S.sample = XtVaCreateManagedWidget("fontsample", xmDrawingAreaWidgetClass, frame, XmNheight, 80, nullptr);
    XtAddCallback(S.sample, XmNexposeCallback, sample_cb, nullptr);
    XtAddCallback(S.sample, XmNresizeCallback, sample_cb, nullptr);
    S.size = XtVaCreateManagedWidget("fontsize", xmTextFieldWidgetClass, form, XmNcolumns, 5, XmNtopAttachment,
                                     XmATTACH_WIDGET, XmNtopWidget, S.name, XmNleftAttachment, XmATTACH_POSITION,
                                     XmNleftPosition, 15, nullptr);
    XtOverrideTranslations(S.size, ret);
    XtAddCallback(S.size, XmNactivateCallback, size_cb, nullptr);
    S.lists[0] = labelled_list(form, "Typeface:", "typefacelist", 0, 10, false);
    S.lists[1] = labelled_list(form, "Style:", "stylelist", 10, 15, false);
    S.lists[2] = labelled_list(form, "Size:", "sizelist", 15, 16, true);
    XtManageChild(form);

    Widget ps = XtVaCreateWidget("psfont_control", xmRowColumnWidgetClass, pane, XmNorientation, XmHORIZONTAL,
                                 nullptr);
    XtVaCreateManagedWidget("PostScript Font Mapping:", xmLabelWidgetClass, ps, nullptr);
    Arg largs[2];
    XtSetArg(largs[0], XmNvisibleItemCount, 4);
    XtSetArg(largs[1], XmNselectionPolicy, XmBROWSE_SELECT);
    S.pslist = XmCreateScrolledList(ps, const_cast<char*>("psfontlist"), largs, 2);
    // Read once, when the dialog is made. The items are added in the order of psfonts, which lets
    // a list position serve as an index.
    S.psfonts = ps_font_names();
    for (const std::string& f : S.psfonts) {
        XmString s = XmStringCreateLocalized(const_cast<char*>(f.c_str()));
        XmListAddItemUnselected(S.pslist, s, 0);
        XmStringFree(s);
    }
    refuse_item_drag(S.pslist);
    XtManageChild(S.pslist);
    XmString pslabel = XmStringCreateLtoR(const_cast<char*>("PostScript\nFontsize (points):"),
                                          const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
    XtVaCreateManagedWidget("psfontsizelabel", xmLabelWidgetClass, ps, XmNlabelString, pslabel, nullptr);
    XmStringFree(pslabel);
    S.pssize = XtVaCreateManagedWidget("psfontsize", xmTextFieldWidgetClass, ps, XmNcolumns, 5, nullptr);
    XtManageChild(ps);
    const ActionAreaItem items[] = {{"OK", answer_cb, reinterpret_cast<XtPointer>(1L)},
                                    {"Cancel", answer_cb, reinterpret_cast<XtPointer>(2L)},
                                    {"Help", help_cb, nullptr}};
    create_action_area(pane, items, 3);
    // Managed after its children exist, so that the layout is worked out with all of them present.
    XtManageChild(pane);
    turn_off_sash_traversal(pane);
    fill(0, Tree.root);
    return true;
}

// Allocated with strdup because the strings of a FontEntry are released with std::free.
char* copy(const std::string& s) { return strdup(s.c_str()); }

}  // namespace

// Runs its own event loop until the user answers. Returns 1 when entry was changed and 2 when it
// was left alone: Cancel, a closed dialog, no font loaded or no fonts on the server.
int font_selection_dialog(FontEntry* entry, const char* title_word) {
    if (!build_selector()) return 2;
    char title[80];
    std::snprintf(title, sizeof title, "%s Font Selection", title_word);
    XmString t = XmStringCreateLocalized(title);
    XtVaSetValues(S.dialog, XmNdialogTitle, t, nullptr);
    XmStringFree(t);
    XtManageChild(S.dialog);
    select_name(entry->name != nullptr ? entry->name : "");
    // Has to follow select_name, which selects the PostScript font derived from the X font; the
    // entry's stored choice then replaces it. A stored size of 0 leaves the derived size standing.
    select_ps(entry->ps_name);
    if (entry->ps_size != 0) {
        char size[16];
        std::snprintf(size, sizeof size, "%d", entry->ps_size);
        XmTextFieldSetString(S.pssize, size);
    }
    // Clears the answer of the previous use, which would end the loop at once.
    S.answer = 0;
    while (S.answer == 0 && XtIsManaged(S.dialog)) DoOneEvent();
    XtUnmanageChild(S.dialog);
    WaitForExposures();
    // OK while no font is shown (the name typed loads none) keeps the font
    // as it was: an empty name would stand for the substitute font here and
    // for another font once the worksheet is saved and opened again.
    if (S.answer != 1 || S.full.empty()) return 2;
    std::free(entry->name);
    entry->name = copy(S.full);
    std::free(entry->ps_name);
    entry->ps_name = nullptr;
    // Stays null when nothing is selected, which XtFree accepts.
    int* positions = nullptr;
    int count = 0;
    if (XmListGetSelectedPos(S.pslist, &positions, &count) && count == 1 && positions[0] >= 1 &&
        static_cast<std::size_t>(positions[0]) <= S.psfonts.size())
        entry->ps_name = copy(S.psfonts[static_cast<std::size_t>(positions[0] - 1)]);
    XtFree(reinterpret_cast<char*>(positions));
    char* size = XmTextFieldGetString(S.pssize);
    // A size has meaning only with a PostScript font; without one it is stored as 0, whatever the
    // field shows.
    entry->ps_size = entry->ps_name != nullptr ? std::atoi(size != nullptr ? size : "") : 0;
    XtFree(size);
    return 1;
}

namespace {

// Resizes the regions that use the font and restacks all of them, since each one's y is the sum of
// the heights above it: heights 20, 35 and 15 give y 0, 20 and 55 and a SessionLength of 70. The
// resize must come before the height is added.
void relayout_font(int id) {
    SessionLength = 0;
    for (SessionRegion* r = FirstRegion; r; r = r->next) {
        if (region_font_idx(r) == id) region_op<OP_RESIZE>(r->type)(r);
        r->y = SessionLength;
        SessionLength += static_cast<int>(r->height);
    }
    if (CursorRegion) cursor_to_region_origin(CursorRegion);
    full_refresh();
}

}  // namespace

// A font_id of -1 stands for the font of the cursor's region, and a region without a font, whose
// index is negative, is left alone. Any other id names the font to change directly.
void change_region_font(int font_id, const char* title_word) {
    int id = font_id;
    if (font_id == -1) {
        if (CursorRegion == nullptr) return;
        id = region_font_idx(CursorRegion);
        if (id < 0) return;
    }
    // A region still on one of the three default fonts gets an entry of its own, so that the
    // change does not reach the other regions on that default. In the remaining cases the entry is
    // edited in place, and each region that shares it changes.
    const bool fresh = font_id == -1 && (id == DefaultInputFID || id == DefaultCommentFID || id == DefaultOutputFID);
    FontEntry* entry = fresh ? new FontEntry : font_entry(id);
    if (font_selection_dialog(entry, title_word) != 1) {
        // Only the entry made here is deleted; one from font_entry stays in use.
        if (fresh) delete entry;
        return;
    }
    if (fresh) {
        id = loadFont(entry);
        // The dialog does not hold the worksheet: emptied meanwhile (New
        // after the busy state was ended), it has no region for the font.
        if (CursorRegion) set_region_font_idx(CursorRegion, id);
    } else {
        // The id stays the same, so the regions need no new index, only the layout below.
        reinitFont(entry);
    }
    relayout_font(id);
}

void reset_region_font() {
    SessionRegion* r = CursorRegion;
    if (r == nullptr || region_font_idx(r) < 0) return;
    // A region that is neither input nor comment takes the output default.
    const int id = r->type == INPUT_REGION ? DefaultInputFID : r->type == COMMENT_REGION ? DefaultCommentFID
                                                                                           : DefaultOutputFID;
    set_region_font_idx(r, id);
    // Saved before the resize overwrites it, because apply_height_change needs the old height.
    // Only one region changes here, so the full restacking of relayout_font is not used.
    const unsigned int before = r->height;
    region_op<OP_RESIZE>(r->type)(r);
    apply_height_change(r, before);
    cursor_to_region_origin(r);
    refresh_region(r);
    update_scrollbar(ScrollOffset, scroll_limit());
}
