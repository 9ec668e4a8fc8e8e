// What the plot structure parser, its option handlers and its value parsers
// share: the plot's recovery point, the per-plot state, the handler tables
// and the readers of argument DAGs.
#pragma once

#include <string>

#include "dag.h"
#include "plotrec.h"

// Prints a plot error (a printf format) into the worksheet and unwinds to the
// plot's recovery point, which drops the whole plot.
[[noreturn]] void plot_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What plot_fail throws; only `plot` catches it.
struct PlotAbort {};

// State of the plot being built, cleared at the start of every plot.
struct PlotState {
    bool animate_seen = false;
    int view_default = 0;              // VIEW said DEFAULT for: 1 x, 2 y, 4 z
    bool explicit_lightmodel = false;  // LIGHTMODEL was given
    // The font cache: the argument sequence of every FONT(...) parsed, beside
    // the plot's font table entry it made.
    int font_capacity = 0;
    DAG* font_cache = nullptr;
};
extern PlotState plotstate;

using PlotHandler = void (*)(PlotData* plot, DAG arguments);
struct PlotHandlerEntry {
    const char* name;
    PlotHandler handler;
};
// The 22 plot options and the 8 object heads, each ended by {null, null}.
extern const PlotHandlerEntry handlers[];
extern const PlotHandlerEntry frame_handlers[];
// The handler named `name` in `table`, or null.
PlotHandler plot_lookup(const PlotHandlerEntry* table, const char* name);

// ---- argument DAGs

// Elements of an argument sequence (0 for anything but an EXPSEQ) and its
// element i (1-based).
Word plot_nargs(const Word* args);
DAG plot_arg(const Word* args, Word i);
// A NAME's spelling (never read past its node), "" for anything else.
std::string plot_name(const Word* d);
// INTNEG, INTPOS, RATIONAL or FLOAT, and its value.
bool plot_is_numeric(const Word* d);
double plot_numeric(const Word* d);
// The elements of a LIST as a sequence (null when d is not a list).
DAG plot_list_items(const Word* d);
// A FUNCTION whose head is a NAME (spelled `head` when that is given).
bool plot_is_call(const Word* d, const char* head = nullptr);
// The head's spelling of such a call, and its arguments.
std::string plot_call_head(const Word* d);
DAG plot_call_args(const Word* d);

// ---- value parsers

double plot_val_number(PlotData* plot, DAG args);
int plot_val_gridstyle(PlotData* plot, DAG args);
int plot_val_style(PlotData* plot, DAG args);
int plot_val_symbol(PlotData* plot, DAG args);
int plot_val_linestyle(PlotData* plot, DAG args);
int plot_val_thickness(PlotData* plot, DAG args);
// n: the number of elements an object may give one colour each (0 for the
// plot's own colour).
PlotColour* plot_val_colour(PlotData* plot, DAG args, int n);
// The font index (0 = the device's default font).
int plot_val_font(PlotData* plot, DAG args);
TickSpec* plot_val_ticks(PlotData* plot, DAG value, const char* option);
TickSpec* plot_val_contours(PlotData* plot, DAG args);
// One CLASS(VALUE) option of an object of n elements.
void plot_object_options(PlotData* plot, PlotObject* object, DAG option, int n);
// A vertex of the plot's dimension, or null for an undefined point (FAIL).
PlotVertex* plot_val_vertex(PlotData* plot, DAG value);

// ---- handlers shared by both tables

void plot_ignore(PlotData* plot, DAG args);
void plot_opt_animate(PlotData* plot, DAG args);
