// The worksheet file writer and reader: the line-buffered byte stream, the
// tokenizer, the record writers and readers, and the table that maps record
// numbers to regions while a file is read.
#include "sessfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "area.h"
#include "dagtext.h"
#include "errors.h"
#include "fontdesc.h"
#include "fonts.h"
#include "picture.h"
#include "safefile.h"
#include "textregions.h"
#include "window.h"
#include "wsservices.h"

// Default hooks that write to stderr. The second one formats errno, so errno must still hold the
// failure when it is called; a null word prints as an empty operation name.
FileMessages file_messages = {
    [](const char* message) { std::fprintf(stderr, "%s\n", message); },
    [](const char* word) {
        std::fprintf(stderr, "Error on \"%s\" operation: %s\n", word ? word : "", std::strerror(errno));
    },
    [](const char* message) { std::fprintf(stderr, "%s\n", message); },
    [](const char*, const char*, const char*, int) { return false; },
};
// load_version fills this, and write_session_file writes the header text back when has_header is
// set, so a header string survives loading and saving.
SaveHeaderRecord SaveHeader;
int DroppedOutputRecords = 0;
// An empty function rather than null, so load_globals can call it without a test.
void (*globals_changed)() = [] {};

namespace {

// A line is flushed as soon as it holds 65 bytes. The four spare bytes of Line cover what is added
// then: 65 plus the two-byte continuation mark plus the newline is 68 of 69.
constexpr int kLineLength = 65;
constexpr int kMaxRecordName = 20;
// Longest word or quoted string that a token keeps. Further bytes are read and dropped, so the
// next token still starts in the right place.
constexpr int kMaxItem = 255;
constexpr int kHeaderLength = 62;
// Font ids that a file may name: the font table grows to hold the id.
constexpr int kMaxFontId = 4095;
// X pixmaps are at most this wide and high.
constexpr int kMaxRasterSide = 32767;
// Record numbers beyond this are refused whatever the file's size.
constexpr long kMaxRecordNumber = 1L << 24;
// Large enough that the checks against FileSize do not bind for a pipe, while fixed caps such as
// kMaxRecordNumber still apply.
constexpr long kUnknownSize = LONG_MAX / 4;

// Indexed by the code passed to file_io_error, so the order must match the numeric values of the
// SF_ codes. SF_IO has no entry here: its message comes from errno.
const char* const kErrorText[] = {
    "",
    "The specified file does not\ncontain a valid Orvek worksheet.",
    "The specified worksheet was created\nby a more recent version of Orvek.",
    "Insufficient memory is available\nto load the specified worksheet.",
    "The worksheet appears to be truncated.\nSome information may be missing.",
};

// Thrown by file_io_error after the message has been shown. The catchers therefore just set the
// result to 1 and do not report again.
struct FileUnwind {
    int code;
};

// ---- Shared state of the open file ----
std::FILE* File = nullptr;
char Line[kLineLength + 4];
int LineFill = 0;
// True while the contents of a quoted string are written; sf_writebytes needs it to decide whether
// a blank at the end of a line gets a continuation mark.
bool InString = false;
bool AtEof = false;
// Bytes given back, the next one to read last: a string's escape may give
// back the two digits that followed its first one.
int Pushback[2];
int Pushed = 0;
// Bytes of the file being read (kUnknownSize for a pipe): no count or
// record number read from it may exceed them.
long FileSize = 0;
// Bytes taken from the file: reading ends at FileSize, so a file that
// never ends (a device such as /dev/zero) reads as the bytes it measured.
long Consumed = 0;
bool FromMotif = false;      // the file was written by this interface

// Record number to region, null where no region is known. The table does not own the regions, and
// it is cleared before each read so that numbers of an earlier file cannot resolve to stale
// pointers.
std::vector<SessionRegion*> RegionIndex;
// Set by a region reader that met the end of its own record.
bool RecordClosed = false;

// Reports the error and leaves by exception, so code after a call is not reached. For SF_IO the
// caller must have errno set beforehand.
[[noreturn]] void file_io_error(int code) {
    if (code == SF_IO)
        file_messages.file_error(nullptr);
    else
        file_messages.error(kErrorText[code]);
    throw FileUnwind{code};
}

// Reading and writing share this state, and an operation that was abandoned by an exception may
// leave a partial line, InString set or bytes pushed back. All of it is cleared here; FileSize is
// set separately by use_for_reading.
void open_stream(std::FILE* f) {
    File = f;
    LineFill = 0;
    InString = false;
    AtEof = false;
    Pushed = 0;
    Consumed = 0;
}

// ---------------------------------------------------------------- writing

void line_out() {
    // Without this test, flushing right after a full line went out would add an empty line.
    if (LineFill == 0) return;
    Line[LineFill++] = '\n';
    if (std::fwrite(Line, 1, LineFill, File) != static_cast<std::size_t>(LineFill)) {
        // A short write need not set errno, and the message is built from it, so a general I/O
        // error is filled in.
        if (errno == 0) errno = EIO;
        file_io_error(SF_IO);
    }
    LineFill = 0;
}

// ---------------------------------------------------------------- reading

struct Token {
    int kind = -1;    // -1 end of file, 0 record end, 1-15 record start, 7 integer, 8 string or word, 16 unknown record
    // 0 for a record start, 1 for everything else. A caller that does not want a token with simple
    // 0 must skip that record through its closing brace.
    int simple = 1;
    long value = 0;
    bool in_range = true;  // the integer fits an int
    std::string text;
};
// The one token buffer. get_token returns a reference to it and overwrites it on each call, so a
// Token& held across another read shows the newer token.
Token Tok;

// The region kinds T_SCP_R to T_GRH_R must stay consecutive, because load_scope_region tests them
// as a range.
enum {
    T_EOF = -1, T_END_RECORD = 0, T_VERSION = 1, T_GLOBALS = 2, T_FONT = 3, T_DAG = 4, T_TEXT = 5,
    T_END = 6, T_INT = 7, T_STRING = 8, T_RASTER = 9, T_SCP_R = 10, T_INP_R = 11, T_OUT_R = 12,
    T_COM_R = 13, T_SEP_R = 14, T_GRH_R = 15, T_UNKNOWN = 16,
};

struct Keyword {
    const char* name;
    int kind;
};
constexpr Keyword session_keywords[] = {
    {"VERSION", T_VERSION}, {"GLOBALS", T_GLOBALS}, {"FONT", T_FONT},   {"DAG", T_DAG},
    {"TEXT", T_TEXT},       {"END", T_END},         {"RASTER", T_RASTER}, {"SCP_R", T_SCP_R},
    {"INP_R", T_INP_R},     {"OUT_R", T_OUT_R},     {"COM_R", T_COM_R}, {"SEP_R", T_SEP_R},
    {"GRH_R", T_GRH_R},
};

bool is_delimiter(int c) {
    return c == '\n' || c == '\r' || c == '\t' || c == ' ' || c == '"' || c == '{' || c == '}';
}

// One byte of a string's contents: false at its end (closing quote, an
// unescaped brace, which stays in the input, or the end of the file).
bool sf_get_str_char(int* out) {
    // Bytes come through sf_getc_s, so line breaks inside a string vanish and text that the writer
    // wrapped over several lines is joined again.
    for (;;) {
        int c = sf_getc_s();
        if (c == EOF || c == '"') return false;
        if (c == '{' || c == '}') {
            // Giving the brace back lets an unclosed string end at its record's end, which
            // get_token then still sees.
            sf_ungetc(c);
            return false;
        }
        if (c != '\\') {
            *out = c;
            return true;
        }
        int e = sf_getc_s();
        if (e == EOF) return false;
        if (e == '+') continue;  // continuation mark of a line ending in a blank
        if (e == '"' || e == '\\' || e == '{' || e == '}') {
            *out = e;
            return true;
        }
        if (e >= '0' && e <= '7') {
            // Three octal digits give a byte.  Fewer are no escape: the
            // backslash and its first digit are dropped as for any other
            // byte, and what followed the digit is read as it stands.
            auto octal = [](int c) { return c >= '0' && c <= '7'; };
            const int d1 = sf_getc_s();
            if (!octal(d1)) {
                if (d1 != EOF) sf_ungetc(d1);
                continue;
            }
            // Three digits are combined in base 8: \101 gives 64 + 0 + 1 = 65, and \777 gives 511,
            // which the mask cuts to 255. With \12x the third byte is no digit, so x and then 2
            // are given back and the string continues with "2x".
            const int d2 = sf_getc_s();
            if (!octal(d2)) {
                if (d2 != EOF) sf_ungetc(d2);
                sf_ungetc(d1);
                continue;
            }
            *out = ((e - '0') * 64 + (d1 - '0') * 8 + (d2 - '0')) & 0xFF;
            return true;
        }
        // Anything else after a backslash: both dropped.
    }
}

// Reads a string's contents after its opening quote, keeping at most max
// bytes; the rest up to its end is read and dropped.
std::string sf_readstring(std::size_t max) {
    std::string s;
    int c;
    while (sf_get_str_char(&c))
        if (s.size() < max) s += static_cast<char>(c);
    return s;
}

// Collects bytes into item until a delimiter, then classifies it by its first byte. A quote or a
// closing brace is complete by itself, while an opening brace goes on to gather the record name
// behind it.
Token& get_token() {
    Tok.kind = T_EOF;
    Tok.simple = 1;
    Tok.value = 0;
    Tok.in_range = true;
    Tok.text.clear();
    std::string item;
    for (;;) {
        int c = sf_getc();
        if (c == EOF) {
            AtEof = true;
            break;
        }
        if (!item.empty()) {
            if (is_delimiter(c)) {
                // The delimiter may mean something itself: in "5}" the integer ends at the brace,
                // which must come back as the next token.
                sf_ungetc(c);
                break;
            }
        } else {
            if (c == '"' || c == '}') {
                item += static_cast<char>(c);
                break;
            }
            if (c == '{') {
                item += '{';
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        }
        // Control and non-ASCII bytes are ignored even in the middle of a word.
        if (c < 0x20 || c > 0x7F) continue;
        if (item.size() < kMaxItem) {
            item += static_cast<char>(c);
        }
    }
    // Nothing but white space was left, so the kind is still T_EOF. A word cut off by the end of
    // the file is returned normally, and the following call reports the end.
    if (item.empty()) return Tok;
    const char first = item[0];
    if (first == '"') {
        Tok.kind = T_STRING;
        Tok.text = sf_readstring(kMaxItem);
        return Tok;
    }
    if (first == '{') {
        Tok.simple = 0;
        Tok.text = item.substr(1);
        Tok.kind = T_UNKNOWN;
        // Names match exactly, including case. A name outside the table stays T_UNKNOWN with
        // simple 0, which lets readers skip records they do not know.
        if (!Tok.text.empty() && std::isalpha(static_cast<unsigned char>(Tok.text[0])))
            for (const Keyword& k : session_keywords)
                if (Tok.text == k.name) Tok.kind = k.kind;
        return Tok;
    }
    if (first == '}') {
        Tok.kind = T_END_RECORD;
        return Tok;
    }
    if (std::isdigit(static_cast<unsigned char>(first)) || first == '+' || first == '-') {
        Tok.kind = T_INT;
        errno = 0;
        // Digits are read up to the first byte that is none, so "12ab" counts as 12.
        long v = std::strtol(item.c_str(), nullptr, 10);
        // strtol reports overflow of long through errno; the comparison catches values that fit a
        // long but not an int.
        Tok.in_range = errno != ERANGE && v >= INT_MIN && v <= INT_MAX;
        Tok.value = Tok.in_range ? v : 0;
        return Tok;
    }
    // An unquoted word has the same kind as a quoted string, so demand_string accepts either.
    Tok.kind = T_STRING;
    Tok.text = item;
    return Tok;
}

// Reads tokens up to and including the end of the record whose start was
// the last token read.
void skip_to_eo_record() {
    // The record already opened counts as one. For "{A {B 1} 2}" with {A just read, the depth goes
    // 1, 2, 1, 0. The end of the file stops the loop silently, and the caller's next read meets it
    // again.
    long depth = 1;
    while (depth > 0) {
        Token& t = get_token();
        if (t.kind == T_EOF) return;
        if (t.kind == T_END_RECORD)
            depth--;
        else if (t.simple == 0)
            depth++;
    }
}

// The next token of the wanted kind.  A record end, or in strict mode any
// other token, is an invalid file; in lenient mode other tokens are passed
// over (nested records whole).
Token& demand_token(int kind, bool strict) {
    // The wanted kind is tested first, so a record start can be demanded as well as a plain value.
    // Running out of input is reported as truncation, not as an invalid file.
    for (;;) {
        Token& t = get_token();
        if (t.kind == kind) return t;
        if (t.kind == T_EOF) file_io_error(SF_TRUNCATED);
        if (t.kind == T_END_RECORD || strict) file_io_error(SF_INVALID);
        if (t.simple == 0) skip_to_eo_record();
    }
}

// A required integer field within lo..hi.
int demand_int(long lo, long hi) {
    Token& t = demand_token(T_INT, true);
    // in_range has to be tested separately: a number too big for an int has value 0, which would
    // otherwise pass a range that includes 0.
    if (!t.in_range || t.value < lo || t.value > hi) file_io_error(SF_INVALID);
    return static_cast<int>(t.value);
}

std::string demand_string() { return demand_token(T_STRING, true).text; }

// Skips white space up to a string's opening quote.
void demand_string_start() {
    // Works on bytes because get_token would read the string itself and cut it at kMaxItem;
    // load_text needs the whole contents.
    for (;;) {
        int c = sf_getc();
        if (c == '"') return;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        file_io_error(c == EOF ? SF_TRUNCATED : SF_INVALID);
    }
}

// ---- Region index table ----

void reset_region_idx_table() { std::fill(RegionIndex.begin(), RegionIndex.end(), nullptr); }

// The index must not be negative, which load_region ensures. A repeated number replaces the
// earlier region, and a null region clears the entry.
void store_region_idx(int index, SessionRegion* r) {
    if (index >= static_cast<int>(RegionIndex.size())) {
        try {
            // The new size exceeds both the old size and the index: index 0 on an empty table
            // gives 128 entries, and index 500 on 128 entries gives 628.
            RegionIndex.resize(std::max(RegionIndex.size(), static_cast<std::size_t>(index)) + 128, nullptr);
        } catch (const std::bad_alloc&) {
            // The reading entry points catch FileUnwind alone, so running out of memory here is
            // turned into that.
            file_io_error(SF_NO_MEMORY);
        }
    }
    RegionIndex[index] = r;
}

SessionRegion* lookup_region_idx(int index) {
    return index >= 0 && index < static_cast<int>(RegionIndex.size()) ? RegionIndex[index] : nullptr;
}

// ---- Record readers ----

void load_version() {
    // Clears what an earlier file left, above all has_header, which is set below only when the
    // record carries a header string.
    SaveHeader = SaveHeaderRecord{};
    SaveHeader.major = demand_int(INT_MIN, INT_MAX);
    // Tested before the remaining fields are read, so a newer file gets its own message even if
    // they are laid out differently.
    if (SaveHeader.major > 1) file_io_error(SF_NEWER);
    SaveHeader.minor = demand_int(INT_MIN, INT_MAX);
    SaveHeader.interface_name = demand_string();
    SaveHeader.interface_version = demand_string();
    FromMotif = SaveHeader.interface_name == "X11/Motif";
    Token& t = get_token();
    if (t.kind == T_STRING) {
        SaveHeader.has_header = true;
        SaveHeader.header = t.text;
        // Moves Tok past the optional header, so that the test below sees the token that follows
        // it.
        get_token();
    }
    // If the record's end was already read, skipping would run on into the records behind it.
    if (Tok.kind != T_END_RECORD && Tok.kind != T_EOF) skip_to_eo_record();
}

void load_globals() {
    int pi = demand_int(INT_MIN, INT_MAX);
    int pd = demand_int(INT_MIN, INT_MAX);
    set_pi_globals(pi);
    // The display bits are taken over only from a file that this interface wrote; otherwise the
    // current settings stay.
    if (FromMotif) set_pd_globals(pd);
    skip_to_eo_record();
    globals_changed();
}

void load_font() {
    FontDescriptor fd;
    int id = demand_int(0, kMaxFontId);
    std::string xname = demand_string();
    std::string family = demand_string();
    std::string suggested = demand_string();
    fd.weight = demand_int(INT_MIN, INT_MAX);
    fd.point_size = demand_int(INT_MIN, INT_MAX);
    fd.flags = demand_int(INT_MIN, INT_MAX);
    std::string ps_font = demand_string();
    fd.ps_size = demand_int(INT_MIN, INT_MAX);
    skip_to_eo_record();
    // xname and ps_font point into local strings and are valid only during the install_font call,
    // while family and suggested_ps get copies that are not freed here.
    fd.xname = xname.data();
    fd.family = copy_string(family.c_str());
    fd.suggested_ps = copy_string(suggested.c_str());
    // The writer stores a null name as an empty string, so an empty one becomes null again.
    fd.ps_font = ps_font.empty() ? nullptr : ps_font.data();
    install_font(&fd, id);
}

struct LoadedText {
    int font = 0;
    std::string bytes;
};

// The TEXT subrecord whose start was just read, through its end.
LoadedText load_text() {
    LoadedText t;
    // Any integer is accepted here; set_text_font later ignores an id that is not in the font
    // table.
    t.font = demand_int(INT_MIN, INT_MAX);
    // A text cannot hold more bytes than the file.
    int length = demand_int(0, std::min<long>(FileSize, INT_MAX));
    demand_string_start();
    int c;
    // The string is read to its end even when it holds more than length bytes. If it holds fewer,
    // the text is simply shorter, which is why callers use bytes.size() and not the stored length.
    while (sf_get_str_char(&c))
        if (static_cast<int>(t.bytes.size()) < length) t.bytes += static_cast<char>(c);
    skip_to_eo_record();
    return t;
}

bool font_known(int id) {
    return id >= 0 && id < static_cast<int>(FontArray.size()) && FontArray[id] != nullptr;
}

void set_text_font(TextLine* tl, int font) {
    // With an unknown id the line keeps the font it was created with.
    if (font_known(font)) tl->font = font;
}

SessionRegion* load_input_region() {
    Token* t = &get_token();
    // Used when the record has no prompt string; inp_save leaves the string out when the region
    // has no prompt.
    std::string prompt_text = "> ";
    if (t->kind == T_STRING) {
        prompt_text = t->text;
        t = &get_token();
    }
    while (t->kind != T_TEXT) {
        // An input record without a TEXT subrecord makes the whole file invalid, unlike an output
        // record without contents, which is just left out.
        if (t->kind == T_END_RECORD || t->kind == T_EOF) file_io_error(SF_INVALID);
        if (t->simple == 0) skip_to_eo_record();
        t = &get_token();
    }
    // Read before the region is created, so an error in the text leaves no half-built region
    // behind.
    LoadedText text = load_text();
    SessionRegion* r = create_region();
    init_input(r, static_cast<int>(text.bytes.size()), prompt_text.c_str());
    TextLine* tl = static_cast<InputRegionData*>(r->data)->text;
    tl_quick_append(tl, text.bytes.data(), static_cast<int>(text.bytes.size()));
    insert_region(r, INSERT_AT_END, nullptr, 0);
    set_text_font(tl, text.font);
    return r;
}

SessionRegion* load_comment_region() {
    demand_token(T_TEXT, false);
    LoadedText text = load_text();
    SessionRegion* r = create_region();
    init_comment(r, static_cast<int>(text.bytes.size()));
    TextLine* tl = static_cast<CommentRegionData*>(r->data)->text;
    tl_quick_append(tl, text.bytes.data(), static_cast<int>(text.bytes.size()));
    insert_region(r, INSERT_AT_END, nullptr, 0);
    set_text_font(tl, text.font);
    return r;
}

// Returns null when the record holds neither an expression nor a text, or
// its expression cannot be read.
SessionRegion* load_output_region() {
    int input_index = demand_int(INT_MIN, INT_MAX);
    Token& t = get_token();
    if (t.kind != T_DAG && t.kind != T_TEXT) {
        // The record's own end has been consumed, and load_region must not look for it a second
        // time.
        if (t.kind == T_END_RECORD || t.kind == T_EOF) RecordClosed = true;
        if (t.simple == 0) skip_to_eo_record();
        return nullptr;
    }
    // Everything that can fail is read before the region is made.
    LoadedText text;
    if (t.kind == T_TEXT) text = load_text();
    SessionRegion* r = output_create(OUTPUT_TEXT);
    auto* d = static_cast<OutputRegionData*>(r->data);
    // t refers to the shared token. After load_text it holds the end of the TEXT record, so this
    // test is true only for a DAG, for which no further token has been read yet.
    if (t.kind == T_DAG) {
        initarea(&d->area, 0, "LD_DAG");
        d->has_area = true;
        sf_getc();  // the blank after the record name
        DAG e = ReadDAG(File, &d->area);
        // Both marks are set once the expression is in the area, so they stand behind it.
        setmark(&d->area, &d->expr_mark);
        setmark(&d->area, &d->layout_mark);
        skip_to_eo_record();
        if (e == READDAG_FAILED || e == nullptr) {
            // The region has not been inserted or linked to an input yet, so it can be taken apart
            // here: contents, destructor, then memory.
            out_destroy(r);
            r->~SessionRegion();
            std::free(r);
            // Only a failed read is counted for the notice at the end; a null expression is
            // dropped without one.
            if (e == READDAG_FAILED) DroppedOutputRecords++;
            return nullptr;
        }
        d->expr = e;
    } else {
        d->text = tl_create(r, DefaultOutputFID, static_cast<int>(text.bytes.size()), nullptr, 0);
        tl_quick_append(d->text, text.bytes.data(), static_cast<int>(text.bytes.size()));
        set_text_font(d->text, text.font);
    }
    // out_save writes 0 for an output without an input. The lookup finds regions loaded earlier in
    // the file, and the type is checked because the number may belong to a region of another kind.
    if (input_index > 0) {
        SessionRegion* input = lookup_region_idx(input_index);
        if (input && input->type == INPUT_REGION) {
            add_to_output_list(input, r);
            d->input = input;
        }
    }
    insert_region(r, INSERT_AT_END, nullptr, 0);
    return r;
}

Raster load_raster() {
    Raster raster;
    raster.width = demand_int(1, kMaxRasterSide);
    raster.height = demand_int(1, kMaxRasterSide);
    raster.depth = demand_int(1, 32);
    raster.bytes_per_row = demand_int(0, INT_MAX);
    // One bit per pixel with rows padded to whole bytes: a width of 10 needs (10 + 7) / 8 = 2
    // bytes.
    if (raster.bytes_per_row != (raster.width + 7) / 8) file_io_error(SF_INVALID);
    const long bytes = static_cast<long>(raster.height) * raster.bytes_per_row;
    // Two hexadecimal digits per byte must fit in the file.
    if (bytes > FileSize / 2) file_io_error(SF_INVALID);
    // The size is merely claimed by the file, so at most 1 MiB is reserved up front; beyond that
    // the vector grows as digits really arrive.
    raster.data.reserve(std::min(bytes, 1L << 20));
    // Passes over blanks and line breaks between digits, which allows the writer to wrap the data
    // anywhere, even within a pair.
    auto significant = [] {
        for (;;) {
            int c = sf_getc();
            if (c == EOF) file_io_error(SF_TRUNCATED);
            if (c > ' ' && c < 0x7F) return c;
        }
    };
    auto hex = [](int c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        file_io_error(SF_INVALID);
    };
    for (long i = 0; i < bytes; i++) {
        // Two statements, because the order in which the operands of one expression are evaluated
        // is not fixed. "A5" gives 10 * 16 + 5 = 165.
        int hi = hex(significant());
        int lo = hex(significant());
        raster.data.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    skip_to_eo_record();
    return raster;
}

SessionRegion* load_graphic_region() {
    demand_token(T_RASTER, false);
    // The complete raster is read first, so truncated or malformed data creates no region.
    Raster raster = load_raster();
    SessionRegion* r = create_region();
    picture_init(r, None, raster.width, raster.height, raster.depth, &raster);
    insert_region(r, INSERT_AT_END, nullptr, 0);
    return r;
}

SessionRegion* load_sep_region() {
    SessionRegion* r = create_region();
    init_separator(r);
    insert_region(r, INSERT_AT_END, nullptr, 0);
    return r;
}

// Declared ahead because scopes and regions call each other: a scope may contain further scopes.
void load_region(int kind);

void load_scope_region() {
    demand_int(INT_MIN, INT_MAX);  // the region count: not needed
    for (;;) {
        Token& t = get_token();
        // At the end of the file this returns quietly, and read_session_records then meets the
        // same end and reports the truncation.
        if (t.kind == T_EOF || t.kind == T_END_RECORD) return;
        if (t.kind >= T_SCP_R && t.kind <= T_GRH_R)
            load_region(t.kind);
        else if (t.simple == 0)
            skip_to_eo_record();
    }
}

// A region record whose start was just read, through its end.
void load_region(int kind) {
    // Every record takes bytes of the file: no record number can exceed its size.
    int index = demand_int(0, std::min(FileSize, kMaxRecordNumber));
    // The second number of each region record, written as 0 here, is required but not used.
    demand_int(INT_MIN, INT_MAX);
    RecordClosed = false;
    SessionRegion* r = nullptr;
    switch (kind) {
    // Returns at once since load_scope_region has already consumed the scope's closing brace. A
    // scope gets no entry in the index table.
    case T_SCP_R: load_scope_region(); return;
    case T_INP_R: r = load_input_region(); break;
    case T_COM_R: r = load_comment_region(); break;
    case T_OUT_R: r = load_output_region(); break;
    case T_SEP_R: r = load_sep_region(); break;
    case T_GRH_R: r = load_graphic_region(); break;
    default: break;
    }
    // r is null for an output that was left out, so its number resolves to nothing.
    store_region_idx(index, r);
    // The rest of the record: fields and subrecords this reader does not use.
    if (!RecordClosed) skip_to_eo_record();
}

void read_session_records() {
    Token& first = get_token();
    if (first.kind != T_VERSION) file_io_error(SF_INVALID);
    load_version();
    for (;;) {
        Token& t = get_token();
        switch (t.kind) {
        // The END record is required. Regions loaded before the truncation stay in the worksheet
        // although the read reports failure.
        case T_EOF: file_io_error(SF_TRUNCATED);
        case T_END: return;
        case T_GLOBALS: load_globals(); break;
        case T_FONT: load_font(); break;
        case T_SCP_R:
        case T_INP_R:
        case T_OUT_R:
        case T_COM_R:
        case T_SEP_R:
        case T_GRH_R: load_region(t.kind); break;
        default:
            // Stray numbers and strings between records are ignored, and unknown records are
            // skipped whole.
            if (t.simple == 0) skip_to_eo_record();
            break;
        }
    }
}

// Reads from f, measuring its size where it can be measured.
void use_for_reading(std::FILE* f) {
    open_stream(f);
    FileSize = kUnknownSize;
    // Seeking fails on a pipe, which leaves the size unknown. Otherwise the stream is rewound, so
    // reading starts at its first byte wherever it stood before.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size >= 0) FileSize = size;
        std::rewind(f);
    }
}

// Opens path for reading; the open failure is error 5.
std::FILE* open_for_reading(const char* path) {
    std::FILE* f = fopen_nonblocking(path, "r");
    if (!f) file_io_error(SF_IO);
    use_for_reading(f);
    return f;
}

void close_reading() {
    // File is null when opening failed, so this can be called on every path.
    if (File) std::fclose(File);
    File = nullptr;
}

void region_save(SessionRegion* r) { region_op<OP_SAVE>(r->type)(r); }

}  // namespace

// ---------------------------------------------------------------- globals

int get_pi_globals() { return (ReplaceMode ? 1 : 0) | (InputSeparators ? 2 : 0); }
int get_pd_globals() { return (StatusBarVisible ? 1 : 0) | (ShowRegionBoundaries ? 2 : 0); }
void set_pi_globals(int bits) {
    ReplaceMode = (bits & 1) != 0;
    InputSeparators = (bits & 2) != 0;
}
void set_pd_globals(int bits) {
    StatusBarVisible = (bits & 1) != 0;
    ShowRegionBoundaries = (bits & 2) != 0;
}

// ---------------------------------------------------------- byte streams

void sf_writebytes(const char* bytes, int n) {
    for (int i = 0; i < n; i++) {
        const char c = bytes[i];
        Line[LineFill++] = c;
        if (LineFill >= kLineLength) {
            // A full line inside a string must not end in a blank, so a backslash and a plus
            // follow it; sf_get_str_char drops that pair again.
            if (InString && c == ' ') {
                Line[LineFill++] = '\\';
                Line[LineFill++] = '+';
            }
            line_out();
        }
    }
}

void sf_writeatom(const char* bytes, int n) {
    // A line break ends a word for get_token, so a number or record name must not be split. With
    // 63 bytes in the line, "1234" would reach 67, so the line goes out first.
    if (LineFill + n > kLineLength) line_out();
    sf_writebytes(bytes, n);
}

void sf_puts(const char* text) { sf_writebytes(text, static_cast<int>(std::strlen(text))); }

void sf_putc(int byte) {
    const char c = static_cast<char>(byte);
    sf_writebytes(&c, 1);
}

void sout_char(int byte) {
    const unsigned char c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c <= 0x7E) {
        // These four bytes would end the string or start an escape when read back, so a backslash
        // goes before them.
        if (c == '"' || c == '\\' || c == '{' || c == '}') sf_writebytes("\\", 1);
        sf_putc(c);
        return;
    }
    char escape[5];
    // Three digits are written even for small values, because the reader takes fewer for no
    // escape: a newline becomes \012. A line break inside the escape does no harm, as strings are
    // read without line breaks.
    std::snprintf(escape, sizeof escape, "\\%03o", c);
    sf_writebytes(escape, 4);
}

