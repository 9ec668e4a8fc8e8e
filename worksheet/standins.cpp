// STAND-INS: see standins.h.
#include "standins.h"

#include "region.h"

int xMainWinMinWidth() { return max(LBFirstIndent, LBSubseqIndent) + OutputLMargin + OutputRMargin + 80; }

// Without the typesetter there is no name translation to record.
int addNameTx(char*) { return 0; }
