// Help windows, the help browser and the keyword search.
#include "helpwin.h"

#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PanedW.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <X11/Shell.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs.h"
#include "filedialog.h"
#include "helpindex.h"
#include "textio.h"
#include "window.h"
#include "wsservices.h"

namespace {

// Sends "?topic" as typed input, quietly; nothing while the kernel computes.
void ask_kernel(const std::string& topic) {
    if (BusyStatus) return;
    const std::string text = "?" + topic;
    input_text_to_Orvek(text.data(), text.size(), 1);
}

// The tag selects a font from the font list of the widget that shows the string. The caller frees
// the result with XmStringFree.
XmString bold(const char* text) {
    return XmStringCreate(const_cast<char*>(text), const_cast<char*>("charset-bold"));
}
XmString normal(const char* text) {
    return XmStringCreate(const_cast<char*>(text), const_cast<char*>("charset-normal"));
}

// With XmDESTROY the window manager's close command destroys the shell. That runs the destroy
// callback its opener added, which frees the window's data, so both ways of closing end alike.
Widget popup_shell(const char* name, const char* title) {
    return XtVaCreatePopupShell(name, topLevelShellWidgetClass, Toplevel, XmNtitle, title, XmNiconName,
                                title, XmNdeleteResponse, XmDESTROY, nullptr);
}

void destroy_shell(Widget, XtPointer shell, XtPointer) {
    // The button that calls this sits inside the shell. Xt puts off the real destruction until the
    // callback has returned, so the button is still valid here.
    XtPopdown(static_cast<Widget>(shell));
    XtDestroyWidget(static_cast<Widget>(shell));
}

// ------------------------------------------------------------ help window

struct HelpWindow {
    // Made by open_help_window and deleted by the shell's destroy callback. selected is the menu
    // item whose label follows the text selection.
    Widget shell, text, selected;
};

void free_help_window(Widget, XtPointer data, XtPointer) { delete static_cast<HelpWindow*>(data); }

std::string selection_of(Widget text) {
    char* s = XmTextGetSelection(text);
    // XmTextGetSelection returns null when nothing is selected; that becomes an empty word, and
    // XtFree accepts the null.
    std::string word = help_selected_word(s != nullptr ? s : "");
    XtFree(s);
    return word;
}

// Runs as the Help menu is about to open, so the item names the word selected at that moment.
void help_cascading(Widget, XtPointer data, XtPointer) {
    auto* w = static_cast<HelpWindow*>(data);
    const std::string label = help_item_label(selection_of(w->text));
    XmString s = XmStringCreateLocalized(const_cast<char*>(label.c_str()));
    XtVaSetValues(w->selected, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// Reads the selection afresh rather than the label. Without a selection the word is empty and the
// kernel gets a bare "?".
void help_selected(Widget, XtPointer data, XtPointer) {
    if (BusyStatus) return;
    ask_kernel(selection_of(static_cast<HelpWindow*>(data)->text));
}

void help_copy(Widget, XtPointer data, XtPointer) {
    auto* w = static_cast<HelpWindow*>(data);
    // The clipboard protocol wants the time of the user event behind the copy, not the current
    // time.
    XmTextCopy(w->text, XtLastTimestampProcessed(XtDisplay(w->text)));
}

void help_browser_button(Widget, XtPointer, XtPointer) { open_help_browser(); }

Widget menu_button(Widget menu, const char* name, XtCallbackProc cb, XtPointer data) {
    Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, menu, nullptr);
    XtAddCallback(b, XmNactivateCallback, cb, data);
    return b;
}

// Hands back two widgets: the pulldown, through the pointer, takes the menu items, while the
// returned cascade button takes callbacks and the help position in the bar.
Widget cascade(Widget bar, const char* name, const char* label, Widget* pulldown) {
    Arg arg;
    XtSetArg(arg, XmNtearOffModel, XmTEAR_OFF_DISABLED);
    *pulldown = XmCreatePulldownMenu(bar, const_cast<char*>(name), &arg, 1);
    XmString s = XmStringCreateLocalized(const_cast<char*>(label));
    Widget c = XtVaCreateManagedWidget(name, xmCascadeButtonWidgetClass, bar, XmNsubMenuId, *pulldown,
                                       XmNlabelString, s, nullptr);
    // The button holds its own copy of the label, so this one must be freed.
    XmStringFree(s);
    return c;
}

// The 33 x 40 icon: a frame with a question mark.
const unsigned char* help_icon_bits() {
    // A row of 33 pixels needs 5 bytes, the last of them for one pixel. The array is drawn on the
    // first call and reused later.
    static unsigned char bits[40 * 5];
    static bool made = false;
    if (!made) {
        // X bitmap data keeps the leftmost pixel of a byte in its lowest bit. Point (21, 8) lands
        // in byte 8 * 5 + 2 = 42, bit 5.
        auto set = [](int x, int y) { bits[y * 5 + x / 8] |= static_cast<unsigned char>(1 << (x % 8)); };
        for (int x = 0; x < 33; ++x) set(x, 0), set(x, 39);
        for (int y = 0; y < 40; ++y) set(0, y), set(32, y);
        for (int x = 11; x <= 21; ++x) set(x, 8);
        for (int y = 8; y <= 18; ++y) set(21, y);
        for (int x = 16; x <= 21; ++x) set(x, 18);
        for (int y = 18; y <= 26; ++y) set(16, y);
        for (int y = 30; y <= 32; ++y) set(16, y), set(17, y);
        made = true;
    }
    return bits;
}

// ------------------------------------------------------------ browser

struct Browser {
    // The shell's destroy callback deletes the Browser. help is kept because browser_select
    // switches its sensitivity with the chosen entry.
    Widget shell = nullptr, synopsis = nullptr, help = nullptr;
    std::vector<Widget> lists;
    // shown[i][p] is the entry at position p + 1 of lists[i]. These pointers lead into HelpTree,
    // which must not be cleared while a browser is open.
    std::vector<std::vector<const HelpIndexNode*>> shown;  // the chain in each list
    // Null until the first selection.
    const HelpIndexNode* chosen = nullptr;
};

// Replaces the contents of list i with a sibling chain; a null chain just empties it. Bold type
// marks the entries that have children.
void fill_list(Browser* b, int i, const HelpIndexNode* chain) {
    Widget list = b->lists[static_cast<std::size_t>(i)];
    XmListDeleteAllItems(list);
    auto& shown = b->shown[static_cast<std::size_t>(i)];
    shown.clear();
    for (const HelpIndexNode* n = chain; n != nullptr; n = n->next) {
        XmString s = n->child != nullptr ? bold(n->label) : normal(n->label);
        // Position 0 appends at the end, which keeps the list in step with shown.
        XmListAddItemUnselected(list, s, 0);
        XmStringFree(s);
        shown.push_back(n);
    }
}

void browser_ask(Browser* b) {
    if (b->chosen != nullptr && b->chosen->topic[0] != '\0') ask_kernel(b->chosen->topic);
}

// Serves both single and double clicks in all the lists. The place of the calling widget in lists
// tells the level, which is also the index into shown.
void browser_select(Widget w, XtPointer data, XtPointer call) {
    auto* b = static_cast<Browser*>(data);
    auto* cbs = static_cast<XmListCallbackStruct*>(call);
    const auto it = std::find(b->lists.begin(), b->lists.end(), w);
    if (it == b->lists.end()) return;
    const std::size_t i = static_cast<std::size_t>(it - b->lists.begin());
    // Motif counts list positions from 1, shown from 0.
    const int pos = cbs->item_position - 1;
    if (pos < 0 || static_cast<std::size_t>(pos) >= b->shown[i].size()) return;
    b->chosen = b->shown[i][static_cast<std::size_t>(pos)];
    XmTextSetString(b->synopsis, const_cast<char*>(b->chosen->description));
    // The deeper lists still show what hung under the former choice. With three lists, a click in
    // the first empties the second and third, then the next line fills the second if the entry has
    // children.
    for (std::size_t k = i + 1; k < b->lists.size(); ++k) fill_list(b, static_cast<int>(k), nullptr);
    if (b->chosen->child != nullptr && i + 1 < b->lists.size()) fill_list(b, static_cast<int>(i + 1), b->chosen->child);
    // browser_ask sends nothing for an empty topic, so the button is greyed for such an entry.
    XtSetSensitive(b->help, b->chosen->topic[0] != '\0');
    // A double click arrives with this reason. It comes last so that chosen is already the entry
    // clicked.
    if (cbs->reason == XmCR_DEFAULT_ACTION) browser_ask(b);
}

void browser_help(Widget, XtPointer data, XtPointer) { browser_ask(static_cast<Browser*>(data)); }
void free_browser(Widget, XtPointer data, XtPointer) { delete static_cast<Browser*>(data); }

// ------------------------------------------------------------ keyword search

struct KeySearch {
    Widget shell = nullptr, field = nullptr, list = nullptr;
    // results[p - 1] belongs to list position p. It is empty while the list shows the line for no
    // matches, and its pointers lead into HelpTree.
    std::vector<const HelpIndexNode*> results;
};

// Runs from the Search button and from Return in the field.
void run_search(Widget, XtPointer data, XtPointer) {
    auto* k = static_cast<KeySearch*>(data);
    char* text = XmTextFieldGetString(k->field);
    const std::string search = text != nullptr ? text : "";
    XtFree(text);
    // An empty text would match all entries that help_search considers. Returning here leaves the
    // former results on show.
    if (search.empty()) return;
    k->results = help_search(HelpTree, search);
    XmListDeleteAllItems(k->list);
    if (k->results.empty()) {
        // This line stands for no entry; search_ask ignores a click on it because results is
        // empty.
        XmString s = bold(" [ No matches found ]");
        XmListAddItemUnselected(k->list, s, 0);
        XmStringFree(s);
    } else {
        int w = 0;
        for (const HelpIndexNode* n : k->results) w = std::max(w, static_cast<int>(std::strlen(n->topic)));
        // The topic column is as wide as the longest topic, up to 32. Topics of 5 and 40
        // characters give 32: the short one is padded, the long one cut. With " - " and the NUL
        // that is 36 bytes at most, within head.
        w = std::min(w, 32);
        for (const HelpIndexNode* n : k->results) {
            char head[64];
            std::snprintf(head, sizeof head, "%-*.*s - ", w, w, n->topic);
            XmString a = bold(head), d = normal(n->description);
            // The concatenation is a new string, so all three are freed below.
            XmString item = XmStringConcat(a, d);
            XmListAddItemUnselected(k->list, item, 0);
            XmStringFree(a);
            XmStringFree(d);
            XmStringFree(item);
        }
    }
    XmListDeselectAllItems(k->list);
    // Scrolls the first result to the top, since the list may have been scrolled down in the
    // former results.
    XmListSetPos(k->list, 1);
}

// position counts from 1, as Motif does. The range check also covers an empty result list.
void search_ask(KeySearch* k, int position) {
    if (k->results.empty() || position < 1 || static_cast<std::size_t>(position) > k->results.size()) return;
    ask_kernel(k->results[static_cast<std::size_t>(position - 1)]->topic);
}

void search_help(Widget, XtPointer data, XtPointer) {
    auto* k = static_cast<KeySearch*>(data);
    int* positions = nullptr;
    int count = 0;
    // The call returns False when nothing is selected and positions stays null. Otherwise the
    // array is ours to free, and browse selection allows one item at most, so the first is enough.
    if (XmListGetSelectedPos(k->list, &positions, &count) && count > 0) search_ask(k, positions[0]);
    XtFree(reinterpret_cast<char*>(positions));
}

void search_default(Widget, XtPointer data, XtPointer call) {
    search_ask(static_cast<KeySearch*>(data), static_cast<XmListCallbackStruct*>(call)->item_position);
}

void free_search(Widget, XtPointer data, XtPointer) { delete static_cast<KeySearch*>(data); }

// Loads the index on first use and keeps it for later windows. After a failed load, or one without
// a usable entry, root is still null and the next call tries again.
bool index_ready() {
    if (HelpTree.root == nullptr) build_help_tree(HelpIndexFileName);
    return HelpTree.root != nullptr;
}

}  // namespace

// ------------------------------------------------------------ public

std::string help_selected_word(const char* selection) {
    // strchr also finds the terminating NUL in this string, so the loops below test for the end of
    // the selection first.
    static const char kDelimiters[] = ",;+!@#$%^&*():'<>.? ";
    const char* s = selection;
    while (*s != '\0' && std::isspace(static_cast<unsigned char>(*s))) ++s;
    std::string word;
    if (*s == '\0') return word;
    // A leading letter takes the text up to the next delimiter, otherwise a run of delimiters is
    // taken as an operator: "sin(x)" gives "sin" and "<>b" gives "<>". A start that is neither,
    // such as a digit, gives an empty word.
    if (std::isalpha(static_cast<unsigned char>(*s))) {
        while (*s != '\0' && std::strchr(kDelimiters, *s) == nullptr) word += *s++;
    } else {
        while (*s != '\0' && std::strchr(kDelimiters, *s) != nullptr) word += *s++;
    }
    if (word.size() > 32) word.resize(32);
    return word;
}

// Takes the result of help_selected_word, whose limit of 32 characters also bounds the label.
std::string help_item_label(const std::string& word) {
    return word.empty() ? "General Help" : "Help on \"" + word + "\"";
}

std::string help_file_title(const std::string& head) {
    // Callers may pass a whole file; the colon and the end of the topic are looked for in its
    // first 1023 bytes.
    const std::string text = head.substr(0, 1023);
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        const std::size_t start = colon + 1;
        // When no end mark follows, the topic runs to the end of the examined text. ":solve\n"
        // gives "solve" and so "Orvek Help (solve)".
        const std::size_t end = text.find_first_of("-\t\n", start);
        const std::string topic = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An end mark right after the colon leaves no topic, and the plain title is used.
        if (!topic.empty()) {
            char title[80];
            // The cut at 39 characters keeps the title whole: 12 characters before the topic, 39
            // of topic and the closing bracket make 52, within the 80 bytes.
            std::snprintf(title, sizeof title, "%s Help (%.*s)", "Orvek", static_cast<int>(std::min<std::size_t>(topic.size(), 39)),
                          topic.c_str());
            return title;
        }
    }
    return "Orvek Help";
}

