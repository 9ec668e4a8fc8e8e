/*
 * Turns saved .q files into readable listings. lister_main sets up the output and the runtime,
 * then convert_files takes the options and passes each input to list_file. That reads the saved
 * expressions, appends the output path as a last NAME and gives the sequence to nyrasave, which
 * prints item by item. The printers' text arrives through the hooks set by initio and ends in
 * w_unit, but only while printdirect is on.
 */
#include "lister.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "display.h"
#include "lineprint.h"
#include "lprint.h"
#include "output.h"
#include "printsettings.h"
#include "qread.h"
#include "runtime.h"

namespace lister {

// ================================================================ output

std::FILE* w_unit = stdout;
int printdirect = 0;

namespace {

void write_text(void*, const char* text, std::size_t length) {
    if (printdirect && length > 0) std::fwrite(text, 1, length, w_unit);
}

void flush_text(void*) {
    if (printdirect) std::fflush(w_unit);
}

}  // namespace

// Both printer interfaces, textoutput and resultdisplay, are led to write_text, so their output
// keeps its order in one stream.
void initio() {
    w_unit = stdout;
    textoutput.state = nullptr;
    textoutput.write = write_text;
    textoutput.flush = flush_text;
    resultdisplay.output_printline = [](const char* text, int length) {
        write_text(nullptr, text, static_cast<std::size_t>(length));
    };
}

int Wopen(const char* path, const char* mode) {
    // A listing still open is closed first, and the result of that close is not passed on; a
    // caller that needs it calls Wclose itself, as nyrasave does.
    if (w_unit != stdout) Wclose();
    if (std::strcmp(path, "terminal") == 0) {
        w_unit = stdout;
        return 1;
    }
    std::FILE* f = std::fopen(path, mode);
    if (f == nullptr) {
        w_unit = stdout;
        return 0;
    }
    w_unit = f;
    return 1;
}

bool Wclose() {
    bool ok = true;
    if (w_unit != stdout) {
        // The error flag is read before fclose, after which the stream may not be used. fclose
        // stands first in the next expression so that it runs even after an earlier error, and its
        // own failure to write the last buffered text counts too.
        ok = std::ferror(w_unit) == 0;
        ok = std::fclose(w_unit) == 0 && ok;
    } else {
        ok = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    }
    w_unit = stdout;
    return ok;
}

// ================================================================ save printer

int verboseproc_option = 1;

namespace {

bool begins_with_copyright(const Word* option) {
    return option != nullptr && type_of(option) == NAME && std::strncmp(name_text(option), "Copyright", 9) == 0;
}

// A procedure whose options hold a name beginning with "Copyright" is a
// library procedure: listed only when asked for with -p.
bool has_copyright(DAG proc) {
    // Field 3 may be absent, a single option or a sequence; operands of a sequence run from 1 to
    // its length less one.
    const DAG options = fld(proc, 3);
    if (options == nullptr) return false;
    if (type_of(options) != EXPSEQ) return begins_with_copyright(options);
    for (Word k = 1; k < length_of(options); ++k)
        if (begins_with_copyright(fld(options, k))) return true;
    return false;
}

void list_procedure(DAG name, DAG proc) {
    if (verboseproc_option != 2 && has_copyright(proc)) return;
    DAG assign = make_node(ASSIGN, {name, proc});
    prt(assign);
    // With field 4 cleared, the call below adds no table for this procedure and, its flag being 0,
    // prints those already queued. The node itself is changed, so the table is gone from it
    // afterwards.
    proc[4] = dagref(null_);
    if (MakeRemTables(assign, 0)) {
        prpart(";");
        mendline();
    }
}

// A name x without a value gives x := 'x'; where the quotes keep x from being evaluated when the
// listing is read back.
void list_value(DAG name, DAG value) {
    lineprint(name, 0);
    prpart(" := ");
    if (value == nullptr) {
        // A name saved without a value lists as unassigning it.
        prpart("'");
        lineprint(name, 0);
        // A sequence of length 1 has no operands, so the word NULL is written in its place.
        prpart("'");
    } else if (type_of(value) == EXPSEQ && length_of(value) == 1) {
        prpart("NULL");
    } else {
        lineprint(value, 0);
    }
    prpart(";");
    mendline();
}

}  // namespace

void nyrasave(DAG save) {
    const DAG all = fld(save, 1);
    const Word n = length_of(all);
    const char* path = name_text(fld(all, n - 1));
    if (!Wopen(path, "w")) fatal(std::string("could not save into ") + path);
    printdirect = 1;
    // The last operand is the output path and is not listed: with two saved items n is 4 and k
    // takes 1 and 2.
    for (Word k = 1; k + 1 < n; ++k) {
        const DAG item = fld(all, k);
        if (type_of(item) != NAME) {
            // Not a saved name: the expression itself.
            lineprint(item, 0);
            prpart(";");
            mendline();
        } else if (DAG value = name_value(item); value != nullptr && type_of(value) == PROC) {
            list_procedure(item, value);
        } else {
            list_value(item, value);
        }
        // Resets the line position so that the next item starts as on a fresh line.
        lline = 0;
    }
    printdirect = 0;
    // A failed close is fatal, so a listing cut short, for example by a full disk, does not pass
    // for a complete one.
    if (!Wclose()) fatal(std::string("could not save into ") + path);
}

// ================================================================ file loop

namespace {

bool isdotq(std::string_view name) { return name.size() >= 2 && name.ends_with(".q"); }

// Replaces the suffix: "dir/a.q" becomes "dir/a.t", beside the input.
std::string make_text_name(std::string name) {
    if (isdotq(name)) name.resize(name.size() - 2);
    return name + ".t";
}

[[noreturn]] void lister_usage(const char* program) {
    std::fprintf(stderr, "%s: usage: [-p] [-t file.q ... | file.q ...]\n", program);
    std::exit(1);
}

// A NAME for the output path (any length: it only carries the text).
DAG path_name(const std::string& path) {
    DAG name = make_zeroed(static_cast<Word>(path.size() / 4 + 3), NAME);
    // Only the path's own bytes are copied; the zeroed node supplies the NUL after them. For
    // "terminal", 8 bytes, the node has 8 / 4 + 3 = 5 words.
    std::memcpy(name_text(name), path.data(), path.size());
    return name;
}

// Lists one input; false when it was refused for its first word.
bool list_file(const char* program, const char* path, bool text_file) {
    int fd = 0;
    if (path != nullptr) {
        fd = allocread(path);
    } else {
        adoptread(0);
    }
    openread(fd);
    getreaddesc = fd;
    start_file();
    if (!read_magic()) {
        closeread(fd);
        deallocread(fd);
        std::fprintf(stderr, "%s: %s is an incorrect or outdated .q file\n", program,
                     path != nullptr ? path : "stdin");
        swapflag = 0;
        return false;
    }
    DAG all = read_all();
    const std::string out = text_file ? make_text_name(path) : "terminal";
    // nyrasave takes the last operand as the path, so this must follow all that was read.
    all = Append2(all, path_name(out));
    nyrasave(make_node(SAVE, {all}));
    // nyrasave looks up the names' values while it prints, so they are restored only after it
    // returns.
    restore_values();
    closeread(fd);
    deallocread(fd);
    swapflag = 0;
    return true;
}

int convert_files(int argc, char** argv) {
    const char* program = argv[0];
    const char* first = nullptr;  // the argument of the last -t
    // getopt prints no message of its own; lister_usage reports the error.
    opterr = 0;
    // Options end at the first file argument ("+": the GNU getopt would
    // otherwise take a later "-p" or "-t" out of the list of files).
    for (int c; (c = getopt(argc, argv, "+pt:")) != -1;) {
        if (c == 'p') {
            verboseproc_option = 2;
            verboseproc = 2;
        } else if (c == 't') {
            // One -t switches all files to text output: "-t a.q b.q" writes a.t and b.t. If -t is
            // repeated, just the last argument is kept.
            first = optarg;
        } else {
            lister_usage(program);
        }
    }
    std::vector<const char*> files;
    if (first != nullptr) files.push_back(first);
    for (int i = optind; i < argc; ++i) files.push_back(argv[i]);

    bool refused = false;
    if (files.empty()) {
        refused = !list_file(program, nullptr, false);
    }
    // The suffix is checked as each file's turn comes, so files before a wrong name are already
    // listed when the program exits. A refused file does not stop the ones after it.
    for (const char* file : files) {
        if (!isdotq(file)) {
            std::fprintf(stderr, "%s: filename %s missing .q suffix.\n", program, file);
            lister_usage(program);
        }
        if (!list_file(program, file, first != nullptr)) refused = true;
    }
    // A file refused for its first word is no success.
    return refused ? 1 : 0;
}

}  // namespace

const char* sys_initialize() {
    // Static, so the returned pointer stays valid after the call; the next call rewrites the text.
    static std::string libpath;
    const char* dir = std::getenv("ORVEK");
    libpath = std::string(dir != nullptr ? dir : "/usr/local/orvek") + "/lib";
    return libpath.c_str();
}

int lister_main(int argc, char** argv) {
    initio();
    readcanfail = 0;
    const char* libpath = sys_initialize();
    arena_init();
    make_nametab();
    initialize(libpath);
    initialize_once();
    use_for_areas();
    init_interface_areas();
    // This sets verboseproc to 1, so it has to precede convert_files, where -p raises it to 2. It
    // also copies predefined names and shared constants, which the runtime's start-up must have
    // made.
    init_printers(1);
    return convert_files(argc, argv);
}

}  // namespace lister
