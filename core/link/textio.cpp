/*
 * Moves text between the worksheet, files and the kernel. Statement text placed by
 * input_text_to_Orvek lies between InputHead and InputTail, where Readch takes it, running
 * worksheet events while nothing is unread; while a read file is current, Readch takes that file's
 * characters instead. Read units form a stack that Ropen pushes and Rclose pops, and InputFile
 * follows its top. Formatted output arrives at route_write and route_flush once
 * install_text_routing has run, and printdirect and w_unit then choose where it goes.
 */
#include "textio.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "area.h"
#include "errors.h"
#include "kernel.h"
#include "numconv.h"
#include "safefile.h"
#include "settings.h"
#include "wsservices.h"

char* InputBuffer = nullptr;
std::size_t InputBufferSize = 0;
// Equal head and tail mean that nothing is unread, which also holds for the two nulls at the
// start.
char* InputHead = nullptr;
char* InputTail = nullptr;

int r_unit0 = 0;
std::FILE* r_unit[kReadUnits] = {};
std::FILE* InputFile = nullptr;
int ibuffl[kReadUnits] = {};
int icharno[kReadUnits] = {};
int yyline[kReadUnits] = {};
char ibuff[kReadUnits][kLineBufferSize] = {};
int currch = '\n';
int nextch2 = -2;

std::FILE* w_unit = nullptr;
int printdirect = 0;
namespace {
std::string w_name;    // the write unit's file as it was named
bool w_owned = false;  // opened by Wopen, closed by Wclose
}  // namespace

bool AutoExecuteFlag = false;
bool ParseComplete = false;
bool KernelInitComplete = false;
bool DeadKernelFlag = false;
bool NoNewRegion = false;

const char* LogoLines[NLogoLines] = {};

namespace {

constexpr const char* kProductName = "Orvek";
constexpr const char* kVersion = "Release 1";
constexpr const char* kPlatform = "POSIX X11";
constexpr const char* kBuildDate = "Dec 21 2026";

// The write unit could not take output: it is let go, so that the error and
// everything after it reach the worksheet instead of being lost unseen.
[[noreturn]] void write_unit_failed(int err) {
    // A stream can be in error with errno still 0; EIO then gives the message a reason.
    if (err == 0) err = EIO;
    const std::string text = "could not write to " + w_name + ": " + std::strerror(err);
    // An attached stream stays open for its owner. The message is already built, so a further
    // error from this close cannot replace the first one.
    if (w_owned) std::fclose(w_unit);
    w_unit = nullptr;
    w_owned = false;
    throw WriteUnitFailure(text, err);
}

// Passes one formatted piece on: to the writeto file or the worksheet while
// printdirect is set, else to the kernel as one text message.
void route_write(void*, const char* text, std::size_t length) {
    if (printdirect && w_unit != nullptr) {
        // Cleared so that a value left by some earlier call is not reported as the cause of this
        // failure.
        errno = 0;
        if (std::fwrite(text, 1, length, w_unit) != length || std::ferror(w_unit))
            write_unit_failed(errno);
    } else if (printdirect) {
        wsservices.output_printline(text, static_cast<int>(length));
    } else {
        // Msendprint gets no length, so the piece is copied to add a NUL; length must be below
        // kOutputPiece to leave room for it.
        char piece[kOutputPiece];
        std::memcpy(piece, text, length);
        piece[length] = '\0';
        Msendprint(piece);
    }
}

void route_flush(void*) {
    if (!printdirect)
        Msendflush();
    else if (w_unit != nullptr) {
        errno = 0;
        // Stdio buffers what fwrite accepts, so a full disk may show only at this flush or when
        // the file is closed.
        if (std::fflush(w_unit) != 0) write_unit_failed(errno);
    }
    else
        wsservices.demand_text_flush();
}

}  // namespace

// ------------------------------------------------------------------- input