void build_help_tree(const char* path) {
    // A null or empty path and a file that cannot be opened all lead to the fallback below.
    std::FILE* f = path != nullptr && *path != '\0' ? std::fopen(path, "r") : nullptr;
    if (f == nullptr) {
        const std::string fallback = std::string(OrvekDir) + "/lib/orvek.hlp";
        f = std::fopen(fallback.c_str(), "r");
    }
    if (f == nullptr) {
        error_dialog("Unable to open the Help Browser Index.  Please\nensure that the X11 Orvek.helpIndexFile resource\n"
                     "or the ORVEK environment variable is set correctly.");
        // HelpTree is untouched here, because read_help_index, which empties it, runs after a file
        // has been opened.
        return;
    }
    // error_dialog serves as the report function, so a faulty line brings up a message while the
    // good ones are still loaded.
    read_help_index(f, HelpTree, error_dialog);
    std::fclose(f);
}

// Builds the window from the outside in and manages the form after its children, so the layout is
// worked out once. The text widget copies text, and the caller may release it on return.
void open_help_window(const char* text, const char* title) {
    auto* w = new HelpWindow;
    w->shell = popup_shell("orvekhelp", title);
    Pixmap icon = XCreateBitmapFromData(XtDisplay(Toplevel), RootWindowOfScreen(XtScreen(Toplevel)),
                                        reinterpret_cast<const char*>(help_icon_bits()), 33, 40);
    XtVaSetValues(w->shell, XmNiconPixmap, icon, nullptr);
    // From here on the shell owns w: whichever way the window closes, this callback deletes it.
    XtAddCallback(w->shell, XmNdestroyCallback, free_help_window, w);
    Widget form = XtVaCreateWidget("helpform", xmFormWidgetClass, w->shell, nullptr);
    Widget bar = XmCreateMenuBar(form, const_cast<char*>("helpcontrol"), nullptr, 0);
    XtVaSetValues(bar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, nullptr);
    Widget menu;
    cascade(bar, "filemenu", "File", &menu);
    menu_button(menu, "closebutton", destroy_shell, w->shell);
    cascade(bar, "editmenu", "Edit", &menu);
    menu_button(menu, "copybutton", help_copy, w);
    Widget help = cascade(bar, "helpmenu", "Help", &menu);
    menu_button(menu, "browserbutton", help_browser_button, nullptr);
    XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, menu, nullptr);
    w->selected = menu_button(menu, "selectedbutton", help_selected, w);
    // Hung on the cascade button, not on the item, because the label must be right before the menu
    // is drawn.
    XtAddCallback(help, XmNcascadingCallback, help_cascading, w);
    // Motif sets this button apart at the end of the menu bar.
    XtVaSetValues(bar, XmNmenuHelpWidget, help, nullptr);
    XtManageChild(bar);
    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNeditable, False); n++;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
    XtSetArg(args[n], XmNscrollHorizontal, False); n++;
    XtSetArg(args[n], XmNwordWrap, True); n++;
    XtSetArg(args[n], XmNcolumns, 80); n++;
    XtSetArg(args[n], XmNrows, 24); n++;
    w->text = XmCreateScrolledText(form, const_cast<char*>("helptext"), args, n);
    XmTextSetString(w->text, const_cast<char*>(text));
    // XmCreateScrolledText returns the text widget, but the form's child is the scrolled window
    // around it, so the attachments go to the parent.
    XtVaSetValues(XtParent(w->text), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, bar, XmNleftAttachment,
                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(w->text);
    XtManageChild(form);
    XtPopup(w->shell, XtGrabNone);
    // XDefineCursor needs a window, and the shell has one once XtPopup has realized it.
    if (NormalCursor != 0) XDefineCursor(XtDisplay(w->shell), XtWindow(w->shell), NormalCursor);
}

