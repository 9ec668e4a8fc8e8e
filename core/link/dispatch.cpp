#include "dispatch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "errors.h"
#include "format.h"
#include "kernel.h"
#include "lexer.h"
#include "lineprint.h"
#include "numconv.h"
#include "plot.h"
#include "printf_service.h"
#include "safefile.h"
#include "settings.h"
#include "stream.h"
#include "textio.h"
#include "wsservices.h"

int optTest = 0;

int RLnum = 0;
char RLfilename[kReadlineFiles][kReadlineLine] = {};
std::FILE* RLfdescr[kReadlineFiles] = {};

namespace {

// The failure to show a help text is reported once.
bool help_failure_flag = true;

// Field i of a node, or null when the node has no such field or the field
// is raw data (a request of the wrong shape).
DAG field(const Word* d, Word i) {
    return d != nullptr && i < length_of(d) && field_holds_node(d, i) ? fld(d, i) : nullptr;
}

// Number of elements of an EXPSEQ (0 for anything else).
Word elements(const Word* seq) { return has_type(seq, EXPSEQ) ? length_of(seq) - 1 : 0; }

// A file name ending in ".q" (at least two characters) names a .q file.
bool is_qfile(const char* name) {
    std::size_t n = std::strlen(name);
    return n >= 2 && std::strcmp(name + n - 2, ".q") == 0;
}

// Runs one printing step with printdirect set.  A step that unwinds leaves
// it set, so that the recovery point prints the error where the step printed.
template <class F>
void direct(F step) {
    printdirect = 1;
    step();
    printdirect = 0;
}

// ------------------------------------------------------------- writeto

// Closes the write unit; a failed close (the file's last output lost) is
// reported once the request has done the rest of its work.
struct UnitClose {
    std::string name = Wname();
    int err = Wclose();
    void report() const {
        if (err != 0) userror("could not write to " + name + ": " + std::strerror(err));
    }
};

void redirect(DAG head, DAG args) {
    const UnitClose closed;
    DAG target = field(args, 1);
    const char* name = has_type(target, NAME) ? name_text(target) : "";
    if (std::strcmp(name, "terminal") == 0) {
        closed.report();
        return;
    }
    const char* mode = name_text(head)[0] == 'w' ? "w" : "a";
    if (!Wopen(name, mode))
        userror(std::string("cannot open file ") + name + " to write or append to");
    closed.report();
}

// ------------------------------------------------------------- readline

// A line without its trailing newlines and carriage returns, as a NAME.
DAG line_reply(char* line) {
    std::size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    return naminstall(line);
}

// One line of the current input, prompted when it is typed input.
char* read_input_line(char* buffer) {
    char* line = nullptr;
    direct([&] {
        if (r_unit0 == 0) iprintprompt("");
        line = igets(buffer, kReadlineLine);
        if (line != nullptr && shouldecho()) iprintf("%s", buffer);
    });
    return line;
}

// Removes readline slot i, moving the last open file into it.
void drop_readline_slot(int i) {
    --RLnum;
    RLfdescr[i] = RLfdescr[RLnum];
    std::memcpy(RLfilename[i], RLfilename[RLnum], kReadlineLine);
    RLfdescr[RLnum] = nullptr;
    RLfilename[RLnum][0] = '\0';
}

DAG readline(DAG args) {
    char buffer[kReadlineLine];
    if (elements(args) == 0) {
        for (;;) {
            if (read_input_line(buffer) != nullptr) return line_reply(buffer);
            if (r_unit0 == 0) return cons0;
            closeinput();
        }
    }
    DAG source = field(args, 1);
    if (!has_type(source, NAME)) userror("cannot open file for readline");
    const char* name = name_text(source);
    if (std::strcmp(name, "terminal") == 0) {
        int unit = r_unit0;
        r_unit0 = 0;
        char* line;
        try {
            line = read_input_line(buffer);
        } catch (...) {
            r_unit0 = unit;
            throw;
        }
        r_unit0 = unit;
        return line != nullptr ? line_reply(buffer) : cons0;
    }
    int slot = 0;
    while (slot < RLnum && std::strcmp(RLfilename[slot], name) != 0) ++slot;
    if (slot == RLnum) {
        if (RLnum == kReadlineFiles) userror("too many files open by readline");
        if (std::strlen(name) >= kReadlineLine) userror("file name is too long");
        std::FILE* f = fopen_nonblocking(name, "r");
        if (f == nullptr) userror(std::string("cannot open file ") + name + " for readline");
        std::strcpy(RLfilename[slot], name);
        RLfdescr[slot] = f;
        ++RLnum;
    }
    if (std::fgets(buffer, kReadlineLine, RLfdescr[slot]) != nullptr) return line_reply(buffer);
    // At its end the file is closed; its slot is freed before a failure to
    // close is reported, so that no closed file stays in the table.
    std::FILE* f = RLfdescr[slot];
    drop_readline_slot(slot);
    if (std::fclose(f) != 0) userror("error while closing readline file");
    return cons0;
}

// ------------------------------------------------------------- printing

void print_value(DAG d, int explcall) {
    direct([&] { prt(d, explcall); });
}

// ------------------------------------------------------------- read, save

const char* file_name(const Word* d) { return has_type(d, NAME) ? name_text(d) : ""; }

// The save file's stream is the write unit while the save prints; it is let
// go also when the save unwinds, so that later output does not go on into it.
struct SaveUnit {
    SaveUnit(std::FILE* stream, const char* path) { Wattach(stream, path); }
    SaveUnit(const SaveUnit&) = delete;
    SaveUnit& operator=(const SaveUnit&) = delete;
    ~SaveUnit() { Wclose(); }
};

[[noreturn]] void save_failed(const char* path, int err) {
    printdirect = 0;
    userror(std::string("could not save into ") + path + ": " + std::strerror(err));
}

void print_saved_names(DAG names, Word n) {
    for (Word i = 1; i <= n; ++i) {
        DAG name = fld(names, i);
        if (!has_type(name, NAME)) continue;
        DAG value = name_value(name);
        if (value == nullptr) continue;  // a name without a value writes nothing
        if (has_type(value, PROC)) {
            lineprint(New3(ASSIGN, name, value), 0);
            prpart("; ");
            mendline();
        } else {
            procprint = 1;
            lineprint(name, 0);
            prpart(" := ");
            if (is_empty_sequence(value))
                prpart("NULL");
            else
                lineprint(value, 0);
            prpart(";");
            mendline();
            lline = 0;
            procprint = 0;
        }
    }
}

// The text is written into a temporary file beside the target, which takes
// the target's place only once all of it is written and closed: a full disk
// leaves the old file as it was, and the error names the file and why.
void save_text(DAG names, Word n, const char* path) {
    // The save file takes the write unit's place; a writeto file open before
    // is closed, not left open and unreachable.
    const UnitClose closed;
    std::optional<SafeFile> file;
    try {
        file.emplace(path);
    } catch (const SafeFileError& e) {
        save_failed(path, e.err);
    }
    {
        SaveUnit unit(file->stream(), path);
        printdirect = 1;
        try {
            print_saved_names(names, n);
        } catch (const WriteUnitFailure& e) {
            save_failed(path, e.err);
        }
        printdirect = 0;
    }
    try {
        file->commit();
    } catch (const SafeFileError& e) {
        save_failed(path, e.err);
    }
    closed.report();
}

}  // namespace

