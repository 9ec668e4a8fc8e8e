// Commands on the whole worksheet: new, load and save (with or without the
// kernel's state), plain-text import and export, executing every input
// region, and printing every output again.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "area.h"
#include "filedialog.h"
#include "picture.h"
#include "safefile.h"
#include "selection.h"
#include "session.h"
#include "sessfile.h"
#include "settings.h"
#include "textio.h"
#include "textregions.h"
#include "window.h"

namespace {

constexpr const char* kNewQuery =
    "This action will reinitialize the\nOrvek Computation Engine as well as\n"
    "erasing the current session contents.\nDo you wish to continue?";
constexpr int kImportBuffer = 2048;

TextLine* text_of(SessionRegion* r) {
    switch (r->type) {
    case INPUT_REGION: return static_cast<InputRegionData*>(r->data)->text;
    case COMMENT_REGION: return static_cast<CommentRegionData*>(r->data)->text;
    case OUTPUT_REGION: {
        auto* d = static_cast<OutputRegionData*>(r->data);
        return d->kind != OUTPUT_TYPESET ? d->text : nullptr;
    }
    default: return nullptr;
    }
}

void send_statement(const std::string& statement, int quiet) {
    input_text_to_Orvek(statement.data(), statement.size(), quiet);
}

// ---- Plain-text import ----

struct Importer {
    Importer(std::FILE* f, bool p, SessionRegion* ref) : file(f), prompted(p), reference(ref) {
        // A file that can be measured is read to the size it has now: a
        // device such as /dev/zero would never end.
        const long at = std::ftell(f);
        if (at >= 0 && std::fseek(f, 0, SEEK_END) == 0) {
            const long end = std::ftell(f);
            if (end >= at) left = end - at;
            std::fseek(f, at, SEEK_SET);
        }
    }

    std::FILE* file;
    long left = -1;  // bytes still to read, -1 for a pipe (read to its end)
    bool prompted;
    SessionRegion* reference;
    // One line of the file in pieces of at most kImportBuffer - 1 bytes.
    std::vector<std::string> line;
    bool have_line = false;
    std::vector<std::string> pending;  // the text of the region being collected, a line each
    int pending_length = 0;

    int next_byte() {
        if (left == 0) return EOF;
        const int c = getc_unlocked(file);
        if (c != EOF && left > 0) left--;
        return c;
    }

    // Reads the next line; false at the end of the file.  The pieces are
    // those fgets would give, but their length is what was read, so a NUL
    // byte stays in the text and does not join the line to the next one.
    bool read_line() {
        line.clear();
        for (;;) {
            std::string piece;
            int c = 0;
            while (piece.size() < static_cast<std::size_t>(kImportBuffer - 1) && (c = next_byte()) != EOF) {
                piece += static_cast<char>(c);
                if (c == '\n') break;
            }
            if (piece.empty()) break;
            line.push_back(std::move(piece));
            if (c == '\n' || c == EOF) break;
        }
        have_line = !line.empty();
        return have_line;
    }

    std::size_t first_length() const { return line.empty() ? 0 : line[0].size(); }

    // Tabs in a piece's leading white space become 8 blanks.  The pieces
    // of one line are kept as one text, so that what ends the line is seen
    // whole wherever the read buffer cut it.
    void queue_import_text(const std::string& piece, bool starts_line) {
        std::string text;
        std::size_t i = 0;
        for (; i < piece.size() && (piece[i] == ' ' || piece[i] == '\t'); i++) {
            if (piece[i] == '\t')
                text.append(8, ' ');
            else
                text += ' ';
        }
        text.append(piece, i, std::string::npos);
        pending_length += static_cast<int>(text.size());
        if (starts_line || pending.empty())
            pending.push_back(std::move(text));
        else
            pending.back() += text;
    }

    void insert(SessionRegion* r) {
        if (reference)
            insert_region(r, INSERT_AFTER_REFERENCE, reference, 0);
        else
            insert_region(r, INSERT_AT_END, nullptr, 0);
        reference = r;
    }

    void flush_import_text(SessionRegion* r, TextLine* tl) {
        for (const std::string& piece : pending)
            tl_quick_append(tl, piece.data(), static_cast<int>(piece.size()));
        pending.clear();
        pending_length = 0;
        tl_wrapline(r, tl);
        insert(r);
    }

    // Drops the newline that ends the collected text, if any; true when
    // there was one.
    bool drop_final_newline() {
        if (pending.empty()) return false;
        std::string& last = pending.back();
        if (last.empty() || last.back() != '\n') return false;
        last.pop_back();
        pending_length--;
        return true;
    }

