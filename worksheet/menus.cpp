// The menu bar and its callback, the region-type option menu of the button
// bar, and the menu state that the window and the selection keep up to date.
#include "menus.h"

#include <Xm/CascadeBG.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "dialogs.h"
#include "errors.h"
#include "filedialog.h"
#include "fonts.h"
#include "fontselect.h"
#include "helpwin.h"
#include "kernel.h"
#include "lcb.h"
#include "pssession.h"
#include "region.h"
#include "selection.h"
#include "session.h"
#include "picture.h"
#include "textregions.h"
#include "settings.h"
#include "texsetup.h"
#include "window.h"

// The slots are indexed by MenuItem and stay null until build_nyra_menus fills them. Several
// functions below test a slot before using it, so they can be called earlier.
Widget MenuWidgets[kMenuItems];
Widget RegionID, OptInput, OptOutput, OptComment, OptSeparator, OptPicture;

namespace {

// A value serves both as the index into MenuWidgets and as the client data handed to
// menu_callback, so it must stay below kMenuItems. Order matters too: the toggles, print modes and
// font sizes are tested as ranges and turned into settings by subtraction. Position in a menu
// comes from build_nyra_menus, not from these numbers.
enum MenuItem {
    ITEM_NEW = 0,
    ITEM_OPEN = 1,
    ITEM_SAVE = 2,
    ITEM_SAVE_AS = 3,
    ITEM_EXPORT = 4,
    ITEM_IMPORT = 5,
    ITEM_EXPORT_LATEX = 6,
    ITEM_INCLUDE = 7,
    ITEM_PRINT = 8,
    ITEM_EXIT = 9,
    ITEM_CUT = 10,
    ITEM_COPY = 11,
    ITEM_PASTE = 12,
    ITEM_DELETE_CURSOR_REGION = 13,
    ITEM_DELETE_TO_END = 14,
    ITEM_DELETE_SELECTION = 15,
    ITEM_DELETE_OUTPUT = 16,
    ITEM_DELETE_INPUT = 17,
    ITEM_DELETE_TEXT = 18,
    ITEM_DELETE_SEPARATORS = 19,
    ITEM_DELETE_GRAPHICS = 20,
    ITEM_INSERT_PROMPT = 21,
    ITEM_INSERT_TEXT = 22,
    ITEM_INSERT_SEPARATOR = 23,
    ITEM_SPLIT = 24,
    ITEM_JOIN = 25,
    ITEM_EXECUTE = 26,
    ITEM_REFORMAT_REGION = 27,
    ITEM_REFORMAT_ALL = 28,
    ITEM_REGION_BOUNDARIES = 29,
    ITEM_REPLACE_MODE = 30,
    ITEM_STATUS_BAR = 31,
    ITEM_SEPARATORS = 32,
    ITEM_LINE_PRINT = 33,
    ITEM_PRETTY_PRINT = 34,
    ITEM_HIRES_PRINT = 35,
    // This slot holds the cascade button of the Output Fontsize submenu rather than a selectable
    // item. It is kept so that the whole submenu can be greyed out.
    ITEM_FONTSIZE_MENU = 36,
    ITEM_SIZE_LARGE = 37,
    // Value 38 belongs to the Medium size, which the code writes as ITEM_SIZE_LARGE + 1. The three
    // sizes must stay consecutive.
    ITEM_SIZE_SMALL = 39,
    ITEM_INPUT_FONT = 40,
    ITEM_TEXT_FONT = 41,
    ITEM_OUTPUT_FONT = 42,
    ITEM_REGION_FONT = 43,
    ITEM_RESET_REGION_FONT = 44,
    ITEM_HELP_BROWSER = 45,
    ITEM_KEYWORD_SEARCH = 46,
    ITEM_ON_VERSION = 47,
    ITEM_ON_CONTEXT = 48,
    ITEM_ON_KEYS = 49,
};

constexpr const char* kExitQuery =
    "This action will terminate your Orvek\nsession, discarding any unsaved work.\n"
    "Do you wish to continue?";

// The two groups are 33 to 35 (print mode) and 37 to 39 (font size). The cascade slot 36 lies
// between them and must stay outside both ranges.
bool is_radio_item(int item) {
    return (item >= ITEM_LINE_PRINT && item <= ITEM_HIRES_PRINT) ||
           (item >= ITEM_SIZE_LARGE && item <= ITEM_SIZE_SMALL);
}
bool is_toggle_item(int item) {
    return (item >= ITEM_REGION_BOUNDARIES && item <= ITEM_SEPARATORS) || is_radio_item(item);
}

// The caller owns the returned string and releases it with XmStringFree.
XmString label_string(const char* label) {
    return XmStringCreateLocalized(const_cast<char*>(label));
}

// The widget name of a menu item: its label lower-cased, blanks as underscores.
std::string item_name(const char* label) {
    // For example, "Save As ..." becomes "save_as_...": the dots are kept. X resource settings
    // address the item by this name, so changing a label also changes the name they must use.
    std::string name(label);
    for (char& c : name) {
        // The cast to unsigned char in the other branch is needed because std::tolower is
        // undefined for negative values other than EOF, which a plain char can hold.
        if (c == ' ')
            c = '_';
        else
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// A pulldown menu and its cascade button (returned in *button when asked);
// both show contextual help `help` when asked for help (-1: none).
Widget add_cascade_menu(Widget parent, const char* label, char mnemonic, int help,
                        Widget* button = nullptr) {
    // The pane is created unmanaged and stays so here; Motif posts it when the cascade button that
    // names it in XmNsubMenuId is used. Pane and button share the same parent, which may itself be
    // a pulldown, and that is how submenus are nested.
    Widget pulldown = XmCreatePulldownMenu(parent, const_cast<char*>(label), nullptr, 0);
    XmString text = label_string(label);
    Widget cascade = XtVaCreateManagedWidget(label, xmCascadeButtonGadgetClass, parent,
                                             XmNlabelString, text, XmNmnemonic,
                                             static_cast<KeySym>(mnemonic), XmNsubMenuId,
                                             pulldown, nullptr);
    // The widget has made its own copy of the label, so the string can be released at once.
    XmStringFree(text);
    if (help != -1) {
        XtAddCallback(pulldown, XmNhelpCallback, contextual_help_CB,
                      reinterpret_cast<XtPointer>(static_cast<long>(help)));
        // The help number travels inside the pointer-sized client data. Going through long first
        // matches the integer to the pointer's width.
        XtAddCallback(cascade, XmNhelpCallback, contextual_help_CB,
                      reinterpret_cast<XtPointer>(static_cast<long>(help)));
    }
    if (button) *button = cascade;
    return pulldown;
}

// Creates the widget, registers menu_callback with the item number as client data, and records the
// widget in its slot. The item is not range-checked, so it must be from 0 to kMenuItems - 1.
// Toggles report through the value-changed callback, which also fires when a radio partner is
// switched off; push buttons report through activate.
void add_menu_item(Widget menu, const char* label, char mnemonic, int item, bool toggle) {
    XmString text = label_string(label);
    const std::string name = item_name(label);
    Widget w = XtVaCreateManagedWidget(
        name.c_str(), toggle ? xmToggleButtonGadgetClass : xmPushButtonGadgetClass, menu,
        XmNlabelString, text, XmNmnemonic, static_cast<KeySym>(mnemonic), nullptr);
    XmStringFree(text);
    XtAddCallback(w, toggle ? XmNvalueChangedCallback : XmNactivateCallback, menu_callback,
                  reinterpret_cast<XtPointer>(static_cast<long>(item)));
    XtSetSensitive(w, True);
    MenuWidgets[item] = w;
}

void add_menu_separator(Widget menu) {
    XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, menu, nullptr);
}

// Carries out one chosen item. menu_callback has already filtered out radio switch-off events and
// items refused during a computation, so neither is tested again here.
void run_menu_item(int item) {
    switch (item) {
        case ITEM_NEW: new_session(); break;
        case ITEM_OPEN: init_load(); break;
        case ITEM_SAVE: init_save(); break;
        case ITEM_SAVE_AS: init_save_as(); break;
        case ITEM_EXPORT: init_export(); break;
        case ITEM_IMPORT: init_import(); break;
        case ITEM_EXPORT_LATEX: LaTeXSession(); break;
        case ITEM_INCLUDE: init_read(); break;
        case ITEM_PRINT: PSSession(); break;
        case ITEM_EXECUTE: evaluate_session(); break;
        case ITEM_EXIT:
            // With QueryOnExitFlag off, the question is skipped. A refusal returns to
            // menu_callback, which then clears the busy status as after any other item.
            if (QueryOnExitFlag && !query_user_dialog(kExitQuery, "Exit", "Cancel", 0, -1)) return;
            Exit(0);
        case ITEM_CUT: clip_from_session(1); break;
        case ITEM_COPY: clip_from_session(0); break;
        case ITEM_PASTE: paste_to_session(); break;
        case ITEM_INSERT_PROMPT: input_create(1, prompt, 0); break;
        case ITEM_INSERT_TEXT: comment_create(1); break;
        case ITEM_INSERT_SEPARATOR: separator_create(2, nullptr); break;
        case ITEM_REFORMAT_REGION: reformat_output(nullptr, pprint, 1); break;
        case ITEM_REFORMAT_ALL: reformat_session(); break;
        case ITEM_DELETE_CURSOR_REGION: destroy_region(nullptr, 1, 1); break;
        case ITEM_DELETE_TO_END: delete_to_end_of_session(); break;
        case ITEM_DELETE_SELECTION: delete_current_selection(); break;
        case ITEM_DELETE_OUTPUT: delete_regions_by_type(OUTPUT_REGION); break;
        case ITEM_DELETE_INPUT: delete_regions_by_type(INPUT_REGION); break;
        case ITEM_DELETE_TEXT: delete_regions_by_type(COMMENT_REGION); break;
        case ITEM_DELETE_SEPARATORS: delete_regions_by_type(SEPARATOR_REGION); break;
        case ITEM_DELETE_GRAPHICS: delete_regions_by_type(PICTURE_REGION); break;
        case ITEM_SPLIT: split_region_at_cursor(); break;
        case ITEM_JOIN: join_regions(); break;
        case ITEM_REGION_BOUNDARIES:
            // The global is flipped, not copied from the widget, and the other option toggles
            // below do the same. Flag and check mark therefore have to agree beforehand;
            // init_widget_settings and sync_toggle_items bring them into line.
            ShowRegionBoundaries = !ShowRegionBoundaries;
            refresh_screen();
            break;
        case ITEM_REPLACE_MODE: ReplaceMode = !ReplaceMode; break;
        case ITEM_STATUS_BAR:
            StatusBarVisible = !StatusBarVisible;
            show_status_bar(StatusBarVisible);
            break;
        case ITEM_SEPARATORS: InputSeparators = !InputSeparators; break;
        case ITEM_LINE_PRINT:
        case ITEM_PRETTY_PRINT:
        case ITEM_HIRES_PRINT:
            // The distance from the first mode is the stored value: Line Print gives 33 - 33 = 0,
            // Pretty Print 1 and Hi-res Print 35 - 33 = 2. The font-size submenu is usable just in
            // the last mode.
            pprint = item - ITEM_LINE_PRINT;
            if (MenuWidgets[ITEM_FONTSIZE_MENU])
                XtSetSensitive(MenuWidgets[ITEM_FONTSIZE_MENU], item == ITEM_HIRES_PRINT);
            break;
        // The level is the distance from Large: Large 0, Medium 1, Small 39 - 37 = 2. It is then
        // held within the device's limits, so with minLevel 1 a request for level 0 would store 1.
        // Without a DeviceLCB no level is stored.
        case ITEM_SIZE_LARGE:
        case ITEM_SIZE_LARGE + 1:
        case ITEM_SIZE_SMALL:
            // The next typeset output uses this size; Reformat applies it to
            // what is shown.
            if (DeviceLCB)
                DeviceLCB->curLevel = std::clamp(item - ITEM_SIZE_LARGE, DeviceLCB->minLevel,
                                                 DeviceLCB->maxLevel);
            break;
        case ITEM_INPUT_FONT: change_region_font(DefaultInputFID, "Input"); break;
        case ITEM_TEXT_FONT: change_region_font(DefaultCommentFID, "Text"); break;
        case ITEM_OUTPUT_FONT: change_region_font(DefaultOutputFID, "Line Output"); break;
        // The -1 stands in place of one of the default font ids used by the three items above.
        case ITEM_REGION_FONT: change_region_font(-1, "Current Region"); break;
        case ITEM_RESET_REGION_FONT: reset_region_font(); break;
        case ITEM_HELP_BROWSER: open_help_browser(); break;
        case ITEM_KEYWORD_SEARCH: open_help_keysearch(); break;
        case ITEM_ON_VERSION: about_dialog(); break;
        case ITEM_ON_CONTEXT: point_and_click_help(); break;
        // The help callback is called directly, so the topic is packed into a pointer just as
        // add_cascade_menu does when registering it.
        case ITEM_ON_KEYS: contextual_help_CB(nullptr, reinterpret_cast<XtPointer>(long{keyboardHelp}), nullptr); break;
        // ITEM_FONTSIZE_MENU ends up here, as it has no action of its own.
        default: break;
    }
}

// The region type comes back out of the client data that add_region_button stored. Pending
// exposures are handled first, so the area under the closed menu is redrawn before the conversion
// starts.
void tx_callback(Widget, XtPointer type, XtPointer) {
    XmUpdateDisplay(Toplevel);
    guarded([type] { transform_region(nullptr, static_cast<int>(reinterpret_cast<long>(type))); });
}

Widget add_region_button(Widget menu, const char* name, int type) {
    Widget w = XtVaCreateManagedWidget(name, xmPushButtonGadgetClass, menu, nullptr);
    // A negative type makes a label-like button: it gets no callback and is greyed out. Such a
    // button can still be displayed as the current type, but not chosen as a target for
    // conversion.
    if (type >= 0)
        XtAddCallback(w, XmNactivateCallback, tx_callback,
                      reinterpret_cast<XtPointer>(static_cast<long>(type)));
    else
        XtSetSensitive(w, False);
    return w;
}

// Whether menu item `item` may run while the kernel computes.
bool menu_item_allowed_while_busy(int item) {
    // The ranges cover Replace Mode, the status bar, automatic separators and the print modes (30
    // to 35), the font sizes (37 to 39) and the Help items (45 to 49). Region boundaries (29) are
    // left out. The bounds are plain numbers, so renumbering MenuItem means adjusting them by
    // hand.
    return item == ITEM_EXIT || (item >= 30 && item <= 35) || (item >= 37 && item <= 39) ||
           (item >= 45 && item <= 49);
}

}  // namespace

// Creates the panes and items in display order. It must run before init_widget_settings, which
// uses some of the slots without a null test.
void build_nyra_menus(Widget menubar) {
    Widget file = add_cascade_menu(menubar, "File", 'F', fileMenuHelp);
    add_menu_item(file, "New", 'N', ITEM_NEW, false);
    add_menu_separator(file);
    add_menu_item(file, "Open ...", 'O', ITEM_OPEN, false);
    add_menu_item(file, "Save", 'S', ITEM_SAVE, false);
    add_menu_item(file, "Save As ...", 'A', ITEM_SAVE_AS, false);
    add_menu_separator(file);
    add_menu_item(file, "Import Text ...", 'I', ITEM_IMPORT, false);
    add_menu_item(file, "Export as Text ...", 'x', ITEM_EXPORT, false);
    add_menu_item(file, "Export as LaTeX ...", 'L', ITEM_EXPORT_LATEX, false);
    add_menu_separator(file);
    add_menu_item(file, "Include ...", 'c', ITEM_INCLUDE, false);
    add_menu_separator(file);
    add_menu_item(file, "Print ...", 'P', ITEM_PRINT, false);
    add_menu_separator(file);
    add_menu_item(file, "Exit", 'E', ITEM_EXIT, false);

    Widget edit = add_cascade_menu(menubar, "Edit", 'E', editMenuHelp);
    add_menu_item(edit, "Cut", 't', ITEM_CUT, false);
    add_menu_item(edit, "Copy", 'C', ITEM_COPY, false);
    add_menu_item(edit, "Paste", 'P', ITEM_PASTE, false);
    add_menu_separator(edit);
    add_menu_item(edit, "Delete Selection", 'S', ITEM_DELETE_SELECTION, false);
    add_menu_item(edit, "Delete Cursor Region", 'R', ITEM_DELETE_CURSOR_REGION, false);
    // The parent is the Edit pane, not the menu bar, which makes this a submenu at this position
    // in Edit.
    Widget by_type = add_cascade_menu(edit, "Delete by Type", 'T', editMenuHelp);
    add_menu_item(by_type, "Delete All Separators", 'S', ITEM_DELETE_SEPARATORS, false);
    add_menu_separator(by_type);
    add_menu_item(by_type, "Delete All Text", 'T', ITEM_DELETE_TEXT, false);
    add_menu_item(by_type, "Delete All Input", 'I', ITEM_DELETE_INPUT, false);
    add_menu_item(by_type, "Delete All Graphics", 'G', ITEM_DELETE_GRAPHICS, false);
    add_menu_item(by_type, "Delete All Orvek Output", 'O', ITEM_DELETE_OUTPUT, false);
    add_menu_item(edit, "Delete to End of Worksheet", 'E', ITEM_DELETE_TO_END, false);
    add_menu_separator(edit);
    add_menu_item(edit, "Insert Prompt", 'P', ITEM_INSERT_PROMPT, false);
    add_menu_item(edit, "Insert Text", 'T', ITEM_INSERT_TEXT, false);
    add_menu_item(edit, "Insert Separator Line", 'L', ITEM_INSERT_SEPARATOR, false);
    add_menu_separator(edit);
    add_menu_item(edit, "Split Region at Cursor", 'S', ITEM_SPLIT, false);
    add_menu_item(edit, "Join Regions at Cursor", 'J', ITEM_JOIN, false);

    Widget view = add_cascade_menu(menubar, "View", 'V', viewMenuHelp);
    add_menu_item(view, "Reformat Cursor Region", 'R', ITEM_REFORMAT_REGION, false);
    add_menu_item(view, "Reformat Worksheet", 'e', ITEM_REFORMAT_ALL, false);
    add_menu_separator(view);
    add_menu_item(view, "Display Region Boundaries", 'S', ITEM_REGION_BOUNDARIES, true);
    add_menu_separator(view);
    add_menu_item(view, "Execute Worksheet", 'x', ITEM_EXECUTE, false);

    Widget options = add_cascade_menu(menubar, "Options", 'O', optionMenuHelp);
    Widget mode = add_cascade_menu(options, "Output Mode", 'O', optionMenuHelp);
    // One mode stays selected at any time. menu_callback relies on this: it ignores the switch-off
    // event and sets pprint from the switch-on event alone.
    XtVaSetValues(mode, XmNradioBehavior, True, XmNradioAlwaysOne, True, nullptr);
    add_menu_item(mode, "Line Print", 'L', ITEM_LINE_PRINT, true);
    add_menu_item(mode, "Pretty Print", 'P', ITEM_PRETTY_PRINT, true);
    add_menu_item(mode, "Hi-res Print", 'H', ITEM_HIRES_PRINT, true);
    // The cascade button goes into its MenuWidgets slot because it is not made by add_menu_item,
    // which would otherwise fill it.
    Widget size = add_cascade_menu(options, "Output Fontsize", 'F', optionMenuHelp,
                                   &MenuWidgets[ITEM_FONTSIZE_MENU]);
    XtVaSetValues(size, XmNradioBehavior, True, XmNradioAlwaysOne, True, nullptr);
    add_menu_item(size, "Large", 'L', ITEM_SIZE_LARGE, true);
    add_menu_item(size, "Medium", 'M', ITEM_SIZE_LARGE + 1, true);
    add_menu_item(size, "Small", 'S', ITEM_SIZE_SMALL, true);
    add_menu_separator(options);
    Widget fonts = add_cascade_menu(options, "Change Fonts", 'C', optionMenuHelp);
    add_menu_item(fonts, "Input Font ...", 'I', ITEM_INPUT_FONT, false);
    add_menu_item(fonts, "Text Font ...", 'T', ITEM_TEXT_FONT, false);
    add_menu_item(fonts, "Output Font ...", 'O', ITEM_OUTPUT_FONT, false);
    add_menu_separator(fonts);
    add_menu_item(fonts, "Current Region Font ...", 'C', ITEM_REGION_FONT, false);
    add_menu_item(fonts, "Reset Current Region Font", 'R', ITEM_RESET_REGION_FONT, false);
    add_menu_separator(options);
    add_menu_item(options, "Show Status Bar", 'S', ITEM_STATUS_BAR, true);
    add_menu_item(options, "Automatic Separators", 'A', ITEM_SEPARATORS, true);
    add_menu_item(options, "Replace Mode", 'R', ITEM_REPLACE_MODE, true);

    // Passing -1 leaves this menu without a contextual help callback.
    Widget help = add_cascade_menu(menubar, "Help", 'H', -1);
    add_menu_item(help, "Help Browser", 'B', ITEM_HELP_BROWSER, false);
    add_menu_item(help, "Keyword Search", 'S', ITEM_KEYWORD_SEARCH, false);
    add_menu_separator(help);
    add_menu_item(help, "On Context", 'C', ITEM_ON_CONTEXT, false);
    add_menu_item(help, "On Keys", 'K', ITEM_ON_KEYS, false);
    add_menu_item(help, "On Version", 'V', ITEM_ON_VERSION, false);
    // The last cascade goes to the right end of the bar.
    WidgetList children = nullptr;
    Cardinal count = 0;
    // The child list belongs to the menu bar and must not be freed. Help has to be the last
    // cascade created, since the last child is the one taken. The pulldown panes do not appear in
    // this list, because they live in popup shells.
    XtVaGetValues(menubar, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    if (count > 0) XtVaSetValues(menubar, XmNmenuHelpWidget, children[count - 1], nullptr);
}

// Common entry for the menu items: it drops radio switch-off events, refuses items not permitted
// during a computation, and runs the rest with the busy status set.
void menu_callback(Widget w, XtPointer client, XtPointer call) {
    const int item = static_cast<int>(reinterpret_cast<long>(client));
    XmUpdateDisplay(Toplevel);
    // Going from Line Print to Pretty Print produces two calls: item 33 with set false, and item
    // 34 with set true. Handling the first as well would put the old mode back into effect. The
    // test comes before the busy check so that a switch-off does not ring the bell.
    if (is_radio_item(item) && !static_cast<XmToggleButtonCallbackStruct*>(call)->set)
        return;  // the radio partner that was switched off
    // By the time the callback runs, Motif has already changed a toggle's mark, so a refusal must
    // undo it. Of the toggles, only Display Region Boundaries (29) can be refused. The final False
    // suppresses notification, which would otherwise call this function again.
    if (BusyStatus && !menu_item_allowed_while_busy(item)) {
        XBell(Dxi, 0);
        // A refused toggle keeps the state its global has.
        if (is_toggle_item(item))
            XmToggleButtonGadgetSetState(
                w, !static_cast<XmToggleButtonCallbackStruct*>(call)->set, False);
        return;
    }
    set_busy_status(1);
    guarded([item] { run_menu_item(item); });
    set_busy_status(0);
}

void build_current_region_menu(Widget buttonbar) {
    Widget menu = XmCreatePulldownMenu(buttonbar, const_cast<char*>("regionmenu"), nullptr, 0);
    OptInput = add_region_button(menu, "Input", INPUT_REGION);
    OptOutput = add_region_button(menu, "Output", OUTPUT_REGION);
    OptComment = add_region_button(menu, "Text", COMMENT_REGION);
    // Separators and graphics get -1: their buttons exist so that the option menu can show the
    // type of the current region.
    OptSeparator = add_region_button(menu, "Separator", -1);
    OptPicture = add_region_button(menu, "Graphics", -1);
    Arg args[1];
    XtSetArg(args[0], XmNsubMenuId, menu);
    // The option menu takes the finished pane as its submenu, so the pane and its buttons are
    // built first.
    RegionID = XmCreateOptionMenu(buttonbar, const_cast<char*>("region_options"), args, 1);
    XtManageChild(RegionID);
}

// Does nothing before the option menu is built, and an out-of-range type leaves the display as it
// was.
void update_current_region_menu(int type) {
    if (!RegionID) return;
    // The array is indexed by region type, so its order must follow the region-type constants,
    // which differs from the order of the buttons in the menu.
    Widget buttons[kRegionTypes] = {OptInput, OptComment, OptOutput, OptPicture, OptSeparator};
    if (type < 0 || type >= kRegionTypes) return;
    Widget button = buttons[type];
    // Output can be picked only while an output region is shown, so other regions cannot be turned
    // into output from here. For separators and graphics the next line greys the whole option
    // menu.
    XtSetSensitive(OptOutput, button == OptOutput);
    XtSetSensitive(RegionID, button != OptSeparator && button != OptPicture);
    // Setting the history changes the button on display without activating it, so no conversion is
    // triggered.
    XtVaSetValues(RegionID, XmNmenuHistory, button, nullptr);
}

// These three items work on a selection and are switched together. Paste is not affected.
void update_cutpaste(int on) {
    for (int item : {ITEM_CUT, ITEM_COPY, ITEM_DELETE_SELECTION})
        if (MenuWidgets[item]) XtSetSensitive(MenuWidgets[item], on ? True : False);
}

void show_status_bar(int visible) {
    // Nothing is done if the bar is already in the requested state, so callers may repeat the
    // request freely. Any nonzero value counts as True for the comparison.
    if (XtIsManaged(Statusbar) == (visible ? True : False)) return;
    if (visible) {
        XtManageChild(Statusbar);
        // The scroll bar now ends at the status bar's top edge. When the bar is hidden, the
        // attachment goes back to the form, so that the scroll bar takes up the freed space.
        XtVaSetValues(Scrollbar, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, Statusbar,
                      nullptr);
    } else {
        XtUnmanageChild(Statusbar);
        XtVaSetValues(Scrollbar, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    }
}

// Copies from globals to widgets, the opposite direction to init_widget_settings. The print-mode
// and font-size radios are not touched.
void sync_toggle_items() {
    const std::pair<int, std::uint8_t> toggles[] = {
        {ITEM_REGION_BOUNDARIES, ShowRegionBoundaries}, {ITEM_REPLACE_MODE, ReplaceMode},
        {ITEM_STATUS_BAR, StatusBarVisible}, {ITEM_SEPARATORS, InputSeparators}};
    // Notification is off: with it on, menu_callback would run and flip each changed global away
    // from the value just shown.
    for (auto [item, on] : toggles)
        if (MenuWidgets[item]) XmToggleButtonGadgetSetState(MenuWidgets[item], on ? True : False, False);
    show_status_bar(StatusBarVisible);
    refresh_screen();
}

void init_widget_settings() {
    // Sizes whose fonts could not be loaded cannot be chosen.
    const int smallest_usable = DeviceLCB ? DeviceLCB->minLevel : 0;
    // A minLevel of 1 greys out Large, and 2 greys out Large and Medium. Small is left usable.
    if (smallest_usable > 0) XtSetSensitive(MenuWidgets[ITEM_SIZE_LARGE], False);
    if (smallest_usable > 1) XtSetSensitive(MenuWidgets[ITEM_SIZE_LARGE + 1], False);
    // A pprint of 2 marks item 33 + 2 = 35, Hi-res Print. A value outside 0 to 2 would index a
    // slot of another group, so it is skipped.
    if (pprint >= 0 && pprint <= 2)
        XmToggleButtonGadgetSetState(MenuWidgets[ITEM_LINE_PRINT + pprint], True, False);
    if (MenuWidgets[ITEM_FONTSIZE_MENU])
        XtSetSensitive(MenuWidgets[ITEM_FONTSIZE_MENU], pprint >= 2);
    // Without a DeviceLCB, Medium is marked. The clamp keeps the index within the three size items
    // whatever level the device holds.
    const int level = DeviceLCB ? std::clamp(DeviceLCB->curLevel, 0, 2) : 1;
    XmToggleButtonGadgetSetState(MenuWidgets[ITEM_SIZE_LARGE + level], True, False);
    // Here the widgets are the source: the initial check marks, which X resources can set, are
    // read into the globals. From then on run_menu_item flips both in step.
    InputSeparators = XmToggleButtonGadgetGetState(MenuWidgets[ITEM_SEPARATORS]);
    ReplaceMode = XmToggleButtonGadgetGetState(MenuWidgets[ITEM_REPLACE_MODE]);
    StatusBarVisible = XmToggleButtonGadgetGetState(MenuWidgets[ITEM_STATUS_BAR]);
    ShowRegionBoundaries = XmToggleButtonGadgetGetState(MenuWidgets[ITEM_REGION_BOUNDARIES]);
    show_status_bar(StatusBarVisible);
    // Cut, Copy and Delete Selection start greyed out, until a later call turns them on.
    update_cutpaste(0);
}
