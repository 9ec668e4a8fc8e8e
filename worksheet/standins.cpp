// STAND-INS: see standins.h.
#include "standins.h"

#include "region.h"

// Takes the larger indent, so the width suffices for either one.
int xMainWinMinWidth() { return max(LBFirstIndent, LBSubseqIndent) + OutputLMargin + OutputRMargin + 80; }