void sout_int(int value) {
    sf_writebytes(" ", 1);
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%d", value);
    sf_writeatom(digits, n);
}

void sout_quoted_bytes(const char* bytes, int n) {
    sf_writebytes(" \"", 2);
    // Set after the opening quote and cleared before the closing one, so the continuation mark can
    // appear only among the contents. The length is explicit, so zero bytes are written too.
    InString = true;
    for (int i = 0; i < n; i++) sout_char(static_cast<unsigned char>(bytes[i]));
    InString = false;
    sf_writebytes("\"", 1);
}

void sout_quoted_string(const char* text) {
    sout_quoted_bytes(text ? text : "", text ? static_cast<int>(std::strlen(text)) : 0);
}

void start_record(const char* name) {
    char atom[kMaxRecordName + 2];
    int n = std::snprintf(atom, sizeof atom, "{%.*s", kMaxRecordName, name);
    sf_writeatom(atom, n);
}

void end_record() { sf_writebytes("}", 1); }

void write_text_record(int font, const char* bytes, int n) {
    start_record("TEXT");
    sout_int(font);
    sout_int(n);
    sout_quoted_bytes(bytes, n);
    end_record();
}

void write_dag_record(const Word* dag) {
    start_record("DAG");
    // load_output_region drops exactly one byte after the record name before it calls ReadDAG, and
    // this blank is that byte.
    sf_writebytes(" ", 1);
    WriteDAG(dag, File);
    end_record();
}

