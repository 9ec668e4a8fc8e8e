// The region list and the view without a display: list invariants, the
// operation table's dispatch, scrolling limits and pointer picking.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <X11/Xatom.h>

#include "region.h"
#include "session.h"
#include "textregions.h"

namespace {

// The defaulted comparison lets whole call lists be compared with EXPECT_EQ.
struct Call {
    int op, type;
    bool operator==(const Call&) const = default;
};
std::vector<Call> calls;
int line_amount = 0;  // what the recording dnline/upline handlers answer

// The specialization takes the handler's parameter list apart, so each recorder has exactly the
// signature its operation requires. The operation and type are template arguments because a plain
// function pointer has no room for state.
template <int Op, int Type, class Fn> struct Recorder;
template <int Op, int Type, class... A> struct Recorder<Op, Type, int (*)(A...)> {
    static int call(A...) {
        calls.push_back({Op, Type});
        return (Op == OP_DNLINE || Op == OP_UPLINE) ? line_amount : 0;
    }
};

// The table is laid out operation by operation, with kRegionTypes slots for each, and
// region_handler converts the typed function to the table's common handler type.
template <int Op, int Type>
void install_recorder() {
    RegionSelJumps[Op * kRegionTypes + Type] =
        region_handler<Op>(&Recorder<Op, Type, typename RegionOpSig<Op>::type>::call);
}
// One index covers the whole table: the quotient by kRegionTypes is the operation, the remainder
// the region type.
template <int... I>
void install_recorders(std::integer_sequence<int, I...>) {
    (install_recorder<I / kRegionTypes, I % kRegionTypes>(), ...);
}

// Passes value-initialized arguments, that is zeros and null pointers. This works only while the
// recorders are installed, since they ignore what they are given.
template <class... A>
int call_with_defaults(int (*fn)(A...)) {
    return fn(A{}...);
}
// The operation must be a compile-time constant because it determines the handler's signature; the
// type can be an ordinary loop variable.
template <int Op>
void call_every_type() {
    for (int t = 0; t < kRegionTypes; t++) call_with_defaults(region_op<Op>(t));
}
template <int... Op>
void call_every_slot(std::integer_sequence<int, Op...>) {
    (call_every_type<Op>(), ...);
}

// Runs each test with every table slot replaced by a recorder, so the list code is exercised
// without any real region handler. The list, the view and the table are globals, which is why
// TearDown has to reset them all.
class RegionList : public ::testing::Test {
protected:
    void SetUp() override {
        // The real handlers must be copied before the recorders overwrite them, or TearDown would
        // have nothing to restore.
        std::copy(std::begin(RegionSelJumps), std::end(RegionSelJumps), saved);
        install_recorders(std::make_integer_sequence<int, kRegionOps * kRegionTypes>());
        calls.clear();
        line_amount = 0;
        WinWidth = 400;
        WinHeight = 300;
    }
    void TearDown() override {
        // The records are freed directly, without the destroy operation, and next is read before
        // its region goes.
        for (SessionRegion* r = FirstRegion; r;) {
            SessionRegion* next = r->next;
            std::free(r);
            r = next;
        }
        FirstRegion = LastRegion = CursorRegion = SelectRegion = nullptr;
        CurrentInput = LatestOutput = IncTextOutputRegion = nullptr;
        SessionLength = ScrollOffset = 0;
        // Cleared after the regions, whose data pointers refer to these records.
        output_data.clear();
        std::copy(std::begin(saved), std::end(saved), RegionSelJumps);
    }

    // Adds a region through insert_region, so its links, its y and the session length come from
    // the code under test.
    static SessionRegion* add(int type, unsigned height, int mode = INSERT_AT_END,
                              SessionRegion* ref = nullptr) {
        SessionRegion* r = create_region();
        r->type = type;
        r->height = height;
        // Destroying an output region unlinks it from its input: it needs
        // its data record (no input here).  The recording destroy handler
        // frees nothing: the records are the fixture's.
        if (type == OUTPUT_REGION) {
            output_data.push_back(std::make_unique<OutputRegionData>());
            r->data = output_data.back().get();
        }
        insert_region(r, mode, ref, 0);
        return r;
    }
    // Each record is allocated separately, so the data pointers held by regions stay valid when
    // the vector grows.
    static inline std::vector<std::unique_ptr<OutputRegionData>> output_data;

