// The page setup dialog.
#include "pagesetup.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PanedW.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filedialog.h"
#include "helpwin.h"
#include "pssession.h"
#include "window.h"

namespace {

// Runs the modal page setup dialog and converts lengths between its text fields and the stored
// unit, hundredths of a point. print_setup_dialog copies pageInfo into Work, fills the widgets
// from it and handles events until Answer is set or the dialog goes away. The callbacks change
// only Work while the user edits; ok_cb alone copies it back to pageInfo, so leaving in another
// way drops the edits. The widgets are built at the first call and kept for later ones.
struct Paper {
    const char* name;
    int width, length;
};
// The index is what Work.paper holds, and the names serve as widget names too. Sizes are in
// hundredths of a point: 61200 / 7200 is 8.5 inches. The custom entry's zeros are never copied
// into Work.
constexpr Paper kPapers[] = {{"naletter", 61200, 79200}, {"nalegal", 61200, 100800}, {"a4", 59528, 84189},
                             {"custom", 0, 0}};
// Must stay the index of the custom entry in kPapers.
constexpr int kCustom = 3;
struct Unit {
    const char* name;
    float factor;
};
// Indexed by Work.unit. A factor is the number of hundredths of a point in one unit, so 21 cm
// comes to 59528, the a4 width above. page_value_text relies on points being entry 2.
constexpr Unit kUnits[] = {{"inches", 7200.0f}, {"cm", 2834.6458f}, {"points", 100.0f}};
constexpr int kUnitCount = 3;
constexpr int kPaperCount = 4;

struct Field {
    const char* label;
    const char* field;
};
constexpr Field kSizeFields[] = {{"widthlabel", "widthfield"}, {"heightlabel", "heightfield"}};
// The order must match margin_of, because the index is the callback's client data.
constexpr Field kMarginFields[] = {
    {"leftlabel", "leftmargin"}, {"rightlabel", "rightmargin"}, {"toplabel", "topmargin"}, {"bottomlabel", "bottommargin"}};

Widget Dialog = nullptr;
Widget ToFile, ToCmd, FileField, CmdField, Numbering;
Widget PaperToggles[kPaperCount], UnitToggles[kUnitCount];
Widget SizeFields[2], MarginFields[4], CustomBox;
// Lengths here stay in hundredths of a point whatever unit is shown.
PageInfo Work;
// 0 while the dialog waits, 1 after OK, 2 after Cancel.
int Answer = 0;
bool Filling = false;  // fields being set by the dialog, not typed

int* margin_of(int i) {
    int* m[] = {&Work.left, &Work.right, &Work.top, &Work.bottom};
    return m[i];
}

// XmTextFieldSetString runs the value-changed callbacks before it returns, and Filling makes them
// ignore the change. Without it the rounded display would be read back: a margin of 7250 shown in
// points is "72" and would return as 7200.
void set_field(Widget w, const std::string& text) {
    Filling = true;
    XmTextFieldSetString(w, const_cast<char*>(text.c_str()));
    Filling = false;
}

void fill_custom() {
    const bool custom = Work.paper == kCustom;
    // A standard paper leaves both fields blank and insensitive; its size stays in Work.
    set_field(SizeFields[0], custom ? page_value_text(Work.width, Work.unit) : "");
    set_field(SizeFields[1], custom ? page_value_text(Work.length, Work.unit) : "");
    XtSetSensitive(CustomBox, custom);
    XmToggleButtonSetState(ToFile, Work.to_printer == 0, False);
    XmToggleButtonSetState(ToCmd, Work.to_printer == 1, False);
}

void fill_margins() {
    for (int i = 0; i < 4; ++i) set_field(MarginFields[i], page_value_text(*margin_of(i), Work.unit));
}

void answer_cb(Widget, XtPointer client, XtPointer) { Answer = static_cast<int>(reinterpret_cast<long>(client)); }

void paper_cb(Widget, XtPointer client, XtPointer call) {
    // A radio box also reports the toggle being switched off; only the one switched on counts.
    if (!static_cast<XmToggleButtonCallbackStruct*>(call)->set) return;
    const int paper = static_cast<int>(reinterpret_cast<long>(client));
    if (paper == Work.paper) return;
    Work.paper = paper;
    // Choosing custom keeps the width and length of the paper before it as the starting values.
    if (paper != kCustom) {
        Work.width = kPapers[paper].width;
        Work.length = kPapers[paper].length;
    }
    fill_custom();
}

void unit_cb(Widget, XtPointer client, XtPointer call) {
    if (!static_cast<XmToggleButtonCallbackStruct*>(call)->set) return;
    const int unit = static_cast<int>(reinterpret_cast<long>(client));
    if (unit == Work.unit) return;
    // Only the texts change, not the lengths: 7200 reads 1.00 in inches, 2.54 in cm and 72 in
    // points.
    Work.unit = unit;
    fill_margins();
    fill_custom();
}

void size_cb(Widget w, XtPointer client, XtPointer) {
    if (Filling) return;
    char* text = XmTextFieldGetString(w);
    const int v = page_value_from_text(text, Work.unit);
    // The widget returns an allocated copy, which must go back through XtFree.
    XtFree(text);
    if (reinterpret_cast<long>(client) == 0) Work.width = v;
    else Work.length = v;
}

void margin_cb(Widget w, XtPointer client, XtPointer) {
    if (Filling) return;
    char* text = XmTextFieldGetString(w);
    *margin_of(static_cast<int>(reinterpret_cast<long>(client))) = page_value_from_text(text, Work.unit);
    XtFree(text);
}

// The slot must hold null or a malloc'd string, since the old value is freed here. The text is
// copied with strdup so that the slot never holds memory owned by Xt.
void replace(char*& slot, Widget field) {
    char* text = XmTextFieldGetString(field);
    std::free(slot);
    slot = strdup(text != nullptr ? text : "");
    XtFree(text);
}

void ok_cb(Widget, XtPointer, XtPointer) {
    Work.page_numbers = XmToggleButtonGetState(Numbering) ? 1 : 0;
    // Only the chosen destination's text is saved; the other slot keeps its old value.
    if (XmToggleButtonGetState(ToFile)) {
        replace(PSFileName, FileField);
        Work.to_printer = 0;
    } else {
        replace(PSCmdLine, CmdField);
        Work.to_printer = 1;
    }
    pageInfo = Work;
    Answer = 1;
}

// The help topic replaces the client data, so the dialog's own help and the Help button can share
// this callback without passing one.
void help_cb(Widget w, XtPointer, XtPointer call) {
    contextual_help_CB(w, reinterpret_cast<XtPointer>(long{printSetupHelp}), call);
}

Widget frame(Widget form, const char* name) {
    return XtVaCreateManagedWidget(name, xmFrameWidgetClass, form, nullptr);
}

Widget text_field(Widget parent, const char* name) {
    return XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, parent, XmNcolumns, 8, nullptr);
}