void write_raster_record(const Raster& raster) {
    start_record("RASTER");
    sout_int(raster.width);
    sout_int(raster.height);
    sout_int(raster.depth);
    sout_int(raster.bytes_per_row);
    sf_writebytes(" ", 1);
    static const char kHex[] = "0123456789ABCDEF";
    // The reader expects height times bytes_per_row bytes, so data must hold exactly that many.
    for (std::uint8_t b : raster.data) {
        const char pair[2] = {kHex[b >> 4], kHex[b & 15]};
        sf_writebytes(pair, 2);
    }
    end_record();
}

// The fields have no names in the file; their order must match load_font.
void write_font_descriptor(int id, FontDescriptor* fd) {
    start_record("FONT");
    sout_int(id);
    sout_quoted_string(fd->xname);
    sout_quoted_string(fd->family);
    sout_quoted_string(fd->suggested_ps);
    sout_int(fd->weight);
    sout_int(fd->point_size);
    sout_int(fd->flags);
    sout_quoted_string(fd->ps_font);
    sout_int(fd->ps_size);
    end_record();
}

int sf_getc() {
    // Returned bytes come first and last in, first out. They are not counted in Consumed again,
    // since they were counted when taken from the file.
    if (Pushed > 0) return Pushback[--Pushed];
    if (AtEof || !File) return EOF;
    int c = Consumed < FileSize ? getc_unlocked(File) : EOF;
    if (c == EOF) AtEof = true;
    else Consumed++;
    return c;
}

