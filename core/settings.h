// Interface settings: plain globals with static defaults, read directly by
// the printers, the parser, the plot link and the worksheet.  The kernel sets
// them with setuserinterface(key = value) and reads them with
// getuserinterface(key).
#pragma once

#include <cstdint>

#include "dag.h"

extern int pprint;         // prettyprint: 0 one line, 1 characters, 2+ typeset
extern int optquiet;       // quiet
extern int echo;           // echo, 0..4
extern int scrwidth;       // screenwidth
extern int scrheight;      // screenheight
extern int indentamt;      // indentamount
extern int minlabelwidth;  // labelwidth
extern int labelling;      // labelling / labeling
extern int verboseproc;    // verboseproc
extern int errorbreak;     // errorbreak
extern int optWarn;        // warnlevel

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
