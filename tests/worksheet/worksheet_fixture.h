// A worksheet without a display for tests of whole-worksheet operations:
// a fake fixed-width font, builders for every region kind, a temporary
// folder, and the dialogs recorded instead of shown.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dag.h"
#include "fixed_font.h"
#include "fonts.h"
#include "region_list.h"
#include "picture.h"
#include "sessfile.h"
#include "textregions.h"
#include "window.h"
#include "wsservices.h"

namespace {

// Builds regions on the global region list, runs the session-file writer and reader on them, and
// collects would-be dialogs in vectors. Suite set-up installs the font, services and handlers
// once; SetUp then resets shared settings and makes a folder for each test, and TearDown empties
// the list and removes the folder. Tests build regions with the static builders, write them with
// save or read bytes with load_text, and inspect the list with types and text.
constexpr TextKind kInputKind{set_input_colours, input_text};
constexpr TextKind kCommentKind{set_comment_colours, comment_text};
constexpr TextKind kOutputKind{set_output_colours, output_text};

std::vector<std::string> errors;  // dialogs shown, in order
std::vector<std::string> notices;
std::vector<std::string> queries;
bool query_answer = true;

// Gives null for separators, pictures and every other type without a case here; text() turns that
// null into an empty string.
TextLine* text_of(SessionRegion* r) {
    switch (r->type) {
    case INPUT_REGION: return static_cast<InputRegionData*>(r->data)->text;
    case COMMENT_REGION: return static_cast<CommentRegionData*>(r->data)->text;
    case OUTPUT_REGION: return static_cast<OutputRegionData*>(r->data)->text;
    default: return nullptr;
    }
}
std::string text(SessionRegion* r) {
    TextLine* tl = text_of(r);
    return tl ? std::string(tl->buffer, tl->length) : std::string();
}
OutputRegionData* out(SessionRegion* r) { return static_cast<OutputRegionData*>(r->data); }

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void write_file(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a caller reads it back.
    std::ofstream(path, std::ios::binary) << bytes;
}

class WorksheetTest : public ::testing::Test {
protected:
    // The handler table is flat: the slot for a type is Op * kRegionTypes + type. Op is a template
    // argument so that RegionOpSig fixes the handler signature at compile time. Only the input,
    // comment and output slots are written.
    template <int Op>
    static void set_ops(typename RegionOpSig<Op>::type input, typename RegionOpSig<Op>::type comment,
                        typename RegionOpSig<Op>::type output) {
        RegionSelJumps[Op * kRegionTypes + INPUT_REGION] = region_handler<Op>(input);
        RegionSelJumps[Op * kRegionTypes + COMMENT_REGION] = region_handler<Op>(comment);
        RegionSelJumps[Op * kRegionTypes + OUTPUT_REGION] = region_handler<Op>(output);
    }

    static void SetUpTestSuite() {
        FontEntry& entry = install_fixed_font();
        entry.name = const_cast<char*>("-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1");
        entry.ps_name = const_cast<char*>("Courier");
        entry.ps_size = 10;
        resettables();
        make_constants();
        install_picture_services();
        install_session_file_services();
        set_ops<OP_DESTROY>(inp_destroy, com_destroy, out_destroy);
        set_ops<OP_RESIZE>(inp_resize, TextHandlers<kCommentKind>::resize,
                           TextHandlers<kOutputKind>::resize);
        set_ops<OP_KEY>(inp_key, com_key, out_key);
        set_ops<OP_STARTSEL>(TextHandlers<kInputKind>::startsel, TextHandlers<kCommentKind>::startsel,
                             TextHandlers<kOutputKind>::startsel);
        set_ops<OP_EXPORT>(inp_export, com_export, out_export);
        // Printing reaches the output regions as in the window.
        install_output_services();
        file_messages.error = [](const char* m) { errors.emplace_back(m); };
        // errno is read when the message is raised, so the entry holds the failure current at that
        // moment; with word "w.qs" and ENOENT it reads "file error w.qs: No such file or
        // directory".
        file_messages.file_error = [](const char* word) {
            errors.push_back(std::string("file error ") + (word ? word : "") + ": " + std::strerror(errno));
        };
        file_messages.notice = [](const char* m) { notices.emplace_back(m); };
        file_messages.query = [](const char* m, const char*, const char*, int) {
            queries.emplace_back(m);
            return query_answer;
        };
    }

