// The LaTeX setup dialog: the export's file name and text width.
#include "texsetup.h"

#include <Xm/Label.h>
#include <Xm/PanedW.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "filedialog.h"
#include "latex.h"
#include "window.h"

namespace {

// Null until the first tex_setup_dialog call builds the widgets; later calls reuse them, so the
// width field keeps its text from one run to the next.
Widget TexDialog = nullptr;
Widget TexFileField = nullptr;
Widget TexWidthField = nullptr;
// 0 while the dialog waits, 1 after OK, 2 after Cancel; the loop in tex_setup_dialog polls it.
int TexAnswer = 0;

void answer(Widget, XtPointer client, XtPointer) {
    // The button's number travels in the client pointer itself, so it is cast back, not
    // dereferenced.
    TexAnswer = static_cast<int>(reinterpret_cast<long>(client));
}

void no_help(Widget, XtPointer, XtPointer) {}

Widget field_row(Widget parent, const char* label, const char* field) {
    XtVaCreateManagedWidget(label, xmLabelWidgetClass, parent, nullptr);
    return XtVaCreateManagedWidget(field, xmTextFieldWidgetClass, parent, XmNcolumns, 15, nullptr);
}

void build_tex_dialog() {
    TexDialog = create_setup_dialog("texoptions", "LaTeX Setup", no_help);
    Widget pane = XtVaCreateWidget("texpane", xmPanedWindowWidgetClass, TexDialog, nullptr);
    Widget control = XtVaCreateWidget("tex_control", xmRowColumnWidgetClass, pane, XmNmarginWidth, 10,
                                      XmNmarginHeight, 10, nullptr);
    Widget fields = XtVaCreateWidget("texoptionfield", xmRowColumnWidgetClass, control, XmNpacking,
                                     XmPACK_COLUMN, XmNnumColumns, 2, XmNorientation, XmHORIZONTAL,
                                     XmNisAligned, True, XmNentryAlignment, XmALIGNMENT_END, nullptr);
    TexFileField = field_row(fields, "texfilenamelabel", "texfilenamefield");
    TexWidthField = field_row(fields, "texwidthlabel", "texwidthfield");
    XtManageChild(fields);
    XtManageChild(control);
    const ActionAreaItem items[] = {
        {"OK", answer, reinterpret_cast<XtPointer>(1L)},
        {"Cancel", answer, reinterpret_cast<XtPointer>(2L)},
        {"Help", no_help, nullptr},
    };
    create_action_area(pane, items, 3);
    XtManageChild(pane);
    turn_off_sash_traversal(pane);
}

}  // namespace

std::string tex_default_file_name(const char* remembered, const char* short_name) {
    return default_output_name(remembered, short_name, 120, ".tex");
}

int tex_width_from_field(const char* text) {
    // Text without a leading number reads as 0 and so ends up at the minimum.
    const double inches = std::atof(text != nullptr ? text : "");
    // 72 points to the inch and 100 units to the point: 6.5 inches gives 46800.
    const double w = inches * 7200.0;
    // Beyond the range of int the text is no width anyone means.
    if (!(w > 14400.0)) return 14400;
    // Tested before the cast, since converting a double too large for int is undefined.
    return w >= 2147483647.0 ? 2147483647 : static_cast<int>(w);
}

// Runs its own event loop until a button answers or the dialog is unmanaged some other way, which
// counts as Cancel; the record is written on OK alone.
int tex_setup_dialog(TeXSetup* result) {
    if (TexDialog == nullptr) build_tex_dialog();
    const std::string name = tex_default_file_name(TeXFileName.c_str(), SessionShortName);
    XmTextFieldSetString(TexFileField, const_cast<char*>(name.c_str()));
    // An answer left from the last run would end the loop at once.
    TexAnswer = 0;
    XtManageChild(TexDialog);
    while (TexAnswer == 0 && XtIsManaged(TexDialog)) DoOneEvent();
    XtUnmanageChild(TexDialog);
    WaitForExposures();
    if (TexAnswer != 1) return 2;
    char* file = XmTextFieldGetString(TexFileField);
    char* width = XmTextFieldGetString(TexWidthField);
    result->file_name = file != nullptr ? file : "";
    result->width = tex_width_from_field(width);
    // Motif allocated both strings for the caller; file_name holds its own copy by now, and XtFree
    // accepts null.
    XtFree(file);
    XtFree(width);
    return 1;
}
