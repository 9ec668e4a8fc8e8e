// Worksheets made at random from a fixed seed are saved, loaded as the
// Load command loads them (outputs printed again) and saved again: the two
// files are the same bytes and the loaded regions hold what the saved ones
// held.  The worksheet files kept as fuzz seeds go through the same load and
// save twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dagtext.h"
#include "filedialog.h"
#include "layout.h"
#include "lcb.h"
#include "printsettings.h"
#include "session.h"
#include "textio.h"
#include "worksheet_fixture.h"

namespace {

// A generator whose numbers do not depend on the standard library's.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n - 1
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    std::uint64_t s_;
};

// A DAG as text that does not depend on where its nodes lie: a table's
// entries are listed in order of their text, as its buckets follow the
// addresses of its keys, and a name met again inside its own value is
// marked as such.  The expressions made here are shallow.
std::string canon(const Word* d, std::vector<const Word*>& names) {
    if (d == nullptr) return "\\";
    const Word len = length_of(d);
    std::string s = "<" + std::to_string(type_of(d) >> 17) + ":" + std::to_string(len);
    switch (type_of(d)) {
    case INTNEG: case INTPOS: case LOCAL: case PARAM:
        for (Word k = 1; k < len; ++k) s += " " + std::to_string(d[k]);
        break;
    case NAME:
        if (std::find(names.begin(), names.end(), d) != names.end()) return s + " back>";
        names.push_back(d);
        s += " " + canon(fld(d, 1), names) + " [" + std::string(name_chars(d)) + "]";
        names.pop_back();
        break;
    case SERIES:
        s += " " + canon(fld(d, 1), names);
        for (Word k = 2; k + 1 < len; k += 2) s += " " + canon(fld(d, k), names) + " ^" + std::to_string(d[k + 1]);
        break;
    case HASHTAB: {
        std::vector<std::string> entries;
        for (Word b = 1; b < len; ++b) {
            const Word* chain = fld(d, b);
            for (Word k = 1; chain && k + 1 < length_of(chain) && chain[k] != 0; k += 2)
                entries.push_back(canon(dagptr(chain[k]), names) + " -> " + canon(fld(chain, k + 1), names));
        }
        std::sort(entries.begin(), entries.end());
        for (const std::string& e : entries) s += " {" + e + "}";
        break;
    }
    default:
        for (Word k = 1; k < len; ++k) s += " " + canon(fld(d, k), names);
        break;
    }
    return s + ">";
}
std::string canon(const Word* d) {
    std::vector<const Word*> names;
    return canon(d, names);
}

// Result DAGs of the shapes the kernel sends.
class DagMaker {
public:
    explicit DagMaker(Rng& rng) : rng_(rng) {}

    bool tables = false;  // a table was made

    // A result that is a name with its value, a table that holds the name.
    DAG table_holding_its_name(int depth) {
        DAG n = Newl2(3, NAME);
        name_text(n)[0] = 'T';
        DAG entries = Newl2(129, HASHTAB);
        hashinsert(dagref(make(depth)), n, entries);
        hashinsert(dagref(make(depth)), New2(LIST, New2(EXPSEQ, n)), entries);
        setfld(n, 1, New4(TABLE, null, naminstall("false"), entries));
        tables = true;
        return n;
    }

    DAG make(int depth) {
        // A node made before, shared: written once, then referred to.
        if (!made_.empty() && rng_.chance(10)) return made_[rng_.below(static_cast<int>(made_.size()))];
        DAG d = depth <= 0 || rng_.chance(30) ? leaf() : inner(depth - 1);
        made_.push_back(d);
        return d;
    }

private:
    DAG seq_of(int n, int depth) {
        DAG s = Newl2(static_cast<Word>(n) + 1, EXPSEQ);
        for (int k = 1; k <= n; ++k) setfld(s, static_cast<Word>(k), make(depth));
        return s;
    }

    DAG name() {
        static const char* const kPlain[] = {"x", "y", "alpha", "f", "Pi", "t", "seq", "_Env"};
        if (rng_.chance(50)) return naminstall(kPlain[rng_.below(8)]);
        // Any bytes but NUL, sometimes with spare words after the text (as
        // the word stream may deliver a name).
        // Now and then every candidate delimiter is in the text.
        std::string text = rng_.chance(5) ? "`\"'!@#$%^&*-_=+;:,./?\\|\x7f" : "";
        const int n = 1 + rng_.below(rng_.chance(10) ? 60 : 8);
        for (int i = 0; i < n; ++i) text += static_cast<char>(1 + rng_.below(255));
        const Word len = static_cast<Word>(text.size() / 4 + 3 + (rng_.chance(20) ? 1 + rng_.below(3) : 0));
        DAG p = Newl2(len, NAME);
        std::memcpy(name_text(p), text.data(), text.size());
        return p;
    }

