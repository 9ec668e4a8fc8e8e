// The worksheet window: X start-up, the main window's widgets and graphics
// contexts, resource-backed settings, the busy/pause state and the event
// pumps through which every wait of the program dispatches X events.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <cstdint>

#include "textio.h"  // AutoExecuteFlag, KernelInitComplete, DeadKernelFlag
#include "xrender.h"  // RenderGC

// ---- Window globals (set by initio) ----
extern char DefaultTitle[64];
extern const char* OrvekDir;

extern XtAppContext OrvekAppContext;
extern Widget Toplevel;
extern Display* Dxi;
extern Window RootWin;
extern Window OrvekWin;  // the canvas window: drawing target of all regions
extern int WinDepth;

extern Widget Canvas, CanvasFrame, Scrollbar, Statusbar;
extern Widget AllocLabel, TimeLabel, NyraMemLabel, PauseBtn;
extern Widget DebugShell, DebugWidget, DebugScrollBar;

extern int WinWidth, WinHeight;  // canvas size in pixels
extern Pixel Foreground, Background;

extern GC MainGC, WindowGC;  // RenderGC: xrender.h
extern GC InputGC, InputEraseGC, InputSelGC;
extern GC CommentGC, CommentEraseGC, CommentSelGC;
extern GC OutputGC, OutputEraseGC, OutputSelGC;
extern GC PromptGC, PromptSelGC;
extern GC SeparatorGC, PictureGC, SeparatorSelGC, PictureSelGC;
extern GC RegBoundGC, RegBoundSelGC;
extern GC CursorGC;
extern GC pmGC;
extern Cursor NormalCursor, BusyCursor;

// ---- State ----
extern int BusyStatus;  // starts at 1: busy until the first prompt
extern std::uint8_t PausedFlag;

// ---- Toggle globals (flipped by the menu items, read back at start-up) ----
extern std::uint8_t ShowRegionBoundaries, ReplaceMode, StatusBarVisible, InputSeparators;

// ---- Application resources ----
extern char* HelpIndexFileName;
extern char* AFMDirectories;
extern char* AboutFontName;
extern int AboutX, AboutY;
extern Boolean DemandPageBreaksFlag, QueryOnExitFlag, BackFillFlag;
extern XtTranslations user_translations;

constexpr int kContextualHelpCount = 16;
enum ContextualHelpIndex {
    printSetupHelp, fontSelectHelp, openHelp, saveHelp, importHelp, exportHelp, includeHelp,
    buttonBarHelp, statusBarHelp, fileMenuHelp, editMenuHelp, viewMenuHelp, optionMenuHelp,
    introHelp, keyboardHelp, newQueryHelp
};
extern char* ContextualHelp[kContextualHelpCount];

// ---- Sub-resources "input", "comment", "output" ----
extern char* InputFontName;
extern char* PSInputFontName;
extern int PSInputSize;
extern Pixel InputFG, PromptFG;
extern int InputLMargin, InputRMargin;

extern char* CommentFontName;
extern char* PSCommentFontName;
extern int PSCommentSize;
extern Pixel CommentFG;
extern int CommentLMargin, CommentRMargin;

extern char* OutputFontName;
extern char* PSOutputFontName;
extern int PSOutputSize;
extern Pixel OutputFG;
extern int OutputLMargin, OutputRMargin;
extern char* InitialFontSize;
extern int LBFirstIndent, LBSubseqIndent;
extern char *sym_large, *sym_medium, *sym_small;
extern char *norm_large, *norm_medium, *norm_small;
extern char *ital_large, *ital_medium, *ital_small;
extern int psRootFontSize[3];
extern int psMinFontSize;
extern char* PSNumberFontName;
extern char* PSVariableFontName;
extern char* PSSymbolFontName;
extern char* NameMapText;

// ---- Interfaces ----
Widget initio(int* argc, char** argv);
void x11init_resources(Widget shell);
GC createGC(Pixel foreground, Pixel background);
Widget add_pushbutton(Widget parent, const char* name, XtCallbackProc callback, XtPointer data);
Widget add_togglebutton(Widget parent, const char* name, XtCallbackProc callback);

void set_busy_status(int on);
void set_pause_status(int on);
void update_statuslabels(const char* memory, const char* time);
void update_memory_label(long bytes);
void kernel_obituary(int force);
void exiting_nyra();
void DoOneEvent();
void DoAllEvents();
void WaitForExposures();
Pixmap allocPixmap(unsigned width, unsigned height, unsigned depth);
void make_canvas_sensitive();

void update_scrollbar(int offset, int extent);
void sync_graphicsexpose();
void show_status_bar(int visible);


// The debug window: opened on first use, then mapped and unmapped in turn.
void toggle_debug();
// Appends text to the debug window when it exists.
void bug_print(const char* text);

// Fills the worksheet's entries of the interface library's service table.
void install_window_services();

int min(int a, int b);
int max(int a, int b);
