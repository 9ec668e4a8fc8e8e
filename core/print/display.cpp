/*
 * Defines the shared record whose callbacks prt calls without null checks.
 */
#include "display.h"

ResultDisplay resultdisplay;