    DAG integer() {
        if (rng_.chance(60)) return Newint(rng_.below(20001) - 10000);
        // A long integer: base-10000 digits, the top one not zero.
        const Word len = static_cast<Word>(3 + rng_.below(12));
        DAG p = Newl2(len, rng_.chance(50) ? INTPOS : INTNEG);
        for (Word k = 1; k < len; ++k) p[k] = static_cast<Word>(rng_.below(10000));
        p[len - 1] = static_cast<Word>(1 + rng_.below(9999));
        return p;
    }

    DAG leaf() {
        switch (rng_.below(5)) {
        case 0: case 1: return name();
        case 2: return integer();
        case 3: return New3(FLOAT, integer(), Newint(rng_.below(41) - 20));
        default: return New3(RATIONAL, Newint(-rng_.below(500) - 1), Newint(rng_.below(500) + 2));
        }
    }

    DAG inner(int depth) {
        switch (rng_.below(13)) {
        case 0: {  // a sum of terms with their coefficients
            const int n = 1 + rng_.below(4);
            DAG s = Newl2(static_cast<Word>(2 * n + 1), SUM);
            for (int k = 0; k < n; ++k) {
                setfld(s, static_cast<Word>(2 * k + 1), make(depth));
                setfld(s, static_cast<Word>(2 * k + 2), Newint(rng_.below(9) - 4));
            }
            return s;
        }
        case 1: {  // a product of factors with their exponents
            const int n = 1 + rng_.below(3);
            DAG s = Newl2(static_cast<Word>(2 * n + 1), PROD);
            for (int k = 0; k < n; ++k) {
                setfld(s, static_cast<Word>(2 * k + 1), make(depth));
                setfld(s, static_cast<Word>(2 * k + 2), Newint(1 + rng_.below(3)));
            }
            return s;
        }
        case 2: return New3(POWER, make(depth), make(depth));
        case 3: return New3(FUNCTION, name(), seq_of(rng_.below(4), depth));
        case 4: return New2(LIST, seq_of(rng_.below(5), depth));  // lists nest through make
        case 5: return New2(SET, seq_of(rng_.below(4), depth));
        case 6: return New3(EQUATION, make(depth), make(depth));
        case 7: return New3(RANGE, make(depth), make(depth));
        case 8: {  // a table of a few entries
            DAG entries = Newl2(129, HASHTAB);
            const int n = rng_.below(4);
            for (int k = 0; k < n; ++k) hashinsert(dagref(make(depth)), make(depth), entries);
            tables = true;
            return New4(TABLE, null, naminstall("false"), entries);
        }
        case 9: {  // a procedure, with or without its global names
            DAG params = seq_of(1 + rng_.below(2), 0);
            DAG locals = New2(EXPSEQ, naminstall("l"));
            // Its statements refer to its parameter and local by number.
            DAG loop = New7(FOR, New2(LOCAL, 1), cons1, cons1, make(depth), naminstall("true"),
                            New2(STATSEQ, New3(ASSIGN, New2(LOCAL, 1), New2(PARAM, 1))));
            DAG test = New4(IF, New3(LESSEQ, New2(PARAM, 1), make(depth)),
                            New2(STATSEQ, New2(UNEVAL, make(depth))), New1(STATSEQ));
            DAG body = New5(STATSEQ, New3(ASSIGN, name(), make(depth)),
                            New3(ASSIGN, New3(TABLEREF, naminstall("t"), seq_of(1, 0)), make(depth)), loop, test);
            if (rng_.chance(50)) return New7(PROC, params, locals, null, nullptr, body, null);
            return New8(PROC, params, locals, null, nullptr, body, null, New2(EXPSEQ, naminstall("t")));
        }
        case 10: {  // logic and relations
            static const Word kTypes[] = {AND, OR, LESSTHAN, LESSEQ, INEQUAT, CATENATE};
            return New3(kTypes[rng_.below(6)], make(depth), make(depth));
        }
        case 11:
            if (rng_.chance(50)) return New2(NOT, make(depth));
            // A call of something that is not a name, or an indexed name.
            return rng_.chance(50) ? New3(FUNCTION, make(depth), seq_of(rng_.below(3), depth))
                                   : New3(TABLEREF, name(), seq_of(1 + rng_.below(2), depth));
        default: {  // a series in x
            DAG s = Newl2(6, SERIES);
            setfld(s, 1, naminstall("x"));
            setfld(s, 2, make(depth));
            s[3] = static_cast<Word>(rng_.below(4));
            setfld(s, 4, Newint(1 + rng_.below(5)));
            s[5] = static_cast<Word>(4 + rng_.below(4));
            return s;
        }
        }
    }

