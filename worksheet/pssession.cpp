/*
 * Prints the session as PostScript, either into a file or through a print command. PSSession opens
 * the output, loads the font metrics, points PSFptr at the stream and then runs prologue, session
 * and epilogue in that order. The stream in PSFptr is shared state: the picture hook writes to
 * whatever it names at that moment, so its former value is put back before the stream is closed.
 * inp_ps and com_ps hand a region's text to tl_postscript, and install_print_services connects the
 * text and picture code to the page functions.
 */
#include "pssession.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs.h"
#include "filedialog.h"
#include "fonts.h"
#include "picture.h"
#include "psdevice.h"
#include "region.h"
#include "safefile.h"
#include "session.h"
#include "textline.h"
#include "textregions.h"
#include "window.h"

int (*print_setup_dialog_hook)() = nullptr;
char* PSFileName = nullptr;
char* PSCmdLine = nullptr;

namespace {

constexpr const char* kPrinterError =
    "An error was encountered while sending\nthe output to the printer. Please check\n"
    "the print command syntax and try again.";

const FontEntry* entry(int id) { return font_entry(id); }

// Null for every type but comments, which makes com_ps do nothing for them.
TextLine* region_text(SessionRegion* r) {
    return r->type == COMMENT_REGION ? static_cast<CommentRegionData*>(r->data)->text : nullptr;
}

// Metrics of every region font and the mathematics fonts; false when one
// is missing.
bool PSInitFonts() {
    clear_afm_used();
    std::vector<const FontEntry*> fonts(FontArray.begin(), FontArray.end());
    // Both initialisers report success as 0.
    if (psfontinit(fonts.data(), int(fonts.size())) != 0) return false;
    return psInitMathFonts(psSetup.fonts[0], psSetup.fonts[1], psSetup.fonts[2], 0) == 0;
}

}  // namespace

int inp_ps(SessionRegion* r) {
    auto* d = static_cast<InputRegionData*>(r->data);
    TextLine* tl = d->text;
    if (!tl) return 0;
    const FontEntry* font = entry(tl->font);
    PS_setfont(font);
    int indent = 0;
    if (d->prompt && d->prompt[0]) {
        // When the font is at least as tall as the space left, the prompt starts a new page, and
        // the font is selected again there.
        if (PSFontHeight(font) >= PSFreePageLength()) {
            PSNewPage();
            PS_setfont(font);
        }
        int x = 0, y = 0;
        // Only the position is wanted here: a height of 0 is requested, because the text that
        // follows shares the prompt's line.
        PSGetPageOffset(0, &x, &y);
        // A prompt wider than two thirds of the page loses its first
        // characters.  The width is summed in 64 bits: a long prompt in a
        // large font is wider than an int holds.
        const char* p = d->prompt;
        // Measures from s to the end of the prompt, so dropping leading characters shrinks the
        // result. With 30000 free the limit is 20000: a prompt of 23 characters, each 1000 wide,
        // loses its first 3.
        auto width = [&](const char* s) {
            std::int64_t w = 0;
            for (; *s; ++s) w += PScharWidth(font, static_cast<unsigned char>(*s));
            return w;
        };
        while (*p && width(p) > PSFreePageWidth() * 2 / 3) ++p;
        PS_showstring(x, y, p, int(std::strlen(p)));
        // The text starts after the part of the prompt that was actually shown.
        indent = static_cast<int>(width(p));
    }
    // The factor 100 brings the margin to the hundredths of a point that the page functions count
    // in.
    tl_postscript(r, tl, indent, InputRMargin * 100);
    return 0;
}

int com_ps(SessionRegion* r) {
    if (TextLine* tl = region_text(r)) tl_postscript(r, tl, CommentLMargin * 100, CommentRMargin * 100);
    return 0;
}

