// The LaTeX setup dialog and the LaTeX export of the worksheet.
#pragma once

#include <string>

struct TeXSetup {
    std::string file_name;
    int width = 0;  // text width in 1/100 point
};

// 1 (OK: the record filled) or 2 (Cancel).
int tex_setup_dialog(TeXSetup* result);
// The file name the dialog proposes: the last one used, else the
// worksheet's short name with ".tex" for its last extension, else
// "session.tex".
std::string tex_default_file_name(const char* remembered, const char* short_name);
// The width of the width field's text (inches): at least 2 inches.
int tex_width_from_field(const char* text);

// File > Export as LaTeX.
void LaTeXSession();
// The LaTeX operations of input, comment and output regions and the text
// editor's line writer.
void install_latex_services();