    Rng& rng_;
    std::vector<DAG> made_;
};

// What a region holds that a worksheet file keeps, as text; without
// printed, not the text printed from an output's expression (a table's
// entries are printed in the order of its buckets).
std::string describe(SessionRegion* r, const std::vector<SessionRegion*>& list, bool printed) {
    auto index_of = [&](SessionRegion* x) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == x) return static_cast<int>(i);
        return -1;
    };
    std::string s = std::to_string(r->type);
    TextLine* tl = text_of(r);
    if (tl && (printed || r->type != OUTPUT_REGION || !out(r)->expr)) s += " font " + std::to_string(tl->font) + " text [" + text(r) + "]";
    switch (r->type) {
    case INPUT_REGION: {
        auto* d = static_cast<InputRegionData*>(r->data);
        s += " prompt [" + std::string(d->prompt ? d->prompt : "") + "]";
        for (OutputListNode* o = d->outputs; o; o = o->next) s += " out " + std::to_string(index_of(o->output));
        break;
    }
    case OUTPUT_REGION: {
        OutputRegionData* d = out(r);
        s += " kind " + std::to_string(d->kind) + " input " + std::to_string(index_of(d->input));
        if (d->expr) s += " dag " + canon(d->expr);
        break;
    }
    case PICTURE_REGION: {
        auto* p = static_cast<PictureRegionData*>(r->data);
        s += " picture " + std::to_string(p->width) + "x" + std::to_string(p->height) + " depth " +
             std::to_string(p->depth) + " raster depth " + std::to_string(p->raster.depth) + " bytes";
        for (std::uint8_t b : p->raster.data) s += " " + std::to_string(b);
        break;
    }
    default: break;
    }
    return s;
}

class WorksheetRoundTrip : public WorksheetTest {
protected:
    static void SetUpTestSuite() {
        WorksheetTest::SetUpTestSuite();
        // A second region font, which the table keeps across loads.
        static FixedFont other(7, 9, 3);
        other.entry.name = const_cast<char*>("-misc-fixed-bold-r-normal--12-110-75-75-c-70-iso8859-1");
        other.entry.ps_name = const_cast<char*>("Courier-Bold");
        other.entry.ps_size = 9;
        FontArray[3] = &other.entry;
        // The FONT records read cannot load fonts without a display; the
        // table keeps the entries above.
        font_error_report = [](const char*) {};
    }
    void SetUp() override {
        WorksheetTest::SetUp();
        WinHeight = 300;
        installTestDevice(400, 1);
        X11_lcb = Test_lcb;
        DeviceLCB = &X11_lcb;
        new_output_width();
        wsservices.layout_Label = layout_Label;
        InputHead = InputTail = InputBuffer;
        set_session_name(nullptr);
        kept_pprint = pprint;
    }
    void TearDown() override {
        pprint = kept_pprint;
        DeviceLCB = &Test_lcb;
        set_session_name(nullptr);
        WorksheetTest::TearDown();
    }

    static std::vector<SessionRegion*> regions() {
        std::vector<SessionRegion*> list;
        for (SessionRegion* r = FirstRegion; r; r = r->next) list.push_back(r);
        return list;
    }
    static std::vector<std::string> state(bool printed = true) {
        std::vector<std::string> s;
        const std::vector<SessionRegion*> list = regions();
        for (SessionRegion* r : list) s.push_back(describe(r, list, printed));
        return s;
    }

    // Loads path as the Load command does, then saves it to a second file.
    std::string load_and_save(const std::string& path, const std::string& name) {
        InputHead = InputTail = InputBuffer;
        load_session(path.c_str(), 0);
        return save(name);
    }