    // Returns a snapshot, which keeps its order but holds dangling pointers once a region is
    // destroyed.
    static std::vector<SessionRegion*> regions() {
        std::vector<SessionRegion*> all;
        for (SessionRegion* r = FirstRegion; r; r = r->next) all.push_back(r);
        return all;
    }
    // y of every region is the sum of the heights before it, SessionLength
    // the sum of all, the links agree in both directions, the cursor and the
    // selection anchor name regions of the list.
    static void expect_consistent() {
        // A failed ASSERT leaves only this function, so a caller that loops has to check
        // HasFatalFailure itself.
        int y = 0;
        SessionRegion* prev = nullptr;
        bool cursor_found = CursorRegion == nullptr, select_found = SelectRegion == nullptr;
        for (SessionRegion* r = FirstRegion; r; r = r->next) {
            ASSERT_EQ(r->prev, prev);
            ASSERT_EQ(r->y, y);
            y += static_cast<int>(r->height);
            cursor_found |= r == CursorRegion;
            select_found |= r == SelectRegion;
            prev = r;
        }
        ASSERT_EQ(LastRegion, prev);
        ASSERT_EQ(SessionLength, y);
        ASSERT_TRUE(cursor_found);
        ASSERT_TRUE(select_found);
    }

    AnyRegionHandler saved[kRegionOps * kRegionTypes];
};

TEST_F(RegionList, SessionLengthFollowsRandomInsertsDeletesAndResizes) {
    // The fixed seed makes the sequence repeatable, so a reported step can be reached again.
    std::mt19937 rng(20261221);
    for (int step = 0; step < 3000; step++) {
        std::vector<SessionRegion*> all = regions();
        // Needs a non-empty list, as the remainder by zero is undefined. An empty list therefore
        // always takes the insert branch below, and passes a null reference there.
        auto pick = [&] { return all[rng() % all.size()]; };
        // Of ten values, four insert, three destroy, and one each resizes, moves the cursor and
        // moves the selection anchor.
        const unsigned action = rng() % 10;
        if (all.empty() || action < 4) {
            const int mode = std::vector<int>{INSERT_AT_END, INSERT_AFTER_CURSOR,
                                              INSERT_AFTER_REFERENCE}[rng() % 3];
            add(static_cast<int>(rng() % kRegionTypes), rng() % 90, mode,
                all.empty() ? nullptr : pick());
        } else if (action < 7) {
            destroy_region(pick(), 1, 0);
        } else if (action < 8) {
            set_region_height(pick(), static_cast<int>(rng() % 120));
        } else if (action < 9) {
            CursorRegion = pick();
        } else {
            SelectRegion = pick();
        }
        expect_consistent();
        if (HasFatalFailure()) FAIL() << "after step " << step;
    }
}

// With a single region left, destroy_region changes nothing and does not even call the destroy
// handler. A null argument stands for the cursor region.
TEST_F(RegionList, LastRegionIsNeverDestroyed) {
    SessionRegion* only = add(INPUT_REGION, 20);
    destroy_region(only, 1, 1);
    destroy_region(nullptr, 1, 1);  // the cursor region: none
    ASSERT_EQ(regions(), std::vector<SessionRegion*>{only});
    EXPECT_EQ(SessionLength, 20);
    EXPECT_TRUE(calls.empty());
}

// All five globals point at the region before it goes; one left behind would dangle. The length
// drops from 45 to 15, and the handler runs exactly once.
TEST_F(RegionList, DestroyingClearsEveryReferenceToTheRegion) {
    add(INPUT_REGION, 10);
    SessionRegion* out = add(OUTPUT_REGION, 30);
    add(COMMENT_REGION, 5);
    CursorRegion = SelectRegion = CurrentInput = LatestOutput = IncTextOutputRegion = out;
    destroy_region(out, 1, 0);
    EXPECT_EQ(CursorRegion, nullptr);
    EXPECT_EQ(SelectRegion, nullptr);
    EXPECT_EQ(CurrentInput, nullptr);
    EXPECT_EQ(LatestOutput, nullptr);
    EXPECT_EQ(IncTextOutputRegion, nullptr);
    EXPECT_EQ(SessionLength, 15);
    EXPECT_EQ(calls, (std::vector<Call>{{OP_DESTROY, OUTPUT_REGION}}));
}

// Of three comment regions only the first in the list survives, although its type matches, so the
// list cannot become empty. Both input regions stay.
TEST_F(RegionList, DeleteByTypeKeepsTheFirstRegion) {
    SessionRegion* first = add(COMMENT_REGION, 10);
    add(INPUT_REGION, 10);
    add(COMMENT_REGION, 10);
    SessionRegion* last_input = add(INPUT_REGION, 10);
    add(COMMENT_REGION, 10);
    CursorRegion = last_input;
    delete_regions_by_type(COMMENT_REGION);
    std::vector<SessionRegion*> left = regions();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0], first);
    EXPECT_EQ(left[2], last_input);
    EXPECT_EQ(CursorRegion, last_input);  // the cursor region had another type
    expect_consistent();
}

