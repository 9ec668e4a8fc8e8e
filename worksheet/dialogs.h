// Modal message and question dialogs.
#pragma once

#include <X11/Intrinsic.h>

#include <exception>

#include "errors.h"

enum { DIALOG_ERROR = 1 };

// A modal message dialog on `parent`; returns when OK was pressed or the
// dialog was taken down.
void post_dialog(Widget parent, int type, const char* message, const char* title);
// Modal error dialog titled "Error Dialog".
void error_dialog(const char* message);
// Modal question titled "Orvek Query"; true when the user chose OK.
bool query_user_dialog(const char* message, const char* ok_label, const char* cancel_label,
                       int cancel_is_default, int help_index);

// Runs body and catches every exception it ends with, handing its text to
// report ("internal error" for one without a text); an exception from report
// itself is dropped.  True when body finished.
template <class Body, class Report>
bool run_guarded(Body body, Report report) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        try {
            report(e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            report("internal error");
        } catch (...) {
        }
    }
    return false;
}

// Runs body inside an Xt callback, action or event handler: a request that
// fails, or anything else that throws (an exhausted memory included), shows
// its message in the error dialog instead of unwinding through the toolkit's
// frames.
template <class Body>
void guarded(Body body) {
    run_guarded(body, error_dialog);
}
