// Labelling: large subexpressions that a result reaches several times are
// printed once as a label definition (%1 := ...) and shown as the label
// elsewhere.  Also the formatter's table from DAG to counts, precedence
// values and formatted boxes.
#pragma once

#include <cstdint>

#include "box.h"
#include "dag.h"

// One entry of the table; taken from the "symbol" area.
struct SymEntry {
    SymEntry* next = nullptr;
    DAG key = nullptr;          // compared by identity
    std::int64_t value = 0;     // reference count (-1: labelled), later a precedence value
    Box* box = nullptr;         // formatted box, or null
};

void ClearSymTab();
SymEntry* Lookup(const Word* dag);
SymEntry* Enter(DAG dag);
void StoreFormatted(DAG dag, int value, Box* box);
// From JournalFormatted on, StoreFormatted notes what it changes, and
// UndoFormatted puts the table back as it was (the boxes of a part of the
// picture that has been painted and is given up).
void JournalFormatted();
void UndoFormatted();
Box* CheckFormatted(const Word* dag, int* value);

// Label state.
extern int nlabels;     // DAGs in the label table
extern int nextlabel;   // number of the next label; 1: the current result has none
extern DAG LabelCandidateDAG;
extern DAG LabelledDAG;
// Counts the releases of the "symbol" area by LabelDAG, so that a printer
// can tell whether its mark in that area is still valid.
extern int symbol_area_releases;

void LabelDAG(DAG dag);
void CountReferences(DAG dag);
// Whether the formatter keeps the box of a node for its later uses.  After
// the counting walk of a result whose every part is formatted only through
// the fields that walk follows, only the nodes reached by more than one path
// are formatted more than once, in possibly different settings, and only
// their boxes are kept; a node reached once is formatted again only by the
// same rule in the same settings, which gives the same box.  Otherwise (no
// walk yet, or parts such as procedure texts that the walk does not enter)
// every box is kept.
bool KeepsFormatted(const Word* dag);
// Every box is kept again (before the next result).
void KeepAllFormatted();
int LabelPass(DAG dag, DAG parent);
void InitLabelling();
void MakeLabel(DAG dag);
void initlabtab();
void addlabel(int n, DAG dag);
DAG getlabel(int n);
DAG IGetlabel(const Word* intdag);
void StoreLabels();
// The label texts %1, %2, ... in the "string" area.
const char* LabelText(int n);
// Takes an entry out of the table / puts it back (the entry is kept).
void Link(SymEntry* e);
void Unlink(SymEntry* e);
// The DAGs that labels point to must outlive the next parse request: when
// they lie in the DAG area, it becomes the label area (the old label area is
// released, unless it holds labels or the labelled DAG too, whose storage the
// new label area then takes over) and a fresh DAG area is started, with the
// name table rebuilt in it.  Labels elsewhere leave both areas as they are.
void KeepDAGAreaForLabels(const char* freshname);

// Access for the typesetter.
DAG xppStoreLabels(DAG x);
int xppNumLabels();
DAG xppGetLabelledDAG(int n);
DAG xppSaveLabels(DAG x);
// The sub-DAGs that labelling found beyond the nesting limit (shown as the
// unprintable text), i = 0 .. xppNumCutoffs() - 1.
int xppNumCutoffs();
DAG xppGetCutoffDAG(int i);
