// Worksheet-wide layout.
#pragma once

// Lays every region out again for the current window width; with keep_view
// the region at the window top keeps as much of it in view as before.
void reconfig_session(int keep_view);

// ---- Commands on the whole worksheet ----
#include <cstdio>
#include <string>

struct SessionRegion;

// Kernel statements made for these commands hold at most this many bytes.
constexpr int kCommandBuffer = 384;

// New: asks, empties the worksheet and restarts the kernel.
void new_session();
// Empties the worksheet (also the first step of loading).
void do_new_session();
// Loads a worksheet file (after checking that it is one); with_state also
// has the kernel read the .q file of the same base name when it exists.
void load_session(const char* path, int with_state);
// Saves under path (".qs" added when it has no extension); with_state also
// has the kernel save its state in the .q file of the same base name.
// 0 on success.
int save_session(const char* path, int with_state);
// Plain text: "> " input lines, "# " comment lines, separators as dashes.
// 0 on success.
int export_session(const char* path);
int import_session(const char* path, int prompted);
int import_from_file(std::FILE* file, int prompted);
// Executes every input region in turn from the first.
void evaluate_session();
// Prints every output region again with the current print mode.
void reformat_session();

// The path without its last extension (a leading "." of the last component
// is not one).
std::string strip_extension(const char* path);
// The file a save writes: the path, or the path and ".qs" without extension.
std::string save_file_name(const char* path);
// Fills format's %s with base, escaped for a back-quoted name; false (with
// a message) for a name with a line break or a statement too long.
bool kernel_file_statement(const char* format, const std::string& base, std::string* statement);

// The region walks of the session printers: every region's PostScript
// operation in list order (with forced page breaks, two separators in a row
// start a new page instead of printing), and every region's LaTeX operation
// with the picture number and the base name of the file.
void postscript_session();
void latex_session(const char* file_name, std::FILE* file);
// The base name of LaTeX picture files: after the last "/", at most 64
// bytes, cut at the first ".".
std::string latex_base_name(const char* file_name);

// The font id of a region's text, -1 for regions without one.
int region_font_idx(SessionRegion* r);
void set_region_font_idx(SessionRegion* r, int font);