    static std::string random_text(Rng& rng, int longest) {
        std::string t;
        const int n = rng.below(longest + 1);
        for (int i = 0; i < n; ++i) {
            switch (rng.below(4)) {
            case 0: t += static_cast<char>(rng.below(256)); break;  // any byte, NUL included
            case 1: t += "\"\\{} \n"[rng.below(6)]; break;          // what the writer escapes
            default: t += static_cast<char>('a' + rng.below(26)); break;
            }
        }
        return t;
    }

    // A random worksheet whose expression outputs are printed in mode.
    // True when it holds a table, whose entries may be written in another
    // order once the table has been read.
    bool build(Rng& rng, int mode) {
        DagMaker dags(rng);
        SessionRegion* last_input = nullptr;
        const int count = 1 + rng.below(12);
        for (int i = 0; i < count; ++i) {
            SessionRegion* r = nullptr;
            switch (rng.below(7)) {
            case 0:
                r = last_input = input(rng.chance(70) ? "> " : "#:", random_text(rng, 80));
                break;
            case 1: r = comment(random_text(rng, 200)); break;
            case 2: {  // kernel text, no expression
                const std::string body = random_text(rng, 120);
                r = output(OUTPUT_TEXT, rng.chance(60) ? last_input : nullptr, nullptr, body.c_str());
                break;
            }
            case 3: case 4: {
                DAG result = rng.chance(10) ? dags.table_holding_its_name(3) : dags.make(4);
                r = output(OUTPUT_TEXT, rng.chance(60) ? last_input : nullptr, result, nullptr);
                reformat_output(r, mode, 0);
                break;
            }
            case 5: r = separator(); break;
            default: {
                const int width = 1 + rng.below(40);
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>((width + 7) / 8 * (1 + rng.below(5))));
                for (auto& b : bytes) b = static_cast<std::uint8_t>(rng.below(256));
                Raster raster;
                raster.width = width;
                raster.bytes_per_row = (width + 7) / 8;
                raster.height = static_cast<int>(bytes.size()) / raster.bytes_per_row;
                raster.depth = rng.chance(50) ? 1 : 24;  // the depth of the pixmap it came from
                raster.data = bytes;
                r = create_region();
                picture_init(r, None, raster.width, raster.height, raster.depth, &raster);
                append(r);
                break;
            }
            }
            // A region font on the regions that keep their text (an output
            // with an expression gets its text printed again in the default
            // output font).
            const bool printed = r->type == OUTPUT_REGION && out(r)->expr;
            if (TextLine* tl = text_of(r); tl && !printed && rng.chance(25)) tl->font = 3;
        }
        return dags.tables;
    }

    int kept_pprint = 1;
};

}  // namespace

TEST_F(WorksheetRoundTrip, RandomWorksheetsComeBackAsSaved) {
    Rng rng(20261227);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE("worksheet " + std::to_string(round));
        const int mode = round % 3;  // lines, characters, typeset
        pprint = mode;
        // Narrow windows break the printed lines.
        WinWidth = 40 + (round % 8) * 60;
        new_output_width();
        ReplaceMode = rng.below(2);
        InputSeparators = rng.below(2);
        ShowRegionBoundaries = rng.below(2);
        StatusBarVisible = rng.below(2);
        SaveHeader.has_header = rng.chance(30);
        SaveHeader.header = random_text(rng, 70);
        const bool tables = build(rng, mode);
        const std::vector<std::string> before = state(!tables);
        const std::string first = save("first.qs");
        clear_region_list();

        const std::string second = load_and_save(dir + "/first.qs", "second.qs");
        ASSERT_TRUE(errors.empty()) << errors[0];
        ASSERT_TRUE(notices.empty()) << notices[0];
        EXPECT_EQ(state(!tables), before);
        if (!tables) {
            ASSERT_EQ(second, first);
        }
        clear_region_list();
    }
}

TEST_F(WorksheetRoundTrip, StoredWorksheetsReachAFixedPoint) {
    const std::string folder = NYRA_SOURCE_DIR "/tests/fuzz/corpus/sessfile";
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (int mode : {0, 1, 2}) {
        pprint = mode;
        for (const std::string& file : files) {
            SCOPED_TRACE(file + " in print mode " + std::to_string(mode));
            errors.clear();
            const std::string first = load_and_save(file, "first.qs");
            EXPECT_TRUE(errors.empty());
            const std::vector<std::string> loaded = state();
            clear_region_list();
            const std::string second = load_and_save(dir + "/first.qs", "second.qs");
            EXPECT_EQ(state(), loaded);
            EXPECT_EQ(second, first);
            clear_region_list();
        }
    }
}