// The cursor region itself is deleted here, so the cursor needs a new home and the view returns to
// the top.
TEST_F(RegionList, DeletingTheCursorRegionsTypeMovesTheCursorToTheFirstRegion) {
    SessionRegion* first = add(INPUT_REGION, 10);
    SessionRegion* out = add(OUTPUT_REGION, 10);
    CursorRegion = out;
    ScrollOffset = 10;
    delete_regions_by_type(OUTPUT_REGION);
    EXPECT_EQ(CursorRegion, first);
    EXPECT_EQ(ScrollOffset, 0);
    // The cursor went to the end of the first input region.
    EXPECT_EQ(calls.back(), (Call{OP_KEY, INPUT_REGION}));
}

// Only the regions after the cursor region go, leaving 10 + 10 pixels.
TEST_F(RegionList, DeleteToEndKeepsTheCursorRegion) {
    add(INPUT_REGION, 10);
    SessionRegion* cursor = add(OUTPUT_REGION, 10);
    add(COMMENT_REGION, 10);
    add(INPUT_REGION, 10);
    CursorRegion = cursor;
    delete_to_end_of_session();
    EXPECT_EQ(LastRegion, cursor);
    EXPECT_EQ(SessionLength, 20);
}

TEST_F(RegionList, WholeSelectionDeletionMovesTheCursorBeforeIt) {
    SessionRegion* a = add(INPUT_REGION, 10);
    SessionRegion* b = add(OUTPUT_REGION, 10);
    SessionRegion* c = add(COMMENT_REGION, 10);
    add(INPUT_REGION, 10);
    // The marks are set by hand, so that b and c form the whole selection with the anchor on the
    // first and the cursor on the second.
    b->selected = c->selected = 1;
    SelectRegion = b;
    CursorRegion = c;
    delete_current_selection();
    EXPECT_EQ(regions().size(), 2u);
    EXPECT_EQ(CursorRegion, a);
    EXPECT_EQ(SelectRegion, nullptr);
    expect_consistent();
}

