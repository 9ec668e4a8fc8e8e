// Interface settings: plain globals with static defaults, read directly by
// the parser, the plot link and the worksheet; the printers' own settings are
// the record of printsettings.h.  The kernel sets
// them with setuserinterface(key = value) and reads them with
// getuserinterface(key).
#pragma once

#include <cstdint>

#include "dag.h"
#include "printsettings.h"

extern int optquiet;       // quiet
extern int echo;           // echo, 0..4
extern int scrheight;      // screenheight
extern int errorbreak;     // errorbreak
extern int optWarn;        // warnlevel
// Whether the last statement shows its result (the endcolon setting is its
// negation): cleared at every parse request, 0 when the statement ended
// with ":".
extern int prtflag;

// Text settings.  Each points at a constant default or at the setting's own
// copy; assign a constant text to change one from the worksheet.
extern const char* plotdev;   // plotdevice
extern const char* plotout;   // plotoutput
extern const char* prompt;    // prompt
extern const char* plotopts;  // plotoptions

// Byte lists passed to the plot driver: byte 0 the count n (0..80), bytes
// 1..n the values.
constexpr int kPlotBytesMax = 80;
extern std::uint8_t preplot[kPlotBytesMax + 1];
extern std::uint8_t postplot[kPlotBytesMax + 1];

// The setuserinterface request: null on success, else the NAME of an error.
DAG setinterface(DAG arguments);
// The getuserinterface request: the value, or the NAME of an error.
DAG getinterface(DAG arguments);
