// Modal dialogs: each waits in a nested event loop until it is answered.
#include "dialogs.h"

#include <Xm/MessageB.h>
#include <Xm/Xm.h>

#include "window.h"

namespace {

// Shows Motif dialogs and turns their callbacks into plain return values by running DoOneEvent
// until an answer arrives or the dialog is unmanaged. A message dialog is built and destroyed per
// call, and its callback sets a flag on the caller's stack through the client pointer. The
// question dialog is built once and reused, so its callbacks report through a file-level variable.
void record_answer(Widget, XtPointer client, XtPointer) { *static_cast<int*>(client) = 1; }

// Newlines in text become line breaks. The caller frees the result with XmStringFree.
XmString multiline(const char* text) {
    return XmStringCreateLtoR(const_cast<char*>(text), const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
}

Widget QueryDialog = nullptr;
// 0 while unanswered, 1 for OK, 2 for Cancel.
int QueryAnswer = 0;

void query_ok(Widget, XtPointer, XtPointer) { QueryAnswer = 1; }
void query_cancel(Widget, XtPointer, XtPointer) { QueryAnswer = 2; }

}  // namespace

void post_dialog(Widget parent, int type, const char* message, const char* title) {
    XmString text = multiline(message);
    XmString caption = multiline(title);
    Arg args[4];
    int n = 0;
    XtSetArg(args[n], XmNdialogStyle, XmDIALOG_PRIMARY_APPLICATION_MODAL); n++;
    XtSetArg(args[n], XmNdialogTitle, caption); n++;
    XtSetArg(args[n], XmNmessageString, text); n++;
    XtSetArg(args[n], XmNdialogType, type == DIALOG_ERROR ? XmDIALOG_ERROR : XmDIALOG_MESSAGE); n++;
    Widget dialog = XmCreateMessageDialog(parent, const_cast<char*>("dialog"), args, n);
    // The widget keeps its own copies of both strings, so they can go now.
    XmStringFree(text);
    XmStringFree(caption);
    XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
    XtSetSensitive(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON), False);
    int answered = 0;
    XtAddCallback(dialog, XmNokCallback, record_answer, &answered);
    XtManageChild(dialog);
    while (!answered && XtIsManaged(dialog)) DoOneEvent();
    // The message box sits in a dialog shell created along with it; destroying that parent removes
    // both.
    XtDestroyWidget(XtParent(dialog));
}

// Its signature fits the report argument of run_guarded, which is how guarded uses it.
void error_dialog(const char* message) {
    post_dialog(Toplevel, DIALOG_ERROR, message, "Error Dialog");
}

bool query_user_dialog(const char* message, const char* ok_label, const char* cancel_label,
                       int cancel_is_default, int /*help_index*/) {
    if (!QueryDialog) {
        XmString caption = multiline("Orvek Query");
        Arg args[2];
        int n = 0;
        XtSetArg(args[n], XmNdialogStyle, XmDIALOG_PRIMARY_APPLICATION_MODAL); n++;
        XtSetArg(args[n], XmNdialogTitle, caption); n++;
        QueryDialog = XmCreateQuestionDialog(Toplevel, const_cast<char*>("querydialog"), args, n);
        XmStringFree(caption);
        XtAddCallback(QueryDialog, XmNokCallback, query_ok, nullptr);
        XtAddCallback(QueryDialog, XmNcancelCallback, query_cancel, nullptr);
    }
    XtSetSensitive(XmMessageBoxGetChild(QueryDialog, XmDIALOG_HELP_BUTTON), False);
    XtRemoveAllCallbacks(QueryDialog, XmNhelpCallback);
    XmString text = multiline(message);
    XmString ok = multiline(ok_label);
    XmString cancel = multiline(cancel_label);
    XtVaSetValues(QueryDialog, XmNmessageString, text, XmNokLabelString, ok, XmNcancelLabelString,
                  cancel, XmNdefaultButtonType,
                  cancel_is_default ? XmDIALOG_CANCEL_BUTTON : XmDIALOG_OK_BUTTON, nullptr);
    XmStringFree(text);
    XmStringFree(ok);
    XmStringFree(cancel);
    // Must be cleared before the wait, or the previous answer would end the loop at once.
    QueryAnswer = 0;
    XtManageChild(QueryDialog);
    // The keyboard starts on the default button, not on the one pressed
    // the last time the dialog was up.
    XmProcessTraversal(XmMessageBoxGetChild(QueryDialog, cancel_is_default ? XmDIALOG_CANCEL_BUTTON
                                                                           : XmDIALOG_OK_BUTTON),
                       XmTRAVERSE_CURRENT);
    while (!QueryAnswer && XtIsManaged(QueryDialog)) DoOneEvent();
    // A dialog taken down without an answer leaves 0 and so counts as a refusal.
    return QueryAnswer == 1;
}
