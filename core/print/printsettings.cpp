#include "printsettings.h"

PrintSettings printsettings;