// The regions start at y 0, 10 and 20 with no scrolling, so a click at 25 hits c and one at 5 hits
// a. The anchor follows the latest region marked; when that one is unmarked, it passes to a region
// still marked, or to null when none is.
TEST_F(RegionList, ToggleOffTheAnchorMovesItToTheFirstMarkedRegion) {
    SessionRegion* a = add(INPUT_REGION, 10);
    SessionRegion* b = add(INPUT_REGION, 10);
    SessionRegion* c = add(INPUT_REGION, 10);
    togglesel_region(0, 25, 0);  // c
    togglesel_region(0, 5, 0);   // a becomes the anchor
    EXPECT_EQ(SelectRegion, a);
    togglesel_region(0, 5, 0);   // a off again
    EXPECT_EQ(SelectRegion, c);
    EXPECT_FALSE(a->selected);
    EXPECT_FALSE(b->selected);
    EXPECT_TRUE(c->selected);
    togglesel_region(0, 25, 0);
    EXPECT_EQ(SelectRegion, nullptr);
}

// The target lies above the anchor, so the range has to work upwards too. Both ends are included.
TEST_F(RegionList, SelectRangeMarksRegionsBetweenAnchorAndTarget) {
    std::vector<SessionRegion*> r;
    for (int i = 0; i < 5; i++) r.push_back(add(INPUT_REGION, 10));
    SelectRegion = r[3];
    select_region_range(r[1]);
    std::vector<int> marks;
    for (SessionRegion* p : r) marks.push_back(p->selected);
    EXPECT_EQ(marks, (std::vector<int>{0, 1, 1, 1, 0}));
}

TEST_F(RegionList, PointerPicking) {
    add(INPUT_REGION, 50);
    SessionRegion* second = add(COMMENT_REGION, 50);
    SessionRegion* third = add(OUTPUT_REGION, 50);
    // The regions begin at session y 0, 50 and 100; scrolled by 40, their tops are at window y
    // -40, 10 and 60. The returned y0 is that top, which is negative for a region partly above the
    // window.
    ScrollOffset = 40;
    struct Case {
        int y;
        SessionRegion* region;
        int clamped;
    } cases[] = {
        {-30, FirstRegion, 0},   // above the window: y = 0
        {9, FirstRegion, 9},     // the first region's bottom edge is at window y 10
        {11, second, 11},
        {200, third, 200},       // below the last region: the last region
        {500, third, 299},       // below the window: its last row
    };
    for (const Case& c : cases) {
        int clamped = -1, x0 = -1, y0 = -1;
        EXPECT_EQ(find_region_by_y_offset(c.y, &clamped, &x0, &y0), c.region) << c.y;
        EXPECT_EQ(clamped, c.clamped) << c.y;
        EXPECT_EQ(y0, c.region->y - ScrollOffset) << c.y;
    }
}

// A move to another region shows up as a startsel call on the destination, while other codes go as
// a key call to the cursor region. From cm, the previous input region is in1, so the output region
// between them is skipped.
TEST_F(RegionList, KeyCodesMoveBetweenRegionsOrReachTheCursorRegion) {
    SessionRegion* in1 = add(INPUT_REGION, 10);
    add(OUTPUT_REGION, 10);
    SessionRegion* cm = add(COMMENT_REGION, 10);
    SessionRegion* in2 = add(INPUT_REGION, 10);
    struct Case {
        SessionRegion* cursor;
        int code;
        Call expected;
    } cases[] = {
        {in1, KEY_NEXT_INPUT, {OP_STARTSEL, INPUT_REGION}},
        {in1, KEY_NEXT_REGION, {OP_STARTSEL, OUTPUT_REGION}},
        {cm, KEY_PREV_REGION, {OP_STARTSEL, OUTPUT_REGION}},
        {cm, KEY_PREV_INPUT, {OP_STARTSEL, INPUT_REGION}},
        {cm, KEY_LEFT, {OP_KEY, COMMENT_REGION}},
        {in2, KEY_ACTIVATE, {OP_KEY, INPUT_REGION}},
    };
    for (const Case& c : cases) {
        calls.clear();
        CursorRegion = c.cursor;
        key_region(c.code, nullptr, 0);
        EXPECT_EQ(calls, std::vector<Call>{c.expected}) << c.code;
    }
    // From the last input region, the next input region does not exist.
    calls.clear();
    CursorRegion = in2;
    key_region(KEY_NEXT_INPUT, nullptr, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(CursorRegion, in2);
}

TEST_F(RegionList, EveryTableSlotReachesItsOwnHandler) {
    call_every_slot(std::make_integer_sequence<int, kRegionOps>());
    // Checked before the loop, which indexes calls up to this size. The calls arrive operation by
    // operation, so call i must come from slot i.
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(kRegionOps * kRegionTypes));
    for (int i = 0; i < kRegionOps * kRegionTypes; i++)
        EXPECT_EQ(calls[i], (Call{i / kRegionTypes, i % kRegionTypes}));
}

