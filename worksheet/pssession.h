// Printing the worksheet as PostScript, to a file or through the print
// command, and the regions' part of it.
#pragma once

#include "pspage.h"

struct SessionRegion;

// The page setup dialog: 1 OK, 2 Cancel.  Until the dialog is installed the
// session is printed with the current page setup.
extern int (*print_setup_dialog_hook)();
// The output file (null: "session.ps") and the print command.
extern char* PSFileName;
extern char* PSCmdLine;

// The Print menu item.
void PSSession();

// The PostScript operations of input and comment regions (output regions:
// out_ps).
int inp_ps(SessionRegion* r);
int com_ps(SessionRegion* r);

// Points the text editor's and the pictures' print hooks at the page model.
void install_print_services();