int printfile(const char* path) {
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return 0;
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // The file is read to the end before a window opens, so a read error shows nothing instead of
    // a partial text.
    if (failed) return 0;
    const std::string title = help_file_title(text);
    // c_str() ends the shown text at the first NUL byte, if the file holds one.
    open_help_window(text.c_str(), title.c_str());
    return 1;
}

void contextual_help_CB(Widget, XtPointer client, XtPointer) {
    // The client data is the number itself cast to a pointer, not the address of one.
    const long number = reinterpret_cast<long>(client);
    if (number < 0 || number >= kContextualHelpCount) return;
    const char* text = ContextualHelp[number];
    if (text == nullptr || *text == '\0') return;
    open_help_window(text, "Orvek Help");
}

void point_and_click_help() {
    Cursor hand = XCreateFontCursor(XtDisplay(Toplevel), XC_hand2);
    // Waits for the user to click, showing the hand meanwhile, and returns the widget under the
    // pointer, or null when the click was not on one; the loop then does nothing.
    Widget w = XmTrackingLocate(Toplevel, hand, False);
    // The widget clicked often has no help of its own, so the search climbs to the nearest
    // ancestor with a help callback and stops there.
    for (; w != nullptr; w = XtParent(w)) {
        if (XtHasCallbacks(w, XmNhelpCallback) == XtCallbackHasSome) {
            XmAnyCallbackStruct cbs{};
            cbs.reason = XmCR_HELP;
            XtCallCallbacks(w, XmNhelpCallback, &cbs);
            break;
        }
    }
    XFreeCursor(XtDisplay(Toplevel), hand);
}