// Each case prepares the globals its entry point reads, then calls it. The pointer cases aim one
// pixel below the region's top, converted to window coordinates by subtracting ScrollOffset.
TEST_F(RegionList, EntryPointsDispatchToTheRegionsType) {
    struct Case {
        const char* name;
        int op;
        void (*run)(SessionRegion* r);
    } cases[] = {
        {"key", OP_KEY, [](SessionRegion* r) { CursorRegion = r; key_region(KEY_RIGHT, nullptr, 0); }},
        {"startsel", OP_STARTSEL, [](SessionRegion* r) { startsel_region(0, r->y - ScrollOffset + 1, 0); }},
        {"dragsel", OP_DRAGSEL, [](SessionRegion* r) { SelectRegion = r; dragsel_region(0, r->y - ScrollOffset + 1, 0); }},
        {"extsel", OP_EXTSEL, [](SessionRegion* r) { SelectRegion = r; extendsel_region(0, r->y - ScrollOffset + 1, 0); }},
        {"fullsel", OP_FULLSEL, [](SessionRegion* r) { SelectRegion = r; fullsel_region(0, r->y - ScrollOffset + 1, 0); }},
        {"killsel", OP_KILLSEL, [](SessionRegion* r) { SelectRegion = r; kill_selection(0); }},
        {"existsel", OP_EXISTSEL, [](SessionRegion* r) { SelectRegion = r; selection_exists(); }},
        {"getsel", OP_GETSEL, [](SessionRegion* r) {
             SelectRegion = r;
             char* bytes = nullptr;
             int length = 0;
             retrieve_selection(&bytes, &length, XA_STRING);
         }},
        {"destroy", OP_DESTROY, [](SessionRegion* r) { destroy_region(r, 0, 0); }},
        {"transf", OP_TRANSF, [](SessionRegion* r) { transform_region(r, COMMENT_REGION); }},
        {"dup", OP_DUP, [](SessionRegion* r) {
             int size = 0;
             std::free(duplicate_region(r, &size));
         }},
        {"resize", OP_RESIZE, [](SessionRegion*) { reconfig_session(0); }},
    };
    for (const Case& c : cases) {
        for (int type = 0; type < kRegionTypes; type++) {
            // Every pairing starts from an empty session. TearDown has to come first: it restores
            // the real handlers, which SetUp then saves again. Calling SetUp alone would save the
            // recorders as if they were the originals.
            TearDown();
            SetUp();
            // destroy_region keeps the last region: give it a neighbour.
            if (c.op == OP_DESTROY) add((type + 1) % kRegionTypes, 10);
            SessionRegion* r = add(type, 10);
            // Building the list may record calls of its own, which must not count as the entry
            // point's.
            calls.clear();
            c.run(r);
            bool found = false;
            for (const Call& call : calls) {
                // An entry point may call other operations as well; only the tested operation on a
                // wrong type is a failure.
                EXPECT_FALSE(call.op == c.op && call.type != type) << c.name << " type " << type;
                found |= call.op == c.op && call.type == type;
            }
            EXPECT_TRUE(found) << c.name << " type " << type;
        }
    }
}