void build_dialog() {
    Dialog = create_setup_dialog("pageoptions", "Page Setup Dialog", help_cb);
    Widget pane = XtVaCreateWidget("printpane", xmPanedWindowWidgetClass, Dialog, nullptr);
    Widget form = XtVaCreateWidget("page_control", xmFormWidgetClass, pane, XmNmarginWidth, 10, XmNmarginHeight,
                                   10, nullptr);

    Widget outframe = frame(form, "outtypeframe");
    XtVaSetValues(outframe, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
    // The radio boxes hold labels and fields beside their toggles.
    Arg mixed[2];
    XtSetArg(mixed[0], XmNisHomogeneous, False);
    XtSetArg(mixed[1], XmNpacking, XmPACK_TIGHT);
    // Only the first argument is passed here, as this box sets its own packing below; the paper
    // and unit boxes take both.
    Widget outbox = XmCreateRadioBox(outframe, const_cast<char*>("outbox"), mixed, 1);
    XtVaSetValues(outbox, XmNnumColumns, 2, XmNpacking, XmPACK_COLUMN, XmNorientation, XmVERTICAL, nullptr);
    // Two vertical columns fill downwards, so the order of creation matters: both toggles come
    // first, then the two fields, which puts each field beside its toggle.
    ToFile = XtVaCreateManagedWidget("tofile", xmToggleButtonWidgetClass, outbox, nullptr);
    ToCmd = XtVaCreateManagedWidget("tocmd", xmToggleButtonWidgetClass, outbox, nullptr);
    FileField = XtVaCreateManagedWidget("filename", xmTextFieldWidgetClass, outbox, nullptr);
    CmdField = XtVaCreateManagedWidget("cmdname", xmTextFieldWidgetClass, outbox, nullptr);
    XtManageChild(outbox);

    Widget numframe = frame(form, "pagenumberframe");
    XtVaSetValues(numframe, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                  outframe, XmNleftOffset, 10, nullptr);
    Numbering = XtVaCreateManagedWidget("pagenumbering", xmToggleButtonWidgetClass, numframe, nullptr);

    Widget sizeframe = frame(form, "pagesizeframe");
    XtVaSetValues(sizeframe, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, outframe, XmNtopOffset, 10,
                  XmNleftAttachment, XmATTACH_FORM, nullptr);
    Widget sizebox = XmCreateRadioBox(sizeframe, const_cast<char*>("pagesize"), mixed, 2);
    XtVaCreateManagedWidget("pagesizelabel", xmLabelWidgetClass, sizebox, nullptr);
    for (int i = 0; i < kPaperCount; ++i) {
        PaperToggles[i] = XtVaCreateManagedWidget(kPapers[i].name, xmToggleButtonWidgetClass, sizebox, nullptr);
        XtAddCallback(PaperToggles[i], XmNvalueChangedCallback, paper_cb, reinterpret_cast<XtPointer>(long{i}));
    }
    // With horizontal orientation the column count gives rows: two rows, each with a label and its
    // field. The margin fields use four in the same way.
    CustomBox = XtVaCreateWidget("customfields", xmRowColumnWidgetClass, sizebox, XmNpacking, XmPACK_COLUMN,
                                 XmNnumColumns, 2, XmNorientation, XmHORIZONTAL, XmNisAligned, True,
                                 XmNentryAlignment, XmALIGNMENT_END, nullptr);
    for (int i = 0; i < 2; ++i) {
        XtVaCreateManagedWidget(kSizeFields[i].label, xmLabelWidgetClass, CustomBox, nullptr);
        SizeFields[i] = text_field(CustomBox, kSizeFields[i].field);
        XtAddCallback(SizeFields[i], XmNvalueChangedCallback, size_cb, reinterpret_cast<XtPointer>(long{i}));
    }
    XtManageChild(CustomBox);
    XtManageChild(sizebox);

    Widget unitframe = frame(form, "unitsframe");
    XtVaSetValues(unitframe, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, outframe, XmNtopOffset, 10,
                  XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, sizeframe, XmNleftOffset, 10, nullptr);
    Widget unitbox = XmCreateRadioBox(unitframe, const_cast<char*>("units"), mixed, 2);
    XtVaCreateManagedWidget("unitslabel", xmLabelWidgetClass, unitbox, nullptr);
    for (int i = 0; i < kUnitCount; ++i) {
        UnitToggles[i] = XtVaCreateManagedWidget(kUnits[i].name, xmToggleButtonWidgetClass, unitbox, nullptr);
        XtAddCallback(UnitToggles[i], XmNvalueChangedCallback, unit_cb, reinterpret_cast<XtPointer>(long{i}));
    }
    XtManageChild(unitbox);

    Widget marginframe = frame(form, "marginframe");
    XtVaSetValues(marginframe, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, sizeframe, XmNtopOffset, 10,
                  XmNleftAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Widget margins = XtVaCreateWidget("margins", xmRowColumnWidgetClass, marginframe, nullptr);
    XtVaCreateManagedWidget("marginslabel", xmLabelWidgetClass, margins, nullptr);
    Widget mfields = XtVaCreateWidget("marginfields", xmRowColumnWidgetClass, margins, XmNpacking, XmPACK_COLUMN,
                                      XmNnumColumns, 4, XmNorientation, XmHORIZONTAL, XmNisAligned, True,
                                      XmNentryAlignment, XmALIGNMENT_END, nullptr);
    for (int i = 0; i < 4; ++i) {
        XtVaCreateManagedWidget(kMarginFields[i].label, xmLabelWidgetClass, mfields, nullptr);
        MarginFields[i] = text_field(mfields, kMarginFields[i].field);
        XtAddCallback(MarginFields[i], XmNvalueChangedCallback, margin_cb, reinterpret_cast<XtPointer>(long{i}));
    }
    XtManageChild(mfields);
    XtManageChild(margins);
    XtManageChild(form);

    // Cancel carries the value that answer_cb stores in Answer.
    const ActionAreaItem items[] = {
        {"OK", ok_cb, nullptr}, {"Cancel", answer_cb, reinterpret_cast<XtPointer>(2L)}, {"Help", help_cb, nullptr}};
    create_action_area(pane, items, 3);
    XtManageChild(pane);
    turn_off_sash_traversal(pane);
}

// Hundredths of a point per unit: inches, centimetres, points.
double page_unit_factor(int unit) { return kUnits[unit >= 0 && unit < kUnitCount ? unit : 0].factor; }

}  // namespace

// Points are cut to whole numbers and other units get two decimals, so the text may lose
// precision: 59528 reads "595" in points. An unknown unit is taken as inches.
std::string page_value_text(int value, int unit) {
    char text[32];
    const double factor = page_unit_factor(unit);
    if (unit == 2) std::snprintf(text, sizeof text, "%d", static_cast<int>(value / factor));
    else std::snprintf(text, sizeof text, "%.2f", value / factor);
    return text;
}

int page_value_from_text(const char* text, int unit) {
    // atof reads the leading number and ignores the rest, so "8.5in" in inches gives 61200, while
    // empty or non-numeric text gives 0.
    const double v = std::atof(text != nullptr ? text : "") * page_unit_factor(unit);
    // Rounded, not truncated: the single-precision factors put exact
    // lengths a hair below their value.  Lengths beyond int are clamped.
    if (!(v == v)) return 0;
    // The limits come before the conversion to int, which could not hold such a value; an infinite
    // input ends here as well.
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483647.0) return -2147483647;
    return static_cast<int>(std::lround(v));
}