// ------------------------------------------------------------------ nyra

DAG nyra(DAG request) {
    if (has_type(request, PARSEREQ)) {
        preparestorage();
        prtflag = 0;
        printdirect = 1;
        doparse();
        printdirect = 0;
        idoneparse();
        if (has_type(parsestat, ENDINPUT) && field(parsestat, 1) == cons1) closeinput();
        return parsestat;
    }
    if (has_type(request, EXPSEQ) && length_of(request) == 2 && fld(request, 1) != nullptr)
        request = fld(request, 1);
    if (spelled(request, "status") && name_value(request) != nullptr) {
        if (!optquiet) showstatus(name_value(request));
        preparestorage();
        return null;
    }
    if (has_type(request, STOP)) Exit(0);

    if (has_type(request, FUNCTION) && has_type(field(request, 1), NAME)) {
        DAG head = fld(request, 1);
        DAG args = field(request, 2);
        if (spelled(head, "writeto") || spelled(head, "appendto")) {
            redirect(head, args);
            return null;
        }
        if (spelled(head, "readline")) return readline(args);
        if (spelled(head, "setuserinterface")) return setinterface(args);
        if (spelled(head, "getuserinterface")) return getinterface(args);
        if (spelled(head, "lprint")) {
            direct([&] {
                prlist(args, "   ");
                mendline();
            });
            return null;
        }
        if (spelled(head, "printf")) {
            BreakLongLines = 0;
            printdirect = 1;
            DAG result;
            try {
                result = mprintf(args);
            } catch (...) {
                BreakLongLines = 1;
                throw;
            }
            BreakLongLines = 1;
            printdirect = 0;
            return result;
        }
        if (spelled(head, "print")) {
            DAG call = elements(args) == 1 ? fld(args, 1) : nullptr;
            if (has_type(call, FUNCTION) && has_type(field(call, 1), NAME)) {
                DAG inner = fld(call, 1);
                if (spelled(inner, "getuserinterface")) return getinterface(field(call, 2));
                if (spelled(inner, "setuserinterface")) return setinterface(field(call, 2));
                if (spelled(inner, "TEXT")) {
                    direct([&] { printhelp(field(call, 2)); });
                    return null;
                }
            }
            print_value(args, 1);
            return null;
        }
        if (spelled(head, "PLOT") || spelled(head, "PLOT3D")) {
            const int dimension = spelled(head, "PLOT") ? 2 : 3;
            direct([&] { plot(args, dimension); });
            return null;
        }
        if (spelled(head, "TEXT")) {
            direct([&] { printhelp(args); });
            return null;
        }
    }
    if (has_type(request, READ)) return nyraread(request);
    if (has_type(request, SAVE)) {
        nyrasave(request);
        return null;
    }
    if (has_type(request, DEBUGREQ)) {
        direct([&] { nyradebug(request); });
        return null;
    }
    print_value(request, 0);
    return null;
}

