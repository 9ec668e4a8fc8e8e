// The settings the printers read, in one record that the running program
// fills: the worksheet program through setuserinterface (its values start as
// the defaults below), a program without a window with values of its own.
// The printers and the settings requests use the settings by their names,
// which are the record's fields.
#pragma once

struct PrintSettings {
    int pprint = 1;          // prettyprint: 0 one line, 1 characters, 2+ typeset
    int scrwidth = 79;       // screenwidth
    int indentamt = 4;       // indentamount
    int minlabelwidth = 20;  // labelwidth
    int labelling = 1;       // labelling / labeling
    int verboseproc = 1;     // verboseproc
};

extern PrintSettings printsettings;

inline int& pprint = printsettings.pprint;
inline int& scrwidth = printsettings.scrwidth;
inline int& indentamt = printsettings.indentamt;
inline int& minlabelwidth = printsettings.minlabelwidth;
inline int& labelling = printsettings.labelling;
inline int& verboseproc = printsettings.verboseproc;