int sf_getc_s() {
    for (;;) {
        int c = sf_getc();
        if (c != '\n' && c != '\r') return c;
    }
}

void sf_ungetc(int byte) {
    // Room for two bytes. EOF must not be given back, because the mask would turn it into byte
    // 255; the callers test for it first.
    if (Pushed < 2) Pushback[Pushed++] = byte & 0xFF;
    AtEof = false;
}

// ------------------------------------------------------------ whole files

int write_session_file(const char* path, int region_count) {
    int result = 0;
    try {
        std::unique_ptr<SafeFile> target;
        try {
            target = std::make_unique<SafeFile>(path);
            open_stream(target->stream());
        } catch (const SafeFileError& e) {
            // The message is made from errno, so the error carried by the exception is put there
            // before reporting.
            errno = e.err;
            file_io_error(SF_IO);
        }
        start_record("VERSION");
        sout_int(1);
        sout_int(0);
        // load_version compares against exactly this string to decide whether the display settings
        // apply.
        sout_quoted_string("X11/Motif");
        sout_quoted_string("1.0");
        if (SaveHeader.has_header)
            sout_quoted_bytes(SaveHeader.header.data(),
                              static_cast<int>(std::min<std::size_t>(SaveHeader.header.size(), kHeaderLength)));
        end_record();
        start_record("GLOBALS");
        sout_int(get_pi_globals());
        sout_int(get_pd_globals());
        end_record();
        write_font_list();
        start_record("SCP_R");
        // Region number 1, the unused second number, then the region count, which the reader
        // requires but ignores.
        sout_int(1);
        sout_int(0);
        sout_int(region_count);
        for (SessionRegion* r = FirstRegion; r; r = r->next) region_save(r);
        end_record();
        start_record("END");
        end_record();
        // The last line is rarely full. Without this flush its bytes, usually the END record among
        // them, would not reach the file.
        line_out();
        try {
            // Reached only when every record and the final flush succeeded; any earlier error
            // leaves the block without committing.
            target->commit();
        } catch (const SafeFileError& e) {
            errno = e.err;
            file_io_error(SF_IO);
        }
    } catch (const FileUnwind&) {
        result = 1;
    } catch (const UserError& e) {
        // Unlike FileUnwind, this error has not been reported yet.
        file_messages.error(e.what());
        result = 1;
    }
    // The stream belongs to the SafeFile, so it is forgotten here and not closed.
    File = nullptr;
    return result;
}