void initfiles() {
    r_unit0 = 0;
    r_unit[0] = nullptr;
    InputFile = nullptr;
    w_unit = nullptr;
    // The size is only ever raised: from 0 it becomes 2048, while a buffer that has grown keeps
    // its size.
    if (InputBufferSize < kMinInputBufferSize) InputBufferSize = kMinInputBufferSize;
    std::free(InputBuffer);
    InputBuffer = static_cast<char*>(chkalloc(InputBufferSize));
    InputHead = InputTail = nullptr;
}

void input_text_to_Orvek(const char* text, std::size_t length, int flag) {
    if (DeadKernelFlag) {
        wsservices.kernel_obituary(1);
        return;
    }
    if (InputBuffer == nullptr) initfiles();
    // Two bytes are reserved for the added newline and the NUL. In a buffer of 2048 a text of 2046
    // just fits, while one of 2047 grows it to 2048 + 2047 + 512 = 4607. The text must not lie in
    // InputBuffer itself, which is freed before the copy.
    if (length > InputBufferSize - 2) {
        // The unread rest is discarded anyway: a new buffer, contents not kept.
        std::free(InputBuffer);
        InputBufferSize += length + 512;
        InputBuffer = static_cast<char*>(chkalloc(InputBufferSize));
    }
    std::memcpy(InputBuffer, text, length);
    std::size_t end = length;
    // Even an empty text becomes one newline, so a waiting Readch always gets a character.
    if (end == 0 || InputBuffer[end - 1] != '\n') InputBuffer[end++] = '\n';
    InputBuffer[end] = '\0';
    InputHead = InputBuffer;
    InputTail = InputBuffer + end;
    wsservices.set_busy_status(1);
    // A zero flag does not clear an earlier request, which stands until iprintprompt uses it up.
    if (flag != 0) NoNewRegion = true;
}

int icharwaiting() { return InputHead != InputTail ? 1 : 0; }

int Readch() {
    if (InputFile != nullptr) {
        wsservices.DoAllEvents();
        int c = std::getc(InputFile);
        return c == EOF ? kEndOfInput : c;
    }
    // Input arrives when an event handler calls input_text_to_Orvek and so moves both pointers;
    // hence they are compared again after every round.
    while (InputHead == InputTail) {
        if (AutoExecuteFlag) {
            wsservices.DoAllEvents();
            wsservices.pretend_to_press_enter();
        } else {
            wsservices.DoOneEvent();
        }
    }
    // Without the cast, byte 255 could come out as -1 where char is signed and be taken for
    // kEndOfInput.
    return static_cast<unsigned char>(*InputHead++);
}