    void import_input_lines() {
        bool first = true;
        for (;;) {
            for (std::size_t i = 0; i < line.size(); i++) {
                std::string piece = line[i];
                if (first && i == 0 && prompted) piece.erase(0, 2);
                queue_import_text(piece, i == 0);
            }
            first = false;
            // A line whose last byte before its newline is a backslash goes
            // on in the next one; the file's last line without a newline
            // keeps its backslash.
            if (!drop_final_newline() || !prompted || pending.back().empty() ||
                pending.back().back() != '\\')
                break;
            pending.back().back() = '\n';
            if (!read_line()) break;
        }
        have_line = false;
        SessionRegion* r = create_region();
        init_input(r, pending_length, "> ");
        flush_import_text(r, static_cast<InputRegionData*>(r->data)->text);
    }

    void import_comment_lines() {
        for (;;) {
            for (std::size_t i = 0; i < line.size(); i++) {
                std::string piece = line[i];
                if (i == 0) piece.erase(0, prompted && piece.compare(0, 2, "# ") == 0 ? 2 : 1);
                queue_import_text(piece, i == 0);
            }
            if (!read_line()) break;
            if (line[0].empty() || line[0][0] != '#') break;  // not part of this comment
            // The comment goes on: a wrapped line (ending in a blank) joins.
            std::string& last = pending.back();
            if (prompted && last.size() >= 2 && last.back() == '\n' && last[last.size() - 2] == ' ') {
                last.pop_back();
                pending_length--;
            }
        }
        drop_final_newline();
        SessionRegion* r = create_region();
        init_comment(r, pending_length);
        flush_import_text(r, static_cast<CommentRegionData*>(r->data)->text);
    }

    void import_separator() {
        have_line = false;
        SessionRegion* r = create_region();
        init_separator(r);
        r->width = static_cast<unsigned short>(std::max(WinWidth, 0));
        insert(r);
    }

