// The main window inside the test process, on a private X server whose font
// path holds only the misc and 75 dpi fonts: the kernel-death notice, the
// busy rule of the menu, the status labels, the bold and normal font-list
// tags, the scroll bar's range and the handling of an exposure series.
#include <gtest/gtest.h>

#include <Xm/MessageB.h>
#include <Xm/ScrollBar.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "filedialog.h"
#include "fontselect.h"
#include "kernel.h"
#include "menus.h"
#include "region.h"
#include "selection.h"
#include "settings.h"
#include "support/xserver.h"
#include "textio.h"
#include "textregions.h"
#include "window.h"

namespace {

// The text of a compound string, line separators as newlines.
std::string unparse(XmString text) {
    XmString separator = XmStringSeparatorCreate();
    Arg args[4];
    XtSetArg(args[0], XmNpattern, const_cast<char*>("\n"));
    XtSetArg(args[1], XmNpatternType, XmCHARSET_TEXT);
    XtSetArg(args[2], XmNsubstitute, separator);
    XtSetArg(args[3], XmNincludeStatus, XmINSERT);
    XmParseMapping newline = XmParseMappingCreate(args, 4);
    XmStringFree(separator);
    char* plain = static_cast<char*>(XmStringUnparse(text, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT,
                                                     &newline, 1, XmOUTPUT_ALL));
    XmParseMappingFree(newline);
    std::string result = plain ? plain : "";
    XtFree(plain);
    return result;
}

std::string label_text(Widget label) {
    XmString text = nullptr;
    XtVaGetValues(label, XmNlabelString, &text, nullptr);
    std::string result = unparse(text);
    XmStringFree(text);
    return result;
}

// What the message dialogs showed, answered by pressing OK.
struct Notice {
    std::string title, message;
};
std::vector<Notice> notices;
bool answer_pending = false;

void answer_dialog(XtPointer, XtIntervalId*) {
    answer_pending = false;
    Widget dialog = XtNameToWidget(Toplevel, "*dialog");
    if (!dialog) return;
    XmString title = nullptr, message = nullptr;
    XtVaGetValues(dialog, XmNdialogTitle, &title, XmNmessageString, &message, nullptr);
    notices.push_back({unparse(title), unparse(message)});
    XmStringFree(title);
    XmStringFree(message);
    XmAnyCallbackStruct cbs{XmCR_OK, nullptr};
    XtCallCallbacks(dialog, XmNokCallback, &cbs);
}

struct KeyCall {
    int code;
    std::string text;
    bool operator==(const KeyCall&) const = default;
};
std::vector<KeyCall> keys;
int record_key(SessionRegion*, int code, const char* text, int length, Drawable, int, int) {
    keys.push_back({code, text ? std::string(text, static_cast<std::size_t>(length)) : ""});
    return 0;
}

int refreshes = 0;
int count_refresh(SessionRegion*, Region, Drawable, int, int) {
    ++refreshes;
    return 0;
}

class Window : public ::testing::Test {
protected:
    // The first test's SetUp runs it (start_once).
    static void StartWindow() {
        std::string display = server.start("1024x768x24");
        ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << server.failure();
        setenv("DISPLAY", display.c_str(), 1);
        setenv("XFILESEARCHPATH", NYRA_BIN_DIR "/../app-defaults/%N", 1);
        // The user's own resources: one key binding of the canvas.
        char resources[] = "/tmp/window_test_XXXXXX";
        const int fd = mkstemp(resources);
        ASSERT_GE(fd, 0);
        const char binding[] = "Orvek.canvasTranslations: <Key>Tab: insert-text(TAB)\n";
        ASSERT_EQ(write(fd, binding, sizeof binding - 1), static_cast<ssize_t>(sizeof binding - 1));
        close(fd);
        setenv("XENVIRONMENT", resources, 1);
        static char name[] = "xnyra";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        install_window_services();
        initio(&argc, argv);
        DoAllEvents();
        unlink(resources);
    }

    static void TearDownTestSuite() { server.stop(); }

    void SetUp() override {
        static bool started = false;
        start_once(started, StartWindow);
        ASSERT_NE(Dxi, nullptr);
        notices.clear();
    }