namespace {

// Reads the records of the open file f (closed afterwards) into the list.
int read_session_records_of(std::FILE* f, const char* path) {
    int result = 0;
    DroppedOutputRecords = 0;
    try {
        if (f)
            use_for_reading(f);
        else
            open_for_reading(path);
        reset_region_idx_table();
        read_session_records();
    } catch (const FileUnwind&) {
        result = 1;
    }
    // Runs after success and failure alike, and also closes a stream that the caller passed in.
    close_reading();
    if (DroppedOutputRecords > 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "%d output region%s could not be read\nand %s left out of the worksheet.",
                      DroppedOutputRecords, DroppedOutputRecords == 1 ? "" : "s",
                      DroppedOutputRecords == 1 ? "was" : "were");
        file_messages.notice(text);
    }
    return result;
}

}  // namespace

int read_session_file(const char* path) { return read_session_records_of(nullptr, path); }

int read_session_stream(std::FILE* file) { return read_session_records_of(file, nullptr); }

int check_session_file(const char* path) {
    int result = 0;
    // load_version overwrites SaveHeader, but a mere check must not change the header of the
    // worksheet in use.
    SaveHeaderRecord kept = SaveHeader;
    try {
        open_for_reading(path);
        if (get_token().kind != T_VERSION) file_io_error(SF_INVALID);
        load_version();
    } catch (const FileUnwind&) {
        result = 1;
    }
    close_reading();
    SaveHeader = kept;
    return result;
}