    void run() {
        while (have_line || read_line()) {
            const std::string& head = line[0];
            if (first_length() < (prompted ? 3u : 2u)) {
                have_line = false;
                continue;
            }
            if (prompted) {
                if (head.compare(0, 2, "> ") == 0)
                    import_input_lines();
                else if (head.compare(0, 2, "# ") == 0)
                    import_comment_lines();
                else if (head.size() >= 30 && head.find_first_not_of('-') >= 30)
                    import_separator();
                else
                    have_line = false;  // output text is not imported
            } else if (head[0] == '#') {
                import_comment_lines();
            } else {
                import_input_lines();
            }
        }
    }
};

// Escapes a file name for a back-quoted name of a kernel statement: a back
// quote is doubled, a backslash written as two.
std::string quote_name(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '`')
            out += "``";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- names

std::string strip_extension(const char* path) {
    std::string p = path;
    const std::size_t slash = p.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = p.rfind('.');
    if (dot == std::string::npos || dot <= start) return p;
    return p.substr(0, dot);
}

std::string save_file_name(const char* path) {
    return strip_extension(path) != path ? std::string(path) : std::string(path) + ".qs";
}

bool kernel_file_statement(const char* format, const std::string& base, std::string* statement) {
    if (base.find_first_of("\n\r") != std::string::npos) {
        file_messages.error(
            "The file name contains a line break and\ncannot be given to the Orvek Computation Engine.");
        return false;
    }
    char buffer[kCommandBuffer];
    const int n = std::snprintf(buffer, sizeof buffer, format, quote_name(base).c_str());
    if (n < 0 || n >= static_cast<int>(sizeof buffer)) {
        file_messages.error("The file name is too long to be\ngiven to the Orvek Computation Engine.");
        return false;
    }
    statement->assign(buffer, n);
    return true;
}

// ------------------------------------------------------------- worksheets

void do_new_session() {
    draw_cursor(0);
    KernelInitComplete = false;
    if (Canvas) XtSetSensitive(Canvas, False);
    kill_selection(0);
    surrender_selection();
    if (FirstRegion) {
        CursorRegion = FirstRegion;
        while (FirstRegion->next) destroy_region(FirstRegion->next, 1, 0);
    }
    CursorRegion = CurrentInput = LatestOutput = IncTextOutputRegion = SelectRegion = nullptr;
    if (SessionRegion* r = FirstRegion) {
        region_op<OP_DESTROY>(r->type)(r);
        r->~SessionRegion();
        std::free(r);
    }
    FirstRegion = LastRegion = nullptr;
    ScrollOffset = 0;
    SessionLength = 0;
    refresh_screen();
    update_scrollbar(0, 0);
}

void new_session() {
    if (!file_messages.query(kNewQuery, "Restart", "Cancel", 0)) return;
    do_new_session();
    send_statement("restart;", 0);
    set_session_name(nullptr);
}

void load_session(const char* path, int with_state) {
    // Nothing is discarded for a file that is not a worksheet.
    if (check_session_file(path) != 0) return;
    const std::string base = strip_extension(path);
    std::string statement;
    bool restore = false;
    if (with_state) {
        const std::string q = base + ".q";
        if (std::FILE* f = fopen_nonblocking(q.c_str(), "r")) {
            std::fclose(f);
            if (!kernel_file_statement("restart; read `%s.q`;", base, &statement)) return;
            restore = true;
        }
    }
    do_new_session();
    const int failed = read_session_file(path);
    if (FirstRegion) {
        CursorRegion = FirstRegion;
        ScrollOffset = 0;
        reformat_session();
        reconfig_session(1);
        cursor_to_region_origin(FirstRegion);
        full_refresh();
    }
    // A worksheet that did not load whole is not named after its file, so
    // that Save cannot write the part over the original.
    set_session_name(FirstRegion && !failed ? path : nullptr);
    if (restore)
        send_statement(statement, 1);
    else
        send_statement("restart;", FirstRegion ? 1 : 0);
    show_nyra_memusage();
}

int save_session(const char* path, int with_state) {
    const std::string base = strip_extension(path);
    if (!base.empty() && base.back() == '/') {
        file_messages.error("No filename specified.");
        return 1;
    }
    const std::string file = save_file_name(path);
    std::string statement;
    if (with_state && !kernel_file_statement("save `%s.q`;", base, &statement)) return 1;
    int count = 0;
    for (SessionRegion* r = FirstRegion; r; r = r->next) r->index = 2 + count++;
    if (write_session_file(file.c_str(), count) != 0) return 1;
    if (with_state) send_statement(statement, 1);
    set_session_name(file.c_str());
    return 0;
}

int export_session(const char* path) {
    try {
        SafeFile out(path);
        std::FILE* f = out.stream();
        for (SessionRegion* r = FirstRegion; r; r = r->next) {
            if (region_op<OP_EXPORT>(r->type)(r, f) != 0) {
                if (errno == 0) errno = EIO;
                file_messages.file_error(nullptr);
                return 1;
            }
        }
        out.commit();
    } catch (const SafeFileError& e) {
        errno = e.err;
        file_messages.file_error(nullptr);
        return 1;
    }
    return 0;
}

int import_from_file(std::FILE* file, int prompted) {
    Importer importer(file, prompted != 0, CursorRegion ? CursorRegion : LastRegion);
    importer.run();
    return 0;
}

int import_session(const char* path, int prompted) {
    std::FILE* f = fopen_nonblocking(path, "r");
    if (!f) {
        file_messages.file_error(nullptr);
        return 1;
    }
    import_from_file(f, prompted);
    // A read that failed (a folder opens, but cannot be read) is reported:
    // the regions read before it stay.
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    full_refresh();
    if (failed) {
        errno = err;
        file_messages.file_error(nullptr);
        return 1;
    }
    return 0;
}

void evaluate_session() {
    SessionRegion* r = FirstRegion;
    while (r && r->type != INPUT_REGION) r = r->next;
    if (!r) return;
    draw_cursor(0);
    int x0 = 0, y0 = 0;
    get_region_origin(r, &x0, &y0, 1);
    region_op<OP_STARTSEL>(r->type)(r, OrvekWin, x0, y0, 0, 0, 0);
    AutoExecuteFlag = true;
}

void reformat_session() {
    SessionLength = 0;
    for (SessionRegion* r = FirstRegion; r; r = r->next) {
        if (r->type == OUTPUT_REGION) reformat_output(r, pprint, 0);
        r->y = SessionLength;
        SessionLength += static_cast<int>(r->height);
    }
    if (CursorRegion) cursor_to_region_origin(CursorRegion);
    full_refresh();
}

void postscript_session() {
    for (SessionRegion* r = FirstRegion; r; r = r->next) {
        if (DemandPageBreaksFlag && r->type == SEPARATOR_REGION && r->next &&
            r->next->type == SEPARATOR_REGION) {
            if (picture_print_hooks.PSNewPage) picture_print_hooks.PSNewPage();
            r = r->next;
            continue;
        }
        region_op<OP_PS>(r->type)(r);
    }
}

std::string latex_base_name(const char* file_name) {
    const char* slash = std::strrchr(file_name, '/');
    std::string base(slash ? slash + 1 : file_name);
    if (base.size() > 64) base.resize(64);
    return base.substr(0, base.find('.'));
}

void latex_session(const char* file_name, std::FILE* file) {
    const std::string base = latex_base_name(file_name);
    int pictures = 0;
    for (SessionRegion* r = FirstRegion; r; r = r->next) {
        if (r->type == PICTURE_REGION) pictures++;
        region_op<OP_LATEX>(r->type)(r, file, pictures, base.c_str());
    }
}

int region_font_idx(SessionRegion* r) {
    TextLine* tl = text_of(r);
    return tl ? tl->font : -1;
}

void set_region_font_idx(SessionRegion* r, int font) {
    if (TextLine* tl = text_of(r)) tl->font = font;
}