    static inline PrivateXServer server;
};

TEST_F(Window, KernelDeathNoticeOnceThenOnEveryAttempt) {
    const std::string text =
        "The Orvek Computation Engine is no longer\nexecuting.  No further computations are\n"
        "possible in this session.";
    BusyStatus = 1;  // a statement was sent
    struct Step {
        int force;
        std::size_t notices;
    } steps[] = {{0, 1}, {0, 1}, {0, 1}, {1, 2}, {0, 2}, {1, 3}};
    for (const Step& step : steps) {
        // A notice is answered a moment after it is up; a call that shows
        // none returns at once and the answer is withdrawn.
        answer_pending = true;
        XtIntervalId answer = XtAppAddTimeOut(OrvekAppContext, 200, answer_dialog, nullptr);
        kernel_obituary(step.force);
        if (answer_pending) XtRemoveTimeOut(answer);
        answer_pending = false;
        EXPECT_EQ(notices.size(), step.notices) << "force " << step.force;
    }
    for (const Notice& n : notices) {
        EXPECT_EQ(n.title, "Error Dialog");
        EXPECT_EQ(n.message, text);
    }
    EXPECT_TRUE(DeadKernelFlag);
    EXPECT_EQ(BusyStatus, 0);  // counted down, never below 0
}

TEST_F(Window, MenuRefusesAllButTheAllowedItemsWhileBusy) {
    struct Case {
        int item;
        std::uint8_t* global;
        bool allowed;
    } cases[] = {
        {29, &ShowRegionBoundaries, false},
        {30, &ReplaceMode, true},
        {31, &StatusBarVisible, true},
        {32, &InputSeparators, true},
    };
    for (int busy : {1, 0}) {
        for (const Case& c : cases) {
            BusyStatus = busy;
            Widget w = MenuWidgets[c.item];
            ASSERT_NE(w, nullptr) << c.item;
            const std::uint8_t before = *c.global;
            // The toggle flips as the user clicks it, then the callback runs.
            XmToggleButtonGadgetSetState(w, !XmToggleButtonGadgetGetState(w), False);
            XmToggleButtonCallbackStruct cbs{};
            cbs.reason = XmCR_VALUE_CHANGED;
            cbs.set = XmToggleButtonGadgetGetState(w);
            XtCallCallbacks(w, XmNvalueChangedCallback, &cbs);
            const bool ran = *c.global != before;
            EXPECT_EQ(ran, c.allowed || !busy) << "item " << c.item << " busy " << busy;
            EXPECT_EQ(XmToggleButtonGadgetGetState(w) != 0, *c.global != 0)
                << "toggle and global disagree, item " << c.item;
            EXPECT_EQ(BusyStatus, busy) << "the command did not count the busy state back";
        }
    }
    show_status_bar(0);
    StatusBarVisible = 0;
    XmToggleButtonGadgetSetState(MenuWidgets[31], False, False);
    BusyStatus = 0;
}

TEST_F(Window, AboutBoxShowsTheNoticeBelowTheProgramLines) {
    about_dialog();
    DoAllEvents();
    // Lines 0 to 2 come with the kernel's logo; the four of the notice are
    // there from the start.
    for (int i = 3; i < NLogoLines; i++) {
        ASSERT_NE(LogoLines[i], nullptr) << "line " << i;
        EXPECT_GT(std::strlen(LogoLines[i]), 0u) << "line " << i;
    }
    about_dialog();  // shown again, as it is
    DoAllEvents();
}

TEST_F(Window, StatusLabelsJoinCaptionAndValue) {
    update_statuslabels("1234K", "2.5 sec");
    update_memory_label(6246);
    EXPECT_EQ(label_text(AllocLabel), "Orvek Memory:  1234K");
    EXPECT_EQ(label_text(TimeLabel), "Orvek CPU Time:  2.5 sec");
    EXPECT_EQ(label_text(NyraMemLabel), "Interface Memory:  6.1K");
}

// Captions and entries with children are bold, values and leaves normal: the
// widgets that show such strings need both tags in their font list, or Motif
// draws every part in the list's first font.
bool has_rendition(Widget w, const char* tag) {
    XmRenderTable table = nullptr;
    XtVaGetValues(w, XmNrenderTable, &table, nullptr);
    if (table == nullptr) return false;
    XmRendition r = XmRenderTableGetRendition(table, const_cast<char*>(tag));
    if (r == nullptr) return false;
    XmRenditionFree(r);
    return true;
}

std::vector<std::string> untagged;
void inspect_font_selector(XtPointer, XtIntervalId*) {
    for (const char* name : {"*fontselector*typefacelist", "*fontselector*stylelist", "*fontselector*sizelist"}) {
        Widget list = XtNameToWidget(Toplevel, name);
        if (list == nullptr || !has_rendition(list, "charset-bold") || !has_rendition(list, "charset-normal"))
            untagged.push_back(name);
    }
    Widget cancel = XtNameToWidget(Toplevel, "*fontselector*Cancel");
    if (cancel != nullptr)
        XtCallCallbacks(cancel, XmNactivateCallback, nullptr);
    else if (Widget dialog = XtNameToWidget(Toplevel, "*fontselector"))
        XtUnmanageChild(dialog);  // ends the dialog's loop all the same
}

TEST_F(Window, BoldAndNormalTagsExistWhereTaggedStringsAreShown) {
    for (Widget label : {AllocLabel, TimeLabel}) {
        EXPECT_TRUE(has_rendition(label, "charset-bold"));
        EXPECT_TRUE(has_rendition(label, "charset-normal"));
    }
    untagged.clear();
    XtAppAddTimeOut(OrvekAppContext, 1, inspect_font_selector, nullptr);
    FontEntry entry{};
    font_selection_dialog(&entry, "Test");
    EXPECT_EQ(untagged, std::vector<std::string>{});
}

TEST_F(Window, ScrollbarStaysInRange) {
    struct Case {
        int offset, extent;
    } cases[] = {{0, 0}, {50, 10}, {-5, 100}, {100, 100}, {4000, 20}, {0, -30}};
    for (const Case& c : cases) {
        update_scrollbar(c.offset, c.extent);
        int minimum = 0, maximum = 0, slider = 0, value = 0;
        XtVaGetValues(Scrollbar, XmNminimum, &minimum, XmNmaximum, &maximum, XmNsliderSize, &slider,
                      XmNvalue, &value, nullptr);
        EXPECT_LT(minimum, maximum) << c.offset << " " << c.extent;
        EXPECT_GE(slider, 1);
        EXPECT_LE(slider, maximum - minimum);
        EXPECT_GE(value, minimum) << c.offset << " " << c.extent;
        EXPECT_LE(value, maximum - slider) << c.offset << " " << c.extent;
    }
}

TEST_F(Window, ExposureSeriesRedrawsOnceAfterItsLastRectangle) {
    AnyRegionHandler saved = RegionSelJumps[OP_REFRESH * kRegionTypes + SEPARATOR_REGION];
    RegionSelJumps[OP_REFRESH * kRegionTypes + SEPARATOR_REGION] =
        region_handler<OP_REFRESH>(count_refresh);
    SessionRegion* r = create_region();
    r->type = SEPARATOR_REGION;
    r->height = static_cast<unsigned>(WinHeight);
    insert_region(r, INSERT_AT_END, nullptr, 0);
    const bool init = KernelInitComplete;
    KernelInitComplete = true;
    XSync(Dxi, False);
    DoAllEvents();
    refreshes = 0;
    for (int count : {2, 1, 0}) {
        XEvent e{};
        e.xexpose.type = Expose;
        e.xexpose.display = Dxi;
        e.xexpose.window = OrvekWin;
        e.xexpose.x = 10 * count;
        e.xexpose.y = 5;
        e.xexpose.width = 8;
        e.xexpose.height = 8;
        e.xexpose.count = count;
        XSendEvent(Dxi, OrvekWin, False, ExposureMask, &e);
        XSync(Dxi, False);
        DoAllEvents();
        EXPECT_EQ(refreshes, count == 0 ? 1 : 0) << "after the rectangle with count " << count;
    }
    KernelInitComplete = init;
    RegionSelJumps[OP_REFRESH * kRegionTypes + SEPARATOR_REGION] = saved;
}

TEST_F(Window, ScrollingReturnsForEveryDistance) {
    // A scroll by a whole window or more copies nothing: it must not wait
    // for the exposure events of a copy.
    SessionRegion* tall = create_region();
    tall->type = SEPARATOR_REGION;
    tall->height = static_cast<unsigned>(6 * WinHeight);
    insert_region(tall, INSERT_AT_END, nullptr, 0);
    const bool init = KernelInitComplete;
    KernelInitComplete = true;
    alarm(10);  // a wait that never ends fails the test
    struct Case {
        int target;
    } cases[] = {{WinHeight / 2}, {WinHeight / 2 + WinHeight}, {4 * WinHeight}, {WinHeight},
                 {0}, {scroll_limit()}, {scroll_limit() - 1}};
    for (const Case& c : cases) {
        scroll_to_offset(c.target);
        EXPECT_EQ(ScrollOffset, c.target);
    }
    alarm(0);
    KernelInitComplete = init;
}

TEST_F(Window, PromptAfterAClearedWorksheetMakesTheCanvasTakeTyping) {
    // A new worksheet leaves the canvas insensitive until the next prompt.
    XtSetSensitive(Canvas, False);
    KernelInitComplete = false;
    iprintprompt("> ");
    EXPECT_TRUE(XtIsSensitive(Canvas));
    EXPECT_TRUE(KernelInitComplete);
    EXPECT_EQ(XmGetFocusWidget(Canvas), Canvas);
}

TEST_F(Window, ResizeFollowsTheCanvas) {
    struct Case {
        Dimension width, height;
    } cases[] = {{500, 400}, {500, 300}, {720, 300}};
    for (const Case& c : cases) {
        const int width_before = WinWidth, scrwidth_before = scrwidth;
        XtVaSetValues(Toplevel, XmNwidth, c.width, XmNheight, c.height, nullptr);
        XSync(Dxi, False);
        DoAllEvents();
        Dimension w = 0, h = 0;
        XtVaGetValues(Canvas, XmNwidth, &w, XmNheight, &h, nullptr);
        EXPECT_EQ(WinWidth, w) << c.width << "x" << c.height;
        EXPECT_EQ(WinHeight, h) << c.width << "x" << c.height;
        if (WinWidth == width_before) EXPECT_EQ(scrwidth, scrwidth_before);
        else EXPECT_NE(scrwidth, scrwidth_before);
    }
}

TEST_F(Window, InterruptEndsPauseAndExecutionAndControlClickEndsTheBusyState) {
    Widget interrupt = XtNameToWidget(Toplevel, "*Interrupt");
    ASSERT_NE(interrupt, nullptr);
    struct Case {
        int type;
        unsigned state;
        int busy_after;
    } cases[] = {
        {ButtonRelease, ControlMask, 0},
        {ButtonRelease, 0, 3},
        {KeyPress, ControlMask, 3},  // the button pressed from the keyboard
    };
    for (const Case& c : cases) {
        BusyStatus = 3;
        set_pause_status(1);
        AutoExecuteFlag = true;
        intr_flag = 0;
        XEvent event{};
        event.type = c.type;
        event.xbutton.state = c.state;
        XmAnyCallbackStruct cbs{XmCR_ACTIVATE, &event};
        XtCallCallbacks(interrupt, XmNactivateCallback, &cbs);
        EXPECT_EQ(BusyStatus, c.busy_after) << c.type << " " << c.state;
        EXPECT_EQ(PausedFlag, 0);
        EXPECT_FALSE(XmToggleButtonGetState(PauseBtn));
        EXPECT_FALSE(AutoExecuteFlag);
        EXPECT_EQ(intr_flag, 1);
    }
    BusyStatus = 0;
    set_busy_status(0);
}

TEST_F(Window, UserBindingsReplaceDefaultsKeyByKey) {
    AnyRegionHandler saved = RegionSelJumps[OP_KEY * kRegionTypes + PICTURE_REGION];
    RegionSelJumps[OP_KEY * kRegionTypes + PICTURE_REGION] = region_handler<OP_KEY>(record_key);
    SessionRegion* r = create_region();
    r->type = PICTURE_REGION;
    r->height = 20;
    insert_region(r, INSERT_AT_END, nullptr, 0);
    CursorRegion = r;
    make_canvas_sensitive();
    struct Case {
        KeySym key;
        KeyCall expected;
    } cases[] = {
        {XK_Tab, {KEY_INSERT, "TAB"}},     // the user's binding
        {XK_Return, {KEY_ACTIVATE, "\r"}},  // kept from the defaults
        {XK_a, {KEY_INSERT, "a"}},
    };
    for (const Case& c : cases) {
        keys.clear();
        XKeyEvent e{};
        e.type = KeyPress;
        e.display = Dxi;
        e.window = OrvekWin;
        e.root = RootWin;
        e.time = CurrentTime;
        e.x = e.y = 5;
        e.same_screen = True;
        e.keycode = XKeysymToKeycode(Dxi, c.key);
        XSendEvent(Dxi, OrvekWin, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
        XSync(Dxi, False);
        DoAllEvents();
        EXPECT_EQ(keys, std::vector<KeyCall>{c.expected}) << XKeysymToString(c.key);
    }
    RegionSelJumps[OP_KEY * kRegionTypes + PICTURE_REGION] = saved;
}

TEST_F(Window, JoiningTwoInputRegionsJoinsTheirTextsWithANewline) {
    KernelInitComplete = true;
    auto text_of = [](SessionRegion* r) {
        TextLine* tl = static_cast<InputRegionData*>(r->data)->text;
        return std::string(tl->buffer, static_cast<std::size_t>(tl->length));
    };
    SessionRegion* first = create_region();
    init_input(first, 0, "> ");
    insert_region(first, INSERT_AT_END, nullptr, 1);
    CursorRegion = first;
    key_region(KEY_INSERT, "x := 1;", 7);
    SessionRegion* second = create_region();
    init_input(second, 0, "> ");
    insert_region(second, INSERT_AFTER_REFERENCE, first, 1);
    CursorRegion = second;
    key_region(KEY_INSERT, "y;", 2);
    SessionRegion* after = second->next;

    CursorRegion = first;
    EXPECT_EQ(join_regions(), 0);
    EXPECT_EQ(text_of(first), "x := 1;\ny;");
    EXPECT_EQ(first->next, after);
    EXPECT_EQ(CursorRegion, first);
}

// A text selection in either region is no part of the join: the texts are
// joined whole, the second at the end of the first, and the selection ends.
TEST_F(Window, JoiningKeepsTheTextsWholeWhateverIsSelected) {
    KernelInitComplete = true;
    auto text_line = [](SessionRegion* r) { return static_cast<InputRegionData*>(r->data)->text; };
    auto text_of = [&](SessionRegion* r) {
        TextLine* tl = text_line(r);
        return std::string(tl->buffer, static_cast<std::size_t>(tl->length));
    };
    struct Case {
        bool in_first;  // the selection lies in the cursor region, else in the next
        int start, end;
    } cases[] = {{true, 0, 2}, {true, 3, 7}, {true, 0, 7}, {false, 0, 1}, {false, 0, 2}};
    for (const Case& c : cases) {
        SessionRegion* first = create_region();
        init_input(first, 0, "> ");
        insert_region(first, INSERT_AT_END, nullptr, 1);
        CursorRegion = first;
        key_region(KEY_INSERT, "x := 1;", 7);
        SessionRegion* second = create_region();
        init_input(second, 0, "> ");
        insert_region(second, INSERT_AFTER_REFERENCE, first, 1);
        CursorRegion = second;
        key_region(KEY_INSERT, "y;", 2);

        SessionRegion* anchor = c.in_first ? first : second;
        TextLine* tl = text_line(anchor);
        tl->sel_anchor = tl->sel_start = c.start;
        tl->sel_end = c.end;
        SelectRegion = anchor;
        CursorRegion = first;
        EXPECT_EQ(join_regions(), 0);
        EXPECT_EQ(text_of(first), "x := 1;\ny;")
            << (c.in_first ? "first" : "second") << " region selected " << c.start << ".." << c.end;
        EXPECT_EQ(text_line(first)->cursor, text_line(first)->length);
        EXPECT_FALSE(selection_exists());
        SelectRegion = nullptr;
    }
}

// Return in an input region hands the parser the whole text, only the
// selected bytes when the region holds the worksheet's text selection, a
// single newline for an empty region; while the kernel computes it sends
// nothing at all.
TEST_F(Window, ReturnSendsTheTextTheSelectionOrANewline) {
    KernelInitComplete = true;
    const bool dead = DeadKernelFlag;
    DeadKernelFlag = false;
    struct Case {
        const char* text;
        int sel_start, sel_end;  // a text selection in the region, or none
        bool anchor;             // the region holds the worksheet's selection
        int busy;
        const char* sent;        // null: nothing
    } cases[] = {
        {"", 0, 0, false, 0, "\n"},
        {"a+b;", 0, 0, false, 0, "a+b;\n"},
        {"x := 1; y;", 8, 10, true, 0, "y;\n"},
        {"x := 1;\ny;\n", 0, 8, true, 0, "x := 1;\n"},  // a newline already ends it
        {"x := 1; y;", 8, 10, false, 0, "x := 1; y;\n"},  // the selection is elsewhere
        {"a+b;", 0, 0, false, 1, nullptr},
    };
    for (const Case& c : cases) {
        SessionRegion* r = create_region();
        init_input(r, 0, "> ");
        insert_region(r, INSERT_AT_END, nullptr, 1);
        CursorRegion = r;
        if (c.text[0]) key_region(KEY_INSERT, c.text, static_cast<int>(std::strlen(c.text)));
        TextLine* tl = input_text(r);
        tl->sel_anchor = tl->sel_start = c.sel_start;
        tl->sel_end = c.sel_end;
        SelectRegion = c.anchor ? r : nullptr;
        InputHead = InputTail;
        BusyStatus = c.busy;
        key_region(KEY_ACTIVATE, "\r", 1);
        const std::string sent(InputHead, InputTail);
        EXPECT_EQ(sent, c.sent ? c.sent : "") << '"' << c.text << "\" busy " << c.busy;
        while (BusyStatus > 0) set_busy_status(0);
        SelectRegion = nullptr;
        InputHead = InputTail;
    }
    DeadKernelFlag = dead;
}

// Bells rung on the display, seen by a connection of the test's own.
class BellCounter {
public:
    BellCounter() : display_(XOpenDisplay(nullptr)) {
        int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (display_ && XkbQueryExtension(display_, &opcode, &event_base_, &error_base, &major, &minor))
            XkbSelectEvents(display_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
        else
            event_base_ = -1;
    }
    ~BellCounter() {
        if (display_) XCloseDisplay(display_);
    }
    bool ready() const { return display_ && event_base_ >= 0; }
    // The bells since the last call.
    int rung() {
        XSync(Dxi, False);
        XSync(display_, False);
        int n = 0;
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == event_base_ &&
                reinterpret_cast<XkbAnyEvent*>(&event)->xkb_type == XkbBellNotify)
                ++n;
        }
        return n;
    }

private:
    Display* display_;
    int event_base_ = -1;
};

// While the kernel computes, every menu command but Exit, the toggles of
// Options, the output mode and size items and the help items only rings the
// bell.  (Those that may run are not run here beside the mode and size
// items: they would exit or open windows.)
TEST_F(Window, MenuCommandsWhileBusyRingTheBellAndDoNothing) {
    BellCounter bells;
    ASSERT_TRUE(bells.ready());
    bells.rung();
    const int regions_before = [] {
        int n = 0;
        for (SessionRegion* r = FirstRegion; r; r = r->next) ++n;
        return n;
    }();
    BusyStatus = 1;
    for (int item = 0; item < kMenuItems; item++) {
        const bool allowed = item == 9 || (item >= 30 && item <= 39) || item >= 45;
        if (allowed) continue;
        Widget w = MenuWidgets[item];
        ASSERT_NE(w, nullptr) << item;
        XmToggleButtonCallbackStruct cbs{};
        cbs.reason = XmCR_ACTIVATE;
        cbs.set = True;
        menu_callback(w, reinterpret_cast<XtPointer>(static_cast<long>(item)), &cbs);
        EXPECT_EQ(bells.rung(), 1) << "item " << item;
        EXPECT_EQ(BusyStatus, 1) << "item " << item;
    }
    int regions_after = 0;
    for (SessionRegion* r = FirstRegion; r; r = r->next) ++regions_after;
    EXPECT_EQ(regions_after, regions_before);  // no insertion, deletion or paste ran

    // The output mode and size run without a bell.
    const int mode = pprint;
    struct Allowed {
        int item, pprint;
    } modes[] = {{33, 0}, {35, 2}, {34, 1}, {37, 1}, {38, 1}, {39, 1}};
    for (const Allowed& a : modes) {
        XmToggleButtonCallbackStruct cbs{};
        cbs.reason = XmCR_VALUE_CHANGED;
        cbs.set = True;
        menu_callback(MenuWidgets[a.item], reinterpret_cast<XtPointer>(static_cast<long>(a.item)), &cbs);
        EXPECT_EQ(bells.rung(), 0) << "item " << a.item;
        EXPECT_EQ(pprint, a.pprint) << "item " << a.item;
        EXPECT_EQ(BusyStatus, 1) << "item " << a.item;
    }
    pprint = mode;
    BusyStatus = 0;
}

// Typing replaces a text selected in the cursor region; a text selected in
// another region, or whole regions selected, stay as they are (the typed
// text goes in at the cursor and the selection ends).
TEST_F(Window, TypingReplacesOnlyATextSelectedInTheCursorRegion) {
    KernelInitComplete = true;
    auto text_of = [](SessionRegion* r) {
        TextLine* tl = input_text(r);
        return std::string(tl->buffer, static_cast<std::size_t>(tl->length));
    };
    enum Selection { TEXT_HERE, TEXT_THERE, WHOLE_HERE, WHOLE_THERE };
    struct Case {
        Selection selection;
        const char *here, *there;
    } cases[] = {
        {TEXT_HERE, "aZcd", "xy"},
        {TEXT_THERE, "abZ+cd", "xy"},
        {WHOLE_HERE, "abZ+cd", "xy"},
        {WHOLE_THERE, "abZ+cd", "xy"},
    };
    for (const Case& c : cases) {
        SessionRegion* here = create_region();
        init_input(here, 0, "> ");
        insert_region(here, INSERT_AT_END, nullptr, 1);
        CursorRegion = here;
        key_region(KEY_INSERT, "ab+cd", 5);
        SessionRegion* there = create_region();
        init_input(there, 0, "> ");
        insert_region(there, INSERT_AFTER_REFERENCE, here, 1);
        CursorRegion = there;
        key_region(KEY_INSERT, "xy", 2);

        SessionRegion* anchor = c.selection == TEXT_HERE || c.selection == WHOLE_HERE ? here : there;
        if (c.selection == TEXT_HERE || c.selection == TEXT_THERE) {
            TextLine* tl = input_text(anchor);
            tl->sel_anchor = tl->sel_start = c.selection == TEXT_HERE ? 1 : 0;
            tl->sel_end = c.selection == TEXT_HERE ? 3 : 1;
        } else {
            mark_region_selected(anchor, 1);
        }
        SelectRegion = anchor;
        CursorRegion = here;
        input_text(here)->cursor = 2;
        key_region(KEY_INSERT, "Z", 1);
        EXPECT_EQ(text_of(here), c.here) << "case " << c.selection;
        EXPECT_EQ(there->prev, here) << "case " << c.selection;
        EXPECT_EQ(text_of(there), c.there) << "case " << c.selection;
        EXPECT_FALSE(selection_exists()) << "case " << c.selection;
        EXPECT_FALSE(here->selected || there->selected) << "case " << c.selection;
        SelectRegion = nullptr;
    }
}

// File > Exit with the query on: the question names what is lost, Exit is
// the default answer, and Cancel keeps the program running.
struct ExitQuery {
    std::string message, ok, cancel;
    unsigned char default_button = 0;
};
ExitQuery exit_query;
bool exit_is_a_failure = false;  // an exit now ends the test program with status 1
void cancel_query(XtPointer, XtIntervalId*) {
    Widget dialog = XtNameToWidget(Toplevel, "*querydialog");
    if (!dialog) return;
    XmString message = nullptr, ok = nullptr, cancel = nullptr;
    XtVaGetValues(dialog, XmNmessageString, &message, XmNokLabelString, &ok, XmNcancelLabelString,
                  &cancel, XmNdefaultButtonType, &exit_query.default_button, nullptr);
    exit_query.message = unparse(message);
    exit_query.ok = unparse(ok);
    exit_query.cancel = unparse(cancel);
    XmStringFree(message);
    XmStringFree(ok);
    XmStringFree(cancel);
    XmAnyCallbackStruct cbs{XmCR_CANCEL, nullptr};
    XtCallCallbacks(dialog, XmNcancelCallback, &cbs);
}

TEST_F(Window, ExitAsksFirstAndCancelKeepsTheProgram) {
    const Boolean query = QueryOnExitFlag;
    QueryOnExitFlag = True;
    exit_query = ExitQuery{};
    static const int guard = std::atexit([] {
        if (exit_is_a_failure) std::_Exit(1);
    });
    (void)guard;
    XtIntervalId answer = XtAppAddTimeOut(OrvekAppContext, 200, cancel_query, nullptr);
    XmAnyCallbackStruct cbs{XmCR_ACTIVATE, nullptr};
    const int busy = BusyStatus;
    exit_is_a_failure = true;
    menu_callback(MenuWidgets[9], reinterpret_cast<XtPointer>(9L), &cbs);
    exit_is_a_failure = false;
    if (exit_query.message.empty()) XtRemoveTimeOut(answer);
    EXPECT_EQ(exit_query.message,
              "This action will terminate your Orvek\nsession, discarding any unsaved work.\n"
              "Do you wish to continue?");
    EXPECT_EQ(exit_query.ok, "Exit");
    EXPECT_EQ(exit_query.cancel, "Cancel");
    EXPECT_EQ(exit_query.default_button, XmDIALOG_OK_BUTTON);
    EXPECT_EQ(BusyStatus, busy);
    QueryOnExitFlag = query;
}

// Typing, deleting, moving, splitting and joining at random in narrow input
// and comment regions of the real window: every text region stays as high
// as its display lines, which cover its text, and every region's top is the
// sum of the heights above.
TEST_F(Window, RandomEditingKeepsRegionHeightsAndPlaces) {
    KernelInitComplete = true;
    auto text_line = [](SessionRegion* r) {
        return r->type == INPUT_REGION ? input_text(r) : comment_text(r);
    };
    for (int type : {INPUT_REGION, COMMENT_REGION, INPUT_REGION, COMMENT_REGION}) {
        SessionRegion* r = create_region();
        if (type == INPUT_REGION)
            init_input(r, 0, "> ");
        else
            init_comment(r, 0);
        // Narrow regions, so that the texts wrap often.
        remargin_region(r, r->lmargin, std::max(WinWidth - r->lmargin - 70, 0));
        tl_wrapline(r, text_line(r));
        insert_region(r, INSERT_AT_END, nullptr, 1);
    }
    CursorRegion = LastRegion;
    std::uint32_t seed = 7;
    auto below = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    const char* words[] = {"a", "bb ", "cccc ", "ddddddddddddddd", " ", "\n", "x+y;", "eee "};
    const int codes[] = {KEY_LEFT,  KEY_RIGHT,        KEY_UP,         KEY_DOWN,        KEY_BACKSPACE,
                         KEY_DELETE, KEY_DELETE_TO_EOL, KEY_LINE_START, KEY_LINE_END,   KEY_REGION_START,
                         KEY_REGION_END, KEY_NEXT_REGION, KEY_PREV_REGION};
    for (int step = 0; step < 1500; step++) {
        const int op = below(20);
        if (op < 8) {
            std::string typed;
            for (int n = 1 + below(6); n > 0; n--) typed += words[below(8)];
            key_region(KEY_INSERT, typed.data(), static_cast<int>(typed.size()));
        } else if (op < 18) {
            key_region(codes[below(static_cast<int>(std::size(codes)))], nullptr, 0);
        } else if (op == 18) {
            split_region_at_cursor();
        } else {
            join_regions();
        }
        int y = 0;
        for (SessionRegion* r = FirstRegion; r; r = r->next) {
            ASSERT_EQ(r->y, y) << "step " << step;
            y += static_cast<int>(r->height);
            if (r->type != INPUT_REGION && r->type != COMMENT_REGION) continue;
            TextLine* tl = text_line(r);
            ASSERT_EQ(static_cast<int>(r->height), tl->line_count * tl_line_height(tl)) << "step " << step;
            // The lines cover the text, each after the one before.
            int at = 0;
            for (int i = 0; i < tl->line_count; i++) {
                const LineSegment& s = tl->segments[static_cast<std::size_t>(i)];
                ASSERT_EQ(s.start, at) << "step " << step << " line " << i;
                at = s.start + s.length;
                if (at < tl->length && (tl->buffer[at] == '\n' || tl->buffer[at] == '\r')) at++;
            }
            ASSERT_EQ(at, tl->length) << "step " << step;
        }
        ASSERT_EQ(SessionLength, y) << "step " << step;
    }
}

// Cut of every region: the last one stays (the list is never emptied), and
// it is left unmarked, with no selection.
TEST_F(Window, CutOfEveryRegionLeavesTheLastOneUnmarked) {
    KernelInitComplete = true;
    for (const char* text : {"a;", "b;", "c;"}) {
        SessionRegion* r = create_region();
        init_input(r, 0, "> ");
        insert_region(r, INSERT_AT_END, nullptr, 1);
        CursorRegion = r;
        key_region(KEY_INSERT, text, 2);
    }
    for (SessionRegion* r = FirstRegion; r; r = r->next) mark_region_selected(r, 1);
    SelectRegion = FirstRegion;
    clip_from_session(1);
    ASSERT_NE(FirstRegion, nullptr);
    EXPECT_EQ(FirstRegion, LastRegion);
    EXPECT_FALSE(FirstRegion->selected);
    EXPECT_EQ(SelectRegion, nullptr);
    EXPECT_FALSE(selection_exists());
    EXPECT_EQ(CursorRegion, FirstRegion);
    free_clipboard_selection();
}

// Destroying the anchor of a whole-region selection (Ctrl+Delete on it, a
// deletion by type) leaves the other marked regions selected, the first of
// them the anchor, as removing the anchor's mark does; the last marked
// region gone leaves no selection.
TEST_F(Window, DestroyingTheAnchorKeepsTheOtherMarkedRegionsSelected) {
    KernelInitComplete = true;
    SessionRegion* r[4];
    for (SessionRegion*& p : r) {
        p = create_region();
        init_input(p, 0, "> ");
        insert_region(p, INSERT_AT_END, nullptr, 1);
    }
    mark_region_selected(r[1], 1);
    mark_region_selected(r[3], 1);
    SelectRegion = r[3];
    CursorRegion = r[3];
    destroy_region(nullptr, 1, 1);
    EXPECT_EQ(SelectRegion, r[1]);
    EXPECT_TRUE(selection_exists());
    EXPECT_TRUE(r[1]->selected);
    destroy_region(r[1], 1, 1);
    EXPECT_EQ(SelectRegion, nullptr);
    EXPECT_FALSE(selection_exists());
    for (SessionRegion* p = FirstRegion; p; p = p->next) EXPECT_FALSE(p->selected);
}

}  // namespace