    void SetUp() override {
        WinWidth = 400;
        InputLMargin = InputRMargin = CommentLMargin = CommentRMargin = 0;
        OutputLMargin = OutputRMargin = 0;
        ReplaceMode = InputSeparators = StatusBarVisible = ShowRegionBoundaries = 0;
        SaveHeader = SaveHeaderRecord{};
        errors.clear();
        notices.clear();
        // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a
        // literal.
        char pattern[] = "/tmp/sessfile-test-XXXXXX";
        dir = mkdtemp(pattern);
    }

    void TearDown() override {
        clear_region_list();
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    static SessionRegion* append(SessionRegion* r) {
        insert_region(r, INSERT_AT_END, nullptr, 0);
        return r;
    }
    static void fill(TextLine* tl, const std::string& body) {
        tl_quick_append(tl, body.data(), static_cast<int>(body.size()));
    }
    static SessionRegion* input(const char* prompt_text, const std::string& body) {
        SessionRegion* r = create_region();
        init_input(r, static_cast<int>(body.size()), prompt_text);
        fill(text_of(r), body);
        return append(r);
    }
    static SessionRegion* comment(const std::string& body) {
        SessionRegion* r = create_region();
        init_comment(r, static_cast<int>(body.size()));
        fill(text_of(r), body);
        return append(r);
    }
    // An output region of the given kind; with dag, it holds a copy.
    static SessionRegion* output(int kind, SessionRegion* from, DAG dag, const char* body) {
        SessionRegion* r = output_create(kind);
        OutputRegionData* d = out(r);
        if (dag) {
            // The copy lives in the region's own area, so that area is initialised first; the mark
            // is taken last, once the expression is in it.
            initarea(&d->area, 0, "T_DAG");
            d->has_area = true;
            d->expr = CopyDAG(dag, &d->area);
            setmark(&d->area, &d->expr_mark);
        }
        // A null body adds no text line here, while "" creates one of length 0.
        if (body) {
            d->text = tl_create(r, 0, static_cast<int>(std::strlen(body)), nullptr, 0);
            fill(d->text, body);
        }
        if (from) {
            add_to_output_list(from, r);
            d->input = from;
        }
        return append(r);
    }
    static SessionRegion* separator() {
        SessionRegion* r = create_region();
        init_separator(r);
        return append(r);
    }
    static SessionRegion* picture(int width, const std::vector<std::uint8_t>& bytes) {
        Raster raster;
        raster.width = width;
        // Rows are padded to whole bytes: width 10 gives (10 + 7) / 8 = 2 bytes a row, so 6 bytes
        // make a height of 3. The width must be at least 1, as the row size is the divisor for the
        // height.
        raster.bytes_per_row = (width + 7) / 8;
        raster.height = static_cast<int>(bytes.size()) / raster.bytes_per_row;
        raster.data = bytes;
        SessionRegion* r = create_region();
        picture_init(r, None, raster.width, raster.height, 1, &raster);
        return append(r);
    }

    // Indices run from 2 in list order, so three regions get 2, 3 and 4 while the count returned
    // is 3.
    static int number_regions() {
        int n = 0;
        for (SessionRegion* r = FirstRegion; r; r = r->next) r->index = 2 + n++;
        return n;
    }

    std::string save(const std::string& name = "w.qs") {
        const std::string path = dir + "/" + name;
        // Numbering happens as the argument is evaluated, so the indices are set before the writer
        // runs. A failed expectation is recorded but does not stop the test, and the file is still
        // read.
        EXPECT_EQ(write_session_file(path.c_str(), number_regions()), 0);
        return read_file(path);
    }

    int load_text(const std::string& bytes, const std::string& name = "in.qs") {
        const std::string path = dir + "/" + name;
        write_file(path, bytes);
        return read_session_file(path.c_str());
    }

    static std::vector<int> types() {
        std::vector<int> t;
        for (SessionRegion* r = FirstRegion; r; r = r->next) t.push_back(r->type);
        return t;
    }

    std::string dir;
};

}  // namespace
