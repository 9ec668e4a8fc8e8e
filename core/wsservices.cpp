/*
 * Defines the shared callback object that main fills before calling xnyra_main.
 */
#include "wsservices.h"

WorksheetServices wsservices;