// ------------------------------------------------------------- help text

void printhelp(DAG lines) {
    const Word n = elements(lines);
    if (w_unit != nullptr && w_unit != stdout) {
        for (Word i = 1; i <= n; ++i) {
            DAG line = fld(lines, i);
            iprintf("%s", has_type(line, NAME) ? name_text(line) : "");
            mendline();
        }
        return;
    }
    char path[] = "/tmp/ovkhlp.XXXXXX";
    int fd = mkstemp(path);
    std::FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (f == nullptr) {
        if (fd >= 0) {
            close(fd);
            unlink(path);
        }
        userror("could not create a temporary file");
    }
    for (Word i = 1; i <= n; ++i) {
        DAG line = fld(lines, i);
        if (has_type(line, NAME)) std::fputs(name_text(line), f);
        std::fputc('\n', f);
    }
    // A file cut short (a full disk, a size limit) would show part of the
    // text as if it were all of it.
    const bool written = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !written) {
        unlink(path);
        userror("could not create a temporary file");
    }
    int shown = wsservices.printfile(path);
    unlink(path);
    if (!shown && help_failure_flag) {
        help_failure_flag = false;
        userror("could not display the help file");
    }
}

// ------------------------------------------------------------- trace events

namespace {

void print_exit_event(DAG event, const char* lead) {
    prpart(lead);
    lineprint(field(event, 2), 0);
    DAG where = field(event, 4);
    if (is_empty_sequence(where)) {
        prpart(" (now at top level");
    } else {
        prpart(" (now in ");
        lineprint(where, 0);
    }
    prpart(") = ");
    lineprint(field(event, 3), 0);
    prpart("}");
}

bool is_type_error(const Word* m) {
    if (!has_type(m, EXPSEQ) || length_of(m) < 4) return false;
    DAG code = fld(m, 1);
    DAG arg = fld(m, 3);
    return is_int_value(code, 9117) && has_type(arg, INTPOS);
}

}  // namespace