void install_print_services() {
    // The text code names a font by number while the page functions take a table entry. The lookup
    // happens at each call, so no entry is held in the hooks.
    tl_print_hooks.PS_setfont = [](int font) { PS_setfont(entry(font)); };
    tl_print_hooks.PScharWidth = [](int font, int ch) { return PScharWidth(entry(font), ch); };
    tl_print_hooks.PSFreePageWidth = PSFreePageWidth;
    tl_print_hooks.PSFontHeight = [](int font) { return PSFontHeight(entry(font)); };
    tl_print_hooks.PSGetPageOffset = [](int h, int* x, int* y) { return PSGetPageOffset(h, x, y); };
    tl_print_hooks.PS_showstring = PS_showstring;
    picture_print_hooks.PSFreePageWidth = PSFreePageWidth;
    picture_print_hooks.PSGetPageOffset = [](int h, int* x, int* top) { return PSGetPageOffset(h, x, top); };
    picture_print_hooks.PSPhysicalPageLength = PSPhysicalPageLength;
    picture_print_hooks.ps_write = [](const char* text, int n) {
        // Outside a session the text is dropped. A failed write is not reported here; it stays
        // recorded in the stream until PSSession asks ferror.
        if (PSFptr && n > 0) std::fwrite(text, 1, std::size_t(n), PSFptr);
    };
    picture_print_hooks.PS_separator = PS_separator;
    picture_print_hooks.PSNewPage = PSNewPage;
}

void PSSession() {
    if (print_setup_dialog_hook && print_setup_dialog_hook() != 1) return;
    // Read after the dialog, which may have changed the choice, and kept for the whole run so that
    // cleanup matches the way the file was opened.
    const bool to_printer = pageInfo.to_printer != 0;
    // The printer's copy goes to a file only this process can have made,
    // removed once the command has read it.
    char temp[] = "/tmp/ovpXXXXXX";
    std::FILE* fp = nullptr;
    if (to_printer) {
        // mkstemp replaces the X characters in place, so from here on temp holds the real name.
        int fd = mkstemp(temp);
        if (fd < 0 || !(fp = fdopen(fd, "w"))) {
            // If only fdopen failed, the descriptor and the file exist already and have to be
            // removed by hand.
            if (fd >= 0) {
                close(fd);
                unlink(temp);
            }
            error_dialog("unable to create temporary file");
            return;
        }
    } else {
        // Opened without waiting: a FIFO that nobody reads is refused at
        // once instead of holding the program in open().
        fp = fopen_nonblocking(PSFileName ? PSFileName : "session.ps", "w");
        if (!fp) {
            file_error_dialog("Postscript");
            return;
        }
    }
    // The printer's temporary file is deleted; a file the user chose stays, with whatever was
    // written to it.
    auto abandon = [&] {
        std::fclose(fp);
        if (to_printer) unlink(temp);
    };
    if (!PSInitFonts()) {
        abandon();
        return;
    }
    std::FILE* saved = PSFptr;
    PSFptr = fp;
    PSBeginSession();
    PSPrologue();
    PSNewPage();
    try {
        postscript_session();
    } catch (...) {
        // Restored before the stream is closed, so that nothing can write through a dead pointer
        // while the exception travels on.
        PSFptr = saved;
        abandon();
        throw;
    }
    PSEpilogue();
    PSFptr = saved;
    // Tells of any write that failed during the session; it has to be asked before fclose, after
    // which fp is invalid.
    const bool write_failed = std::ferror(fp) != 0;
    const int err = errno;
    // Closing flushes the last buffered output, so it can fail by itself, on a full disk for
    // instance, and must happen before the print command reads the file. errno is put back for an
    // earlier failure because fclose may have changed it.
    if (std::fclose(fp) != 0 || write_failed) {
        if (write_failed) errno = err;
        if (to_printer) unlink(temp);
        file_error_dialog("Postscript");
        return;
    }
    if (to_printer) {
        const int status = PSRunPrintCommand(PSCmdLine ? PSCmdLine : "lpr", temp);
        unlink(temp);
        if (status != 0) error_dialog(kPrinterError);
    }
}