TEST_F(RegionList, SplitOnlyForTextRegions) {
    for (int type = 0; type < kRegionTypes; type++) {
        TearDown();
        SetUp();
        CursorRegion = add(type, 10);
        calls.clear();
        EXPECT_EQ(split_region_at_cursor(), 1);  // the recorder makes no copy
        // The empty check comes first, because the types without a split may record nothing and
        // calls[0] would then be out of range.
        const bool called = !calls.empty() && calls[0] == Call{OP_SPLIT, type};
        EXPECT_EQ(called, type == INPUT_REGION || type == COMMENT_REGION) << type;
    }
}

TEST_F(RegionList, ScrollTargetsStayWithinTheSession) {
    add(INPUT_REGION, 100);
    add(OUTPUT_REGION, 700);  // 800 pixels, window 300
    const int limit = scroll_limit();
    // The limit leaves one input line of the session below the top of the window, so scrolling to
    // the end does not show an empty view.
    EXPECT_EQ(limit, SessionLength - input_line_height());
    struct Case {
        void (*scroll)();
        int from, to;
    } cases[] = {
        {scroll_tobottom, 0, limit},
        {[] { scroll_to_offset(5000); }, 0, limit},
        {[] { scroll_to_offset(-20); }, 50, 0},
        {scroll_downpage, limit - 10, limit},
        {scroll_downpage, 0, 300},
        {scroll_uppage, 100, 0},
        {scroll_totop, 333, 0},
    };
    // Targets outside the range are clamped: 5000 stops at the limit and -20 at 0. A page is the
    // window height of 300, so going up from 100 ends at 0, and going down from limit - 10 moves
    // only 10.
    for (const Case& c : cases) {
        ScrollOffset = c.from;
        c.scroll();
        EXPECT_EQ(ScrollOffset, c.to) << c.from;
    }
}

// A session of no height must give a limit of 0, not a negative one, and every way of scrolling
// down leaves the offset there.
TEST_F(RegionList, ShortSessionCannotScroll) {
    add(INPUT_REGION, 0);
    EXPECT_EQ(scroll_limit(), 0);
    scroll_tobottom();
    scroll_downpage();
    EXPECT_EQ(scroll_downline(1), 0);
    EXPECT_EQ(ScrollOffset, 0);
}

TEST_F(RegionList, LineScrollingIsAtMostAThirdOfTheWindow) {
    add(INPUT_REGION, 1000);
    add(OUTPUT_REGION, 1000);
    struct Case {
        int answer, from, down, up;
    } cases[] = {
        {20, 500, 20, 20},
        {5000, 500, 100, 100},  // WinHeight / 3
        {50, 1990, 10, 50},     // down: the limit is 10 away
    };
    for (const Case& c : cases) {
        // The handlers answer with this amount, and the scroll functions then limit it: 5000 is
        // cut to 300 / 3 = 100, and near the end of the session to the distance left.
        line_amount = c.answer;
        ScrollOffset = c.from;
        // With argument 0 the functions only report the distance and ScrollOffset stays as it was;
        // with 1, as below, the view moves by it.
        EXPECT_EQ(scroll_downline(0), c.down) << c.answer;
        EXPECT_EQ(scroll_upline(0), c.up) << c.answer;
        EXPECT_EQ(ScrollOffset, c.from);
        scroll_downline(1);
        EXPECT_EQ(ScrollOffset, c.from + c.down);
    }
}

TEST_F(RegionList, ShrinkingBelowTheViewMovesTheViewUp) {
    add(INPUT_REGION, 100);
    SessionRegion* big = add(OUTPUT_REGION, 900);
    ScrollOffset = 800;
    // The last argument is the change in height, 100 - 900 = -800, and has to agree with the new
    // height for SessionLength to remain the sum. The session is then 200 pixels long, so the old
    // offset of 800 lies past its end and is brought back to the limit.
    resize_region(big, 100, -800);
    EXPECT_EQ(SessionLength, 200);
    EXPECT_EQ(ScrollOffset, scroll_limit());
    expect_consistent();
}

}  // namespace