void nyradebug(DAG event) {
    DAG codedag = field(event, 1);
    if (!is_integer_node(codedag)) return;
    switch (NyraIntToInt(codedag)) {
    case 1:
        prpart("{--> enter ");
        lineprint(field(event, 2), 0);
        prpart(", args = ");
        lineprint(field(event, 3), 0);
        break;
    case 2:
        print_exit_event(event, "<-- exit ");
        break;
    case 10:
        print_exit_event(event, "<-- ERROR in ");
        break;
    case 3: {
        prpart("Error, ");
        DAG where = field(event, 2);
        if (!is_empty_sequence(where)) {
            prpart("(in ");
            lineprint(where, 0);
            prpart(") ");
        }
        DAG message = field(event, 3);
        if (is_type_error(message))
            typerror(message);
        else
            lineprint(message, 0);
        mendline();
        if (errorbreak > 1) closeinput();
        return;
    }
    case 5: {
        prpart(" executing statement: ");
        DAG proc = field(event, 3);
        procprint = has_type(proc, PROC) ? dagref(proc) : 0;
        try {
            lineprint(field(event, 2), 0);
        } catch (...) {
            procprint = 0;
            throw;
        }
        procprint = 0;
        break;
    }
    case 6:
        prpart(" locals defined as: ");
        lineprint(field(event, 2), 0);
        break;
    case 7:
        prpart(" ");
        lineprint(field(event, 2), 0);
        prpart(" called with arguments: ");
        lineprint(field(event, 3), 0);
        break;
    case 8:
        prpart("System error, ");
        lineprint(field(event, 2), 0);
        mendline();
        if (errorbreak > 1) closeinput();
        return;
    case 9: {
        DAG logo = field(event, 2);
        if (!optquiet && !optTest && has_type(logo, NAME)) printlogo(name_text(logo));
        return;
    }
    default:
        return;
    }
    mendline();
}

void typerror(DAG e) {
    const Word n = elements(e);
    lineprint(field(e, 2), 0);
    if (n != 4 && n != 5) {
        lineprint(e, 0);
        return;
    }
    const std::int32_t k = NyraIntToInt(fld(e, 3));
    const char* suffix = k == 1 ? "st" : k == 2 ? "nd" : k == 3 ? "rd" : "th";
    char text[64];
    DAG decl = fld(e, 4);
    if (n == 4) {
        std::snprintf(text, sizeof text, " uses a %d%s argument, ", k, suffix);
        prpart(text);
        if (has_type(decl, RANGE)) {
            lineprint(field(decl, 1), 0);
            prpart(" (of type ");
            lineprint(field(decl, 2), 0);
            prpart(")");
        } else {
            lineprint(decl, 0);
        }
        prpart(", ");
        prpart("which is missing");
        return;
    }
    std::snprintf(text, sizeof text, " expects its %d%s argument, ", k, suffix);
    prpart(text);
    lineprint(field(decl, 1), 0);
    prpart(", ");
    prpart("to be of type ");
    lineprint(field(decl, 2), 0);
    prpart(", ");
    prpart("but received ");
    lineprint(fld(e, 5), 0);
}

// ------------------------------------------------------------- read, save

DAG nyraread(DAG statement) {
    const char* name = file_name(field(statement, 1));
    if (is_qfile(name)) {
        readqfile(name, writedesc);
        return null;
    }
    if (!Ropen(name)) userror(std::string("unable to read ") + name);
    return null;
}

void nyrasave(DAG statement) {
    DAG names = field(statement, 1);
    const Word n = elements(names);
    if (n == 0) userror("could not save into ");
    const char* path = file_name(fld(names, n));
    if (is_qfile(path)) {
        saveqfile(path, names + 1, n - 1);
        return;
    }
    save_text(names, n - 1, path);
}