char* igets(char* buffer, int n) {
    if (n <= 0) return nullptr;
    if (r_unit0 > 0) return std::fgets(buffer, n, InputFile);
    int i = 0;
    // One place is kept for the NUL: with n = 5 the text "abcdefg" yields "abcd", and the rest
    // stays unread for the next call.
    while (i < n - 1) {
        int c = Readch();
        if (c == kEndOfInput) break;
        buffer[i++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[i] = '\0';
    return buffer;
}

int Ropen(const char* path) {
    // Tested before the unit is advanced, so the per-unit arrays are never indexed past entry 6.
    if (r_unit0 == kReadUnits - 1) userror("too many files simultaneously open for reading");
    int unit = ++r_unit0;
    ibuffl[unit] = 0;
    yyline[unit] = 0;
    icharno[unit] = 0;
    nextch2 = -2;
    r_unit[unit] = fopen_nonblocking(path, "r");
    if (r_unit[unit] == nullptr) {
        --r_unit0;
        return 0;
    }
    // Set only on success, so after a failed open the input still comes from the file, or the
    // typing, that was current before.
    InputFile = r_unit[unit];
    return 1;
}

void Rclose() {
    if (InputFile != nullptr) std::fclose(InputFile);
    r_unit[r_unit0] = nullptr;
    if (r_unit0 > 0) --r_unit0;
    r_unit[0] = nullptr;
    // Closing unit 2 makes the file of unit 1 current again; closing unit 1 gives the null of
    // entry 0, which means typed input.
    InputFile = r_unit[r_unit0];
}

int Reading_tty() { return r_unit0 == 0 ? 1 : 0; }
int Writing_tty() { return w_unit == nullptr ? 1 : 0; }

// ------------------------------------------------------------------ output

int Wopen(const char* path, const char* mode) {
    w_unit = fopen_nonblocking(path, mode);
    w_name = path;
    w_owned = w_unit != nullptr;
    return w_unit != nullptr ? 1 : 0;
}

void Wattach(std::FILE* stream, const char* path) {
    w_unit = stream;
    w_name = path;
    w_owned = false;
}

int Wclose() {
    int err = 0;
    // The close writes out what is still buffered, so its failure can mean lost output and is
    // handed to the caller.
    if (w_unit != nullptr && w_owned && std::fclose(w_unit) != 0) err = errno != 0 ? errno : EIO;
    w_unit = nullptr;
    w_owned = false;
    return err;
}

const char* Wname() { return w_name.c_str(); }

void install_text_routing() { textoutput = TextOutput{nullptr, route_write, route_flush}; }

void iwrite(int length, const char* text) { wsservices.output_printline(text, length); }

// ------------------------------------------------------ prompt and parsing

void iprintprompt(const char* prompt) {
    wsservices.output_flush();
    wsservices.set_busy_status(0);
    if (!NoNewRegion) wsservices.input_create(0, prompt, ParseComplete ? 1 : 0);
    if (!KernelInitComplete) {
        wsservices.make_canvas_sensitive();
        KernelInitComplete = true;
        wsservices.refresh_screen();
    }
    // When no region is made, ParseComplete is left alone, so the next prompt that does make one
    // still passes it on.
    if (NoNewRegion)
        NoNewRegion = false;
    else
        ParseComplete = false;
}

void idoneparse() { ParseComplete = true; }

// --------------------------------------------------- status, logo, version

void showstatus(DAG status) {
    // A sequence: [2] the memory in words, [3] the time in seconds.
    if (status == nullptr || length_of(status) < 4 || !field_holds_node(status, 2) || !field_holds_node(status, 3))
        return;
    DAG words = fld(status, 2);
    DAG seconds = fld(status, 3);
    if (words == nullptr || seconds == nullptr) return;
    if (type_of(words) != INTPOS && type_of(words) != INTNEG) return;
    char memory[32];
    char time[64];
    // A word is 4 bytes: 1000000 words give 4000000 / 1024, shown as 3906K. The 64-bit product
    // keeps large counts from overflowing.
    std::snprintf(memory, sizeof memory, "%dK",
                  static_cast<int>(static_cast<std::int64_t>(NyraIntToInt(words)) * 4 / 1024));
    std::snprintf(time, sizeof time, "%.1f sec", NyraFloatToFloat(seconds));
    wsservices.update_statuslabels(memory, time);
    wsservices.DoAllEvents();
}

void printlogo(const char* text) {
    static char line0[64];
    static char line1[64];
    static char logo[80];
    // The first two lines are built once, while the third is replaced at each call. All three
    // buffers are static because LogoLines keeps pointers to them.
    if (LogoLines[0] == nullptr || LogoLines[0][0] == '\0') {
        std::snprintf(line0, sizeof line0, "%s %s", kProductName, kVersion);
        std::snprintf(line1, sizeof line1, "%s (%s)", kPlatform, kBuildDate);
        LogoLines[0] = line0;
        LogoLines[1] = line1;
    }
    // The kernel's text is cut to what the line holds.
    std::snprintf(logo, sizeof logo, "%s", text);
    LogoLines[2] = logo;
}

const char* nyraversion() {
    static char version[128];
    std::snprintf(version, sizeof version, "X11/Motif Nyra, %s, %s, %s, Motif %s", kVersion, kPlatform,
                  kBuildDate, NYRA_TOOLKIT_RELEASE);
    return version;
}