// ---------------------------------------------------- region save records

int inp_save(SessionRegion* r) {
    auto* d = static_cast<InputRegionData*>(r->data);
    start_record("INP_R");
    sout_int(r->index);
    sout_int(0);
    if (d->prompt) sout_quoted_string(d->prompt);
    write_text_record(d->text->font, d->text->buffer, d->text->length);
    end_record();
    return 0;
}

int com_save(SessionRegion* r) {
    auto* d = static_cast<CommentRegionData*>(r->data);
    start_record("COM_R");
    sout_int(r->index);
    sout_int(0);
    write_text_record(d->text->font, d->text->buffer, d->text->length);
    end_record();
    return 0;
}

int out_save(SessionRegion* r) {
    auto* d = static_cast<OutputRegionData*>(r->data);
    start_record("OUT_R");
    sout_int(r->index);
    sout_int(0);
    // Reading resolves this number only if the input's record comes earlier in the file.
    sout_int(d->input ? d->input->index : 0);
    // The expression goes first because load_output_region takes the first subrecord it finds. A
    // text written after it is passed over when the rest of the record is skipped.
    if (d->expr) write_dag_record(d->expr);
    if (d->kind != OUTPUT_TYPESET && d->text)
        write_text_record(d->text->font, d->text->buffer, d->text->length);
    end_record();
    return 0;
}

void install_session_file_services() {
    // The table is indexed by operation times kRegionTypes plus region type. These entries must be
    // in place before a worksheet is written, since region_save dispatches through them.
    RegionSelJumps[OP_SAVE * kRegionTypes + INPUT_REGION] = region_handler<OP_SAVE>(inp_save);
    RegionSelJumps[OP_SAVE * kRegionTypes + COMMENT_REGION] = region_handler<OP_SAVE>(com_save);
    RegionSelJumps[OP_SAVE * kRegionTypes + OUTPUT_REGION] = region_handler<OP_SAVE>(out_save);
    write_font_record = write_font_descriptor;
    font_to_ifd = describe_font;
    ifd_to_font = find_similar_font;
    // Code that calls through these hooks shares the line buffer and pushback used here, so its
    // bytes stay in order with those of the records.
    wsservices.sf_puts = sf_puts;
    wsservices.sf_getc_s = sf_getc_s;
    wsservices.sf_ungetc = sf_ungetc;
}