std::string ps_default_file_name(const char* remembered, const char* short_name) {
    return default_output_name(remembered, short_name, 60, ".ps");
}

int print_setup_dialog() {
    if (Dialog == nullptr) build_dialog();
    Work = pageInfo;
    // Both values index the tables, so one out of range falls back to the first entry before
    // anything uses it.
    if (Work.paper < 0 || Work.paper >= kPaperCount) Work.paper = 0;
    if (Work.unit < 0 || Work.unit >= kUnitCount) Work.unit = 0;
    XmToggleButtonSetState(Numbering, Work.page_numbers != 0, False);
    // False keeps the toggles from calling paper_cb or unit_cb while they are being set.
    for (int i = 0; i < kPaperCount; ++i) XmToggleButtonSetState(PaperToggles[i], i == Work.paper, False);
    for (int i = 0; i < kUnitCount; ++i) XmToggleButtonSetState(UnitToggles[i], i == Work.unit, False);
    // The table overrides the stored size of a standard paper; only custom keeps its own.
    if (Work.paper != kCustom) {
        Work.width = kPapers[Work.paper].width;
        Work.length = kPapers[Work.paper].length;
    }
    fill_margins();
    fill_custom();
    set_field(FileField, ps_default_file_name(PSFileName, SessionShortName));
    // Cleared before the dialog appears, or the last answer would end the wait at once.
    Answer = 0;
    XtManageChild(Dialog);
    while (Answer == 0 && XtIsManaged(Dialog)) DoOneEvent();
    XtUnmanageChild(Dialog);
    WaitForExposures();
    // A dialog closed without an answer leaves 0 and counts as cancelled.
    return Answer == 1 ? 1 : 2;
}

void install_page_setup() { print_setup_dialog_hook = print_setup_dialog; }