// Builds one list column for each index level, fixed when the window opens. Only the first is
// filled now; browser_select fills the others as entries are chosen.
void open_help_browser() {
    if (!index_ready()) return;
    auto* b = new Browser;
    const int levels = std::max(HelpTree.levels, 1);
    b->shell = popup_shell("orvekbrowser", "Orvek Help Browser");
    XtAddCallback(b->shell, XmNdestroyCallback, free_browser, b);
    Widget pane = XtVaCreateWidget("browser_pane", xmPanedWindowWidgetClass, b->shell, nullptr);
    // A level gets 20 units of the form's width. For three levels the base is 59 and the columns
    // span 0 to 20, 20 to 40 and 40 to 59.
    Widget form = XtVaCreateWidget("browser_control", xmFormWidgetClass, pane, XmNfractionBase, 20 * levels - 1,
                                   nullptr);
    Widget synlabel = XtVaCreateManagedWidget("Synopsis:", xmLabelWidgetClass, form, XmNtopAttachment,
                                              XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
    b->synopsis = XtVaCreateManagedWidget("synopsis", xmTextWidgetClass, form, XmNeditable, False,
                                          XmNtraversalOn, False, XmNcursorPositionVisible, False, XmNtopAttachment,
                                          XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                                          synlabel, XmNrightAttachment, XmATTACH_FORM, nullptr);
    // Sized before the loop because fill_list and browser_select index both vectors by level.
    b->lists.resize(static_cast<std::size_t>(levels));
    b->shown.resize(static_cast<std::size_t>(levels));
    for (int i = 0; i < levels; ++i) {
        Widget label = XtVaCreateManagedWidget(i == 0 ? "Topic:" : "Subtopic:", xmLabelWidgetClass, form,
                                               XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, b->synopsis,
                                               XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 20 * i,
                                               nullptr);
        char name[16];
        std::snprintf(name, sizeof name, "list_%d", i + 1);
        Arg args[2];
        XtSetArg(args[0], XmNvisibleItemCount, 10);
        XtSetArg(args[1], XmNselectionPolicy, XmBROWSE_SELECT);
        Widget list = XmCreateScrolledList(form, name, args, 2);
        // As with the help text, the scrolled window around the list is the form's child and takes
        // the attachments.
        XtVaSetValues(XtParent(list), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, label, XmNleftAttachment,
                      XmATTACH_POSITION, XmNleftPosition, 20 * i, XmNrightAttachment, XmATTACH_POSITION,
                      XmNrightPosition, std::min(20 * i + 20, 20 * levels - 1), XmNbottomAttachment, XmATTACH_FORM,
                      nullptr);
        XtAddCallback(list, XmNbrowseSelectionCallback, browser_select, b);
        // A double click goes to the same handler, which tells it apart by the callback reason.
        XtAddCallback(list, XmNdefaultActionCallback, browser_select, b);
        XtManageChild(list);
        b->lists[static_cast<std::size_t>(i)] = list;
    }
    XtManageChild(form);
    const ActionAreaItem items[] = {{"Help", browser_help, b}, {"Close", destroy_shell, b->shell}};
    b->help = create_action_area(pane, items, 2);
    // Nothing is chosen yet, so there is no topic to ask about.
    XtSetSensitive(b->help, False);
    XtManageChild(pane);
    turn_off_sash_traversal(pane);
    fill_list(b, 0, HelpTree.root);
    XtPopup(b->shell, XtGrabNone);
}

// Lays the form out from both ends: the result label on top, the search label and field at the
// bottom, and the list stretched between them.
void open_help_keysearch() {
    if (!index_ready()) return;
    auto* k = new KeySearch;
    k->shell = popup_shell("orvekhelpsearch", "Orvek Keyword Search");
    XtAddCallback(k->shell, XmNdestroyCallback, free_search, k);
    Widget pane = XtVaCreateWidget("keysearch_pane", xmPanedWindowWidgetClass, k->shell, nullptr);
    Widget form = XtVaCreateWidget("searchcontrol", xmFormWidgetClass, pane, nullptr);
    Widget result = XtVaCreateManagedWidget("resultlabel", xmLabelWidgetClass, form, XmNtopAttachment,
                                            XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
    Widget slabel = XtVaCreateManagedWidget("searchlabel", xmLabelWidgetClass, form, XmNbottomAttachment,
                                            XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
    k->field = XtVaCreateManagedWidget("searchfield", xmTextFieldWidgetClass, form, XmNbottomAttachment,
                                       XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, slabel,
                                       XmNrightAttachment, XmATTACH_FORM, nullptr);
    Arg args[2];
    XtSetArg(args[0], XmNvisibleItemCount, 10);
    XtSetArg(args[1], XmNselectionPolicy, XmBROWSE_SELECT);
    k->list = XmCreateScrolledList(form, const_cast<char*>("searchlist"), args, 2);
    // Refers to k->field, which must therefore exist before the list is attached.
    XtVaSetValues(XtParent(k->list), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, result, XmNleftAttachment,
                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
                  XmNbottomWidget, k->field, nullptr);
    // The list has no selection callback: a single click just marks an entry for the Help button,
    // a double click asks at once.
    XtAddCallback(k->list, XmNdefaultActionCallback, search_default, k);
    XtAddCallback(k->field, XmNactivateCallback, run_search, k);
    XtManageChild(k->list);
    // Gives the field the keyboard at the start, so the user can type without clicking first.
    XtVaSetValues(form, XmNinitialFocus, k->field, nullptr);
    XtManageChild(form);
    const ActionAreaItem items[] = {{"Help", search_help, k}, {"Search", run_search, k}, {"Close", destroy_shell, k->shell}};
    create_action_area(pane, items, 3);
    XtManageChild(pane);
    turn_off_sash_traversal(pane);
    XtPopup(k->shell, XtGrabNone);
}

// The kernel's call goes through this pointer, so a help text it prints by file opens in a window
// once this has run.
void install_help_services() { wsservices.printfile = printfile; }
