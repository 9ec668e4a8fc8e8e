// LaTeX export of the worksheet: the document frame, and the LaTeX
// operations of input, comment and output regions.
#include <cerrno>
#include <cstdio>
#include <string>

#include "filedialog.h"
#include "latex.h"
#include "psdevice.h"
#include "region.h"
#include "safefile.h"
#include "session.h"
#include "textio.h"
#include "textregions.h"
#include "texsetup.h"
#include "window.h"

namespace {

// The text width of the running export, in 1/100 point.
int TeXWidth = 0;

// The lines being written are a comment's: they stand outside the
// typewriter environments, in the roman font.
bool RomanLines = false;

int inp_latex(SessionRegion* r, std::FILE*, int, const char*) {
    TextLine* tl = static_cast<InputRegionData*>(r->data)->text;
    if (tl == nullptr || !tl_has_nonwhite(tl)) return 0;
    tex_start_section("orvekinput");
    tl_latex_dump(r, tl);
    tex_end_section("orvekinput");
    return 0;
}

int com_latex(SessionRegion* r, std::FILE*, int, const char*) {
    TextLine* tl = static_cast<CommentRegionData*>(r->data)->text;
    if (tl == nullptr || !tl_has_nonwhite(tl)) return 0;
    RomanLines = true;
    tl_latex_dump(r, tl);
    RomanLines = false;
    tex_outstr("\n");
    return 0;
}

int out_latex(SessionRegion* r, std::FILE*, int, const char*) {
    auto* d = static_cast<OutputRegionData*>(r->data);
    if (d->kind != OUTPUT_TYPESET) {
        if (d->text == nullptr || !tl_has_nonwhite(d->text)) return 0;
        tex_start_section("orvekttyout");
        tl_latex_dump(r, d->text);
        tex_end_section("orvekttyout");
        return 0;
    }
    if (d->expr == nullptr) return 0;
    tex_start_section("orveklatex");
    latexFormat(d->expr, TeXWidth);
    tex_end_section("orveklatex");
    return 0;
}

}  // namespace

void install_latex_services() {
    tl_print_hooks.tex_outline = [](const char* s, int n) {
        const std::size_t length = static_cast<std::size_t>(n > 0 ? n : 0);
        if (RomanLines)
            tex_outtextline(s, length);
        else
            tex_outline(s, length);
    };
    set_region_latex_op(INPUT_REGION, inp_latex);
    set_region_latex_op(COMMENT_REGION, com_latex);
    set_region_latex_op(OUTPUT_REGION, out_latex);
}

void LaTeXSession() {
    TeXSetup setup;
    if (tex_setup_dialog(&setup) != 1) return;
    TeXFileName = setup.file_name;
    // A FIFO that nobody reads is refused at once (see PSSession).
    std::FILE* f = fopen_nonblocking(TeXFileName.c_str(), "w");
    if (f == nullptr) {
        file_error_dialog("LaTeX");
        return;
    }
    TeXWidth = setup.width;
    // Missing font metrics were reported by the device.
    const PSMathSetup& ps = psSetup;
    if (psInitMathFonts(ps.fonts[0], ps.fonts[1], ps.fonts[2], 0) != 0) {
        std::fclose(f);
        return;
    }
    tex_begin_file(f);
    char header[160];
    std::snprintf(header, sizeof header, "%%%% Created by Orvek %s\n", nyraversion());
    tex_outstr(header);
    tex_outstr("\\documentstyle[orvekqs]{article}\n");
    tex_outstr("\\begin{document}\n");
    latex_session(TeXFileName.c_str(), f);
    if (tex_column() != 0) tex_outstr("\n");
    tex_outstr("\\end{document}\n");
    tex_outstr("%% End of Orvek Session Output\n");
    tex_end();
    const bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed) file_error_dialog("LaTeX");
}
