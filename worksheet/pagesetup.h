// The page setup dialog: paper, units, margins, page numbering and where
// the PostScript output goes.
#pragma once

#include <string>

// 1 (OK: pageInfo and PSFileName or PSCmdLine updated) or 2 (Cancel).
int print_setup_dialog();

// A length shown in a unit: two decimals for inches and centimetres, whole
// points for points.
std::string page_value_text(int value, int unit);
// A typed length in a unit, rounded to the nearest hundredth of a point
// (2.54 cm is 7200); a text that is not a number counts as 0.
int page_value_from_text(const char* text, int unit);
// The output file the dialog proposes: the last one chosen, else the
// worksheet's short name with ".ps" for its last extension, else
// "session.ps".
std::string ps_default_file_name(const char* remembered, const char* short_name);

// Installs the dialog before printing.
void install_page_setup();
