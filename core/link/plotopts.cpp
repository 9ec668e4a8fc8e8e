// The plot options, the object options and the value parsers they share.
// Every refusal prints its message and drops the whole plot.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "numconv.h"
#include "output.h"
#include "plotparse.h"

// Turns option calls such as STYLE(...) or VIEW(...) into fields of the plot record. The table at
// the end maps an option name to its handler, which checks the argument sequence and stores the
// result, often through a value parser that plot_object_options uses too for options on a single
// object. Records and texts go into the plot's area, so nothing is freed here. Errors are not
// returned: plot_fail prints and throws PlotAbort, and the code after a check relies on that.
// plotstate carries what one option must remember for a later one: whether LIGHTMODEL was given,
// which VIEW axes were DEFAULT, and the font cache, which must stay in step with the plot's font
// table.
PlotState plotstate;

// ------------------------------------------------------------ plot errors

void plot_fail(const char* format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::va_list again;
    // The measuring pass uses up ap, so the second pass needs its own copy of the argument list.
    va_copy(again, ap);
    // With a null buffer vsnprintf writes nothing and returns the length without the terminator; a
    // negative result means a format error, and then the text stays empty.
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    // Names in messages may be long: the text is formatted whole and printed
    // in pieces, never cut.
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The size is one larger than the string because vsnprintf also writes the terminator, which
    // lands on the string's own final null.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    Printn(text.data(), text.size());
    // Callers use a pointer or code straight after testing it with plot_fail, so this function
    // must leave by the throw and never return.
    throw PlotAbort{};
}

// ---------------------------------------------------------- argument DAGs

Word plot_nargs(const Word* args) { return has_type(args, EXPSEQ) ? length_of(args) - 1 : 0; }

// Elements count from 1. An index outside the sequence gives null instead of a read past its end,
// so callers may fetch an argument first and test the count afterwards.
DAG plot_arg(const Word* args, Word i) { return i >= 1 && i <= plot_nargs(args) ? fld(args, i) : nullptr; }

// Anything but a NAME gives an empty string, so a caller that must tell a wrong type from an empty
// name tests the type itself.
std::string plot_name(const Word* d) { return has_type(d, NAME) ? std::string(name_chars(d)) : std::string(); }

bool plot_is_numeric(const Word* d) {
    return has_type(d, INTNEG) || has_type(d, INTPOS) || has_type(d, RATIONAL) || has_type(d, FLOAT);
}

// Does no type check of its own; the callers here test plot_is_numeric first.
double plot_numeric(const Word* d) { return NyraFloatToFloat(d); }

// A list keeps its elements in one inner EXPSEQ, which is returned so that plot_nargs and plot_arg
// work on it as on call arguments. Null means the value is not a list of that shape.
DAG plot_list_items(const Word* d) {
    if (!has_type(d, LIST) || length_of(d) < 2) return nullptr;
    DAG items = fld(d, 1);
    return has_type(items, EXPSEQ) ? items : nullptr;
}

bool plot_is_call(const Word* d, const char* head) {
    if (!has_type(d, FUNCTION) || length_of(d) < 2 || !has_type(fld(d, 1), NAME)) return false;
    // A null head accepts any call whose function part is a plain NAME; otherwise the name must
    // match as well.
    return head == nullptr || spelled(fld(d, 1), head);
}

std::string plot_call_head(const Word* d) { return plot_is_call(d) ? plot_name(fld(d, 1)) : std::string(); }

// Assumes d is already known to be a call. The length is tested before field 2 is read, and a call
// without an argument sequence gives null.
DAG plot_call_args(const Word* d) {
    DAG args = length_of(d) >= 3 ? fld(d, 2) : nullptr;
    return has_type(args, EXPSEQ) ? args : nullptr;
}

// Scans until the entry with a null name, so the table may be in any order but must keep that last
// entry. Null tells the caller that the option is unknown.
PlotHandler plot_lookup(const PlotHandlerEntry* table, const char* name) {
    for (const PlotHandlerEntry* e = table; e->name != nullptr; ++e)
        if (std::strcmp(e->name, name) == 0) return e->handler;
    return nullptr;
}

namespace {

// ------------------------------------------------------------ small pieces

struct Code {
    const char* name;
    // Must not be negative, since code_of answers -1 for a name that is not in the list.
    int code;
};

// plot_val_style tests these numbers directly to decide what a 2-D plot accepts, so a changed code
// must be changed there too.
constexpr Code kStyles[] = {{"HIDDEN", 1}, {"PATCH", 2},  {"PATCHNOGRID", 3}, {"PATCHCONTOUR", 4},
                            {"POINT", 5},  {"LINE", 6},   {"CONTOUR", 7},     {nullptr, 0}};
constexpr Code kGridstyles[] = {{"TRIANGULAR", 1}, {"RECTANGULAR", 2}, {nullptr, 0}};
constexpr Code kSymbols[] = {{"DEFAULT", 0}, {"DIAMOND", 1}, {"CIRCLE", 2}, {"CROSS", 3},
                             {"BOX", 4},     {"POINT", 5},   {nullptr, 0}};
constexpr Code kAxesstyles[] = {{"NONE", 1}, {"BOX", 2}, {"FRAME", 3}, {"NORMAL", 4}, {nullptr, 0}};
// USER has the same code, 1, that AMBIENTLIGHT and LIGHT store when no LIGHTMODEL was given.
constexpr Code kLightmodels[] = {{"NONE", 0},    {"USER", 1},    {"LIGHT_1", 2}, {"LIGHT_2", 3},
                                 {"LIGHT_3", 4}, {"LIGHT_4", 5}, {nullptr, 0}};
constexpr Code kScalings[] = {{"UNCONSTRAINED", 0}, {"CONSTRAINED", 1}, {nullptr, 0}};
// Colour kinds that carry no values.
constexpr Code kShadings[] = {{"XYZSHADING", COLOUR_XYZSHADING}, {"XYZ_SHADING", COLOUR_XYZSHADING},
                              {"XYSHADING", COLOUR_XYSHADING},   {"XY_SHADING", COLOUR_XYSHADING},
                              {"ZSHADING", COLOUR_ZSHADING},     {"Z_SHADING", COLOUR_ZSHADING},
                              {"ZHUE", COLOUR_ZHUE},             {"Z_HUE", COLOUR_ZHUE},
                              {"ZGREYSCALE", COLOUR_ZGREYSCALE}, {"Z_GREYSCALE", COLOUR_ZGREYSCALE},
                              {"NONE", COLOUR_NONE},             {nullptr, 0}};

// The code of `name` in the list, or -1.
int code_of(const Code* list, const char* name) {
    for (const Code* c = list; c->name != nullptr; ++c)
        if (std::strcmp(c->name, name) == 0) return c->code;
    return -1;
}

// The one NAME of an argument sequence, or null.
DAG one_name(const Word* args) {
    DAG a = plot_arg(args, 1);
    return plot_nargs(args) == 1 && has_type(a, NAME) ? a : nullptr;
}

// The one integer (INTPOS) of an argument sequence, or null.
DAG one_integer(const Word* args) {
    // A negative integer is an INTNEG and so is refused, as is a second argument.
    DAG a = plot_arg(args, 1);
    return plot_nargs(args) == 1 && has_type(a, INTPOS) ? a : nullptr;
}

// One NAME looked up in a code list.
int named_code(const Word* args, const Code* list, const char* not_a_name, const char* unknown) {
    // The two message parts come from the caller, so each option reports its own wording:
    // not_a_name for a wrong type or count, unknown (followed by the spelling) for a name missing
    // from the list.
    DAG name = one_name(args);
    if (name == nullptr) plot_fail("Error in nyra-plot: %s\n", not_a_name);
    const std::string spelling = plot_name(name);
    const int code = code_of(list, spelling.c_str());
    if (code < 0) plot_fail("Error in nyra-plot: %s %s\n", unknown, spelling.c_str());
    return code;
}

// Brings a colour part into 0 to 1: 1.4 becomes 1.0 and -0.2 becomes 0.0, without a message.
double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

Area* area_of(PlotData* plot) { return plot->area; }

char* copy_text(PlotData* plot, const std::string& text) {
    return plot_text(area_of(plot), text.data(), static_cast<std::int64_t>(text.size()));
}

bool is_font_call(const Word* d) { return plot_is_call(d, "FONT"); }

// The numbers of an argument sequence of exactly `n` numeric elements into
// out; false when it is not one.
bool numbers(const Word* args, Word n, double* out) {
    // The count must match exactly, so out needs room for n values and no more. When a later
    // element is not numeric, the earlier ones have already been written; callers must not use out
    // after false.
    if (plot_nargs(args) != n) return false;
    for (Word i = 1; i <= n; ++i) {
        DAG a = plot_arg(args, i);
        if (!plot_is_numeric(a)) return false;
        out[i - 1] = plot_numeric(a);
    }
    return true;
}

// ------------------------------------------------------------ plot options

void plot_opt_ambientlight(PlotData* plot, DAG args) {
    if (plot->dimension == 2) plot_fail("Error in nyra-plot: AMBIENTLIGHT invalid in 2D plotting\n");
    double rgb[3];
    if (!numbers(args, 3, rgb)) plot_fail("Error in nyra-plot: AMBIENTLIGHT argument must be three numbers\n");
    // A model named by LIGHTMODEL wins in either order: if it came first the flag prevents this
    // assignment, and if it comes later it overwrites the 1.
    if (!plotstate.explicit_lightmodel) plot->lightmodel = 1;
    auto* l = plot_new<PlotLight>(area_of(plot));
    l->red = clamp01(rgb[0]);
    l->green = clamp01(rgb[1]);
    l->blue = clamp01(rgb[2]);
    // A second AMBIENTLIGHT replaces the first, unlike LIGHT, which collects its lights in a list.
    plot->ambient = l;
}

void plot_opt_axeslabels(PlotData* plot, DAG args) {
    const Word labels = plot->dimension == 3 ? 3 : 2;
    const char* const refusal = labels == 3 ? "Error in nyra-plot: AXESLABELS must contain three NAMEs\n"
                                            : "Error in nyra-plot: AXESLABELS must contain two NAMEs\n";
    // Count and types are checked before any label is stored. Extra arguments pass this test
    // because a FONT call may follow the labels.
    if (plot_nargs(args) < labels) plot_fail("%s", refusal);
    for (Word i = 1; i <= labels; ++i)
        if (!has_type(plot_arg(args, i), NAME)) plot_fail("%s", refusal);
    PlotAxes* axes = plot->axes;
    axes->xlabel = copy_text(plot, plot_name(plot_arg(args, 1)));
    axes->ylabel = copy_text(plot, plot_name(plot_arg(args, 2)));
    axes->zlabel = labels == 3 ? copy_text(plot, plot_name(plot_arg(args, 3))) : nullptr;
    if (plot_nargs(args) > labels) {
        // The font comes right after the last label: argument 3 in 2-D, argument 4 in 3-D.
        DAG font = plot_arg(args, labels + 1);
        if (!is_font_call(font)) plot_fail("Error in nyra-plot: invalid option on AXESLABELS\n");
        plot->label_font = plot_val_font(plot, plot_call_args(font));
    }
}

void plot_opt_axesstyle(PlotData* plot, DAG args) {
    plot->axes->style = named_code(args, kAxesstyles, "AXESSTYLE argument must be a NAME", "Invalid AXESSTYLE argument");
}

void plot_opt_axesticks(PlotData* plot, DAG args) {
    const Word n = plot_nargs(args);
    PlotAxes* axes = plot->axes;
    if (n == 1) {
        DAG a = plot_arg(args, 1);
        if (has_type(a, INTPOS)) {
            auto* t = plot_new<TickSpec>(area_of(plot));
            t->kind = TICKS_COUNT;
            t->count = NyraIntToInt(a);
            // One count serves the three axes, which then share a single TickSpec; a change made
            // through one pointer would show on the others.
            axes->xticks = axes->yticks = axes->zticks = t;
        } else if (!spelled(a, "DEFAULT")) {
            plot_fail("Error in nyra-plot: invalid AXESTICKS parameter\n");
        }
        return;
    }
    const Word axes_count = plot->dimension == 3 ? 3 : 2;
    if (n < axes_count) plot_fail("Error in nyra-plot: AXESTICKS has wrong number of definitions\n");
    axes->xticks = plot_val_ticks(plot, plot_arg(args, 1), "AXESTICKS");
    axes->yticks = plot_val_ticks(plot, plot_arg(args, 2), "AXESTICKS");
    if (axes_count == 3) axes->zticks = plot_val_ticks(plot, plot_arg(args, 3), "AXESTICKS");
    // One argument beyond the axes must be a FONT call. In 2-D, three arguments are therefore two
    // tick definitions and a font, while in 3-D they are three tick definitions.
    if (n == axes_count + 1) {
        DAG font = plot_arg(args, n);
        if (!is_font_call(font)) plot_fail("Error in nyra-plot: invalid option on AXESTICKS\n");
        plot->tick_font = plot_val_font(plot, plot_call_args(font));
    } else if (n > axes_count + 1) {
        plot_fail("Error in nyra-plot: AXESTICKS has wrong number of definitions\n");
    }
}

// The item count 0 rules out per-item colour data, so RGB takes exactly three values here and HUE
// exactly one.
void plot_opt_colour(PlotData* plot, DAG args) { plot->colour = plot_val_colour(plot, args, 0); }

void plot_opt_contours(PlotData* plot, DAG args) {
    if (plot->dimension == 2) plot_fail("Error in nyra-plot: CONTOURS invalid in 2D plotting\n");
    plot->contours = plot_val_contours(plot, args);
}

void plot_opt_contourplane(PlotData* plot, DAG args) { plot->contour_plane = plot_val_number(plot, args); }

void plot_opt_font(PlotData* plot, DAG args) { plot->default_font = plot_val_font(plot, args); }

void plot_opt_gridstyle(PlotData* plot, DAG args) { plot->gridstyle = plot_val_gridstyle(plot, args); }

void plot_opt_light(PlotData* plot, DAG args) {
    if (plot->dimension == 2) plot_fail("Error in nyra-plot: LIGHT invalid in 2D plotting\n");
    if (!plotstate.explicit_lightmodel) plot->lightmodel = 1;
    double v[5];
    if (!numbers(args, 5, v)) plot_fail("Error in nyra-plot: LIGHT argument must be five numbers\n");
    auto* l = plot_new<PlotLight>(area_of(plot));
    l->angle1 = v[0];
    l->angle2 = v[1];
    l->red = clamp01(v[2]);
    l->green = clamp01(v[3]);
    l->blue = clamp01(v[4]);
    // New lights go to the front, so the list ends up in the reverse of the order in which the
    // LIGHT options were given.
    l->next = plot->lights;
    plot->lights = l;
}

void plot_opt_lightmodel(PlotData* plot, DAG args) {
    if (plot->dimension == 2) plot_fail("Error in nyra-plot: LIGHTMODEL invalid in 2D plotting\n");
    // Recorded so that a LIGHT or AMBIENTLIGHT handled after this one does not put the model back
    // to 1.
    plotstate.explicit_lightmodel = true;
    DAG name = one_name(args);
    if (name == nullptr) plot_fail("Error in nyra-plot: LIGHTMODEL argument must a name\n");
    const int code = code_of(kLightmodels, plot_name(name).c_str());
    if (code < 0) plot_fail("Error in nyra-plot: Unknown LIGHTMODEL\n");
    plot->lightmodel = code;
}

void plot_opt_linestyle(PlotData* plot, DAG args) { plot->linestyle = plot_val_linestyle(plot, args); }

void plot_opt_projection(PlotData* plot, DAG args) {
    if (plot->dimension == 2) plot_fail("Error in nyra-plot: PROJECTION invalid in 2D plotting\n");
    PlotOrientation* o = plot->orientation;
    double v[3];
    if (plot_nargs(args) == 3) {
        if (!numbers(args, 3, v)) plot_fail("Error in nyra-plot: PROJECTION argument must be three numbers\n");
        // The first two arguments are stored crosswise: PROJECTION(45, 60, 1) gives angle1 = 60,
        // angle2 = 45 and projection = 1.
        o->angle1 = v[1];
        o->angle2 = v[0];
        o->projection = v[2];
    } else {
        // The one-number form still works after this warning; it sets the projection value and
        // leaves both angles unchanged.
        Printf1("Warning in nyra-plot: PROJECTION arguments are obsolete\n");
        if (!numbers(args, 1, v)) plot_fail("Error in nyra-plot: PROJECTION argument must be three numbers\n");
        o->projection = v[0];
    }
    // A value within 0.001 of 1 counts as no perspective: 0.9995 gives 0 and 0.5 gives 1.
    o->perspective = std::fabs(o->projection - 1.0) >= 0.001 ? 1 : 0;
}

void plot_opt_scaling(PlotData* plot, DAG args) {
    plot->orientation->scaling = named_code(args, kScalings, "SCALING argument must be a NAME", "Invalid SCALING argument");
}

void plot_opt_style(PlotData* plot, DAG args) { plot->style = plot_val_style(plot, args); }

void plot_opt_symbol(PlotData* plot, DAG args) { plot->symbol = plot_val_symbol(plot, args); }

void plot_opt_thickness(PlotData* plot, DAG args) { plot->thickness = plot_val_thickness(plot, args); }

void plot_opt_title(PlotData* plot, DAG args) {
    DAG title = plot_arg(args, 1);
    if (!has_type(title, NAME)) plot_fail("Error in nyra-plot: TITLE must be a NAME\n");
    plot->title = copy_text(plot, plot_name(title));
    if (plot_nargs(args) >= 2) {
        // The optional second argument must be a FONT call; its arguments go through the same
        // parser as the FONT option and so share the plot's font table.
        DAG font = plot_arg(args, 2);
        if (!is_font_call(font)) plot_fail("Error in nyra-plot: invalid option on TITLE\n");
        plot->title_font = plot_val_font(plot, plot_call_args(font));
    }
}

void plot_opt_view(PlotData* plot, DAG args) {
    const Word n = plot_nargs(args);
    if (n < 2) plot_fail("Error in nyra-plot: VIEW must contain numeric ranges\n");
    const Word axes = plot->dimension == 3 ? 3 : 2;
    if (n < axes) plot_fail("Error in nyra-plot: VIEW must be three numeric ranges\n");
    // Six numbers hold the three lower bounds in slots 0 to 2 and the three upper bounds in 3 to
    // 5. An existing array is kept, so an axis given as DEFAULT does not disturb what is stored
    // for it.
    if (plot->view == nullptr) plot->view = plot_array<double>(area_of(plot), 6);
    for (Word i = 1; i <= axes; ++i) {
        DAG range = plot_arg(args, i);
        if (spelled(range, "DEFAULT")) {
            // Bit 0 stands for the first axis, bit 1 for the second and bit 2 for the third, so
            // DEFAULT on the second axis alone adds 2. The bounds of that axis are not written.
            plotstate.view_default |= 1 << (i - 1);
            continue;
        }
        if (!has_type(range, RANGE) || length_of(range) < 3 || !plot_is_numeric(fld(range, 1)) ||
            !plot_is_numeric(fld(range, 2)))
            plot_fail("Error in nyra-plot: VIEW must contain numeric ranges\n");
        // For the second axis (i = 2) the range 0..5 puts 0 in view[1] and 5 in view[4].
        plot->view[i - 1] = plot_numeric(fld(range, 1));
        plot->view[i + 2] = plot_numeric(fld(range, 2));
    }
}

// Exactly one kind 1 or kind 2 tick entry: a position, or a position = label.
bool ticks_kind1(PlotData* plot, const Word* items, TickSpec* t) {
    // Fills t as it goes and gives false at the first element that is not a number. The
    // half-filled record is not used then, because plot_val_ticks refuses the plot.
    const Word n = plot_nargs(items);
    t->kind = TICKS_POSITIONS;
    t->count = static_cast<std::int32_t>(n);
    t->values = plot_array<double>(area_of(plot), n);
    for (Word i = 1; i <= n; ++i) {
        DAG e = plot_arg(items, i);
        if (!plot_is_numeric(e)) return false;
        t->values[i - 1] = plot_numeric(e);
    }
    return true;
}

bool ticks_kind2(PlotData* plot, const Word* items, TickSpec* t) {
    const Word n = plot_nargs(items);
    t->kind = TICKS_LABELLED;
    t->count = static_cast<std::int32_t>(n);
    t->values = plot_array<double>(area_of(plot), n);
    t->labels = plot_array<char*>(area_of(plot), n);
    for (Word i = 1; i <= n; ++i) {
        DAG e = plot_arg(items, i);
        // Each entry is an equation with the position on the left and the label on the right; a
        // bare number among them makes the whole list invalid.
        if (!has_type(e, EQUATION) || length_of(e) < 3) return false;
        DAG at = fld(e, 1);
        DAG label = fld(e, 2);
        if (!plot_is_numeric(at)) return false;
        t->values[i - 1] = plot_numeric(at);
        if (has_type(label, NAME)) {
            t->labels[i - 1] = copy_text(plot, plot_name(label));
        } else if (plot_is_numeric(label)) {
            // A numeric label is its single-precision value printed "%5g".
            char text[40];
            // The width pads short labels on the left, so 0.1 becomes "  0.1", and six significant
            // digits are kept, so 1234567 becomes "1.23457e+06". Both fit the buffer easily.
            std::snprintf(text, sizeof text, "%5g", static_cast<double>(static_cast<float>(plot_numeric(label))));
            t->labels[i - 1] = copy_text(plot, text);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// ------------------------------------------------------------ value parsers

double plot_val_number(PlotData*, DAG args) {
    DAG a = plot_arg(args, 1);
    // The message names CONTOURPLANE, so another option that used this parser would report the
    // wrong name.
    if (plot_nargs(args) != 1 || !plot_is_numeric(a))
        plot_fail("Error in nyra-plot: CONTOURPLANE argument must be numeric\n");
    return plot_numeric(a);
}

int plot_val_gridstyle(PlotData*, DAG args) {
    return named_code(args, kGridstyles, "GRIDSTYLE argument must be a NAME", "Invalid GRIDSTYLE argument");
}

int plot_val_style(PlotData* plot, DAG args) {
    DAG name = one_name(args);
    if (name == nullptr) plot_fail("Error in nyra-plot: STYLE argument must be a NAME\n");
    const std::string spelling = plot_name(name);
    const int code = code_of(kStyles, spelling.c_str());
    if (code < 0) plot_fail("Error in nyra-plot: invalid STYLE argument %s\n", spelling.c_str());
    // PATCH, PATCHNOGRID, POINT and LINE are the styles a 2-D plot can draw.
    if (plot->dimension == 2 && code != 2 && code != 3 && code != 5 && code != 6)
        plot_fail("Error in nyra-plot: invalid STYLE for 2D plotting \n");
    return code;
}

int plot_val_symbol(PlotData*, DAG args) {
    DAG name = one_name(args);
    if (name == nullptr) plot_fail("Error in nyra-plot: SYMBOL argument must be a name\n");
    const int code = code_of(kSymbols, plot_name(name).c_str());
    if (code < 0) plot_fail("Error in nyra-plot: invalid SYMBOL\n");
    return code;
}

int plot_val_linestyle(PlotData*, DAG args) {
    DAG v = one_integer(args);
    if (v == nullptr) plot_fail("Error in nyra-plot: LINESTYLE argument must be an integer\n");
    return NyraIntToInt(v);
}

int plot_val_thickness(PlotData*, DAG args) {
    DAG v = one_integer(args);
    if (v == nullptr) plot_fail("Error in nyra-plot: THICKNESS argument must be an integer\n");
    return NyraIntToInt(v);
}

PlotColour* plot_val_colour(PlotData* plot, DAG args, int n) {
    // n is the number of items in the object that may carry a colour of their own, or 0 where one
    // colour must do for the whole.
    DAG kind = plot_arg(args, 1);
    if (!has_type(kind, NAME)) plot_fail("Error in nyra-plot: COLOUR argument must be a NAME\n");
    const std::string spelling = plot_name(kind);
    const char* name = spelling.c_str();
    auto* c = plot_new<PlotColour>(area_of(plot));
    const int shading = code_of(kShadings, name);
    // Shading names are tried first: they need no data, so the record is returned with just its
    // kind set.
    if (shading >= 0) {
        c->kind = shading;
        return c;
    }
    // The kind name is not a value, hence the minus one. The signed 64-bit type also keeps 3 * n
    // below from overflowing an int.
    const auto values = static_cast<std::int64_t>(plot_nargs(args)) - 1;
    const char* invalid;
    if (std::strcmp(name, "HUE") == 0) {
        c->kind = COLOUR_HUE;
        // Either one hue for the whole or one for each item: with n = 4, the counts 1 and 4 are
        // accepted.
        if (values != 1 && !(n > 0 && values == n)) plot_fail("Error in nyra-plot: incorrect amount of HUE COLOUR data\n");
        invalid = "Error in nyra-plot: invalid HUE COLOUR data\n";
    } else if (std::strcmp(name, "RGB") == 0) {
        c->kind = COLOUR_RGB;
        // Three numbers make one colour, so with n = 4 the accepted counts are 3 and 12.
        if (values != 3 && !(n > 0 && values == 3 * static_cast<std::int64_t>(n)))
            plot_fail("Error in nyra-plot: incorrect amount of RGB COLOUR data\n");
        invalid = "Error in nyra-plot: invalid RGB COLOUR data\n";
    } else {
        plot_fail("Error in nyra-plot: invalid COLOUR argument %s\n", name);
    }
    c->count = static_cast<std::int32_t>(values);
    c->values = plot_array<double>(area_of(plot), values);
    for (std::int64_t i = 0; i < values; ++i) {
        // Value 0 is argument 2, since argument 1 is the kind name.
        DAG v = plot_arg(args, static_cast<Word>(i + 2));
        if (!plot_is_numeric(v)) plot_fail("%s", invalid);
        c->values[i] = clamp01(plot_numeric(v));
    }
    return c;
}

// The result is a place in the plot's font table counted from 1, so that 0 can mean the default
// font.
int plot_val_font(PlotData* plot, DAG args) {
    const Word n = plot_nargs(args);
    DAG family = plot_arg(args, 1);
    auto refuse = [] { plot_fail("Error in nyra-plot: invalid FONT specification\n"); };
    if (!has_type(family, NAME)) refuse();
    const std::string spelling = plot_name(family);
    const char* f = spelling.c_str();
    // DEFAULT with further arguments does not return here; it matches no family below and is
    // refused.
    if (std::strcmp(f, "DEFAULT") == 0 && n == 1) return 0;
    // The same FONT(...) sub-expression, shared in the request, names the
    // same table entry.
    for (int i = 0; i < plot->font_count; ++i)
        if (plotstate.font_cache[i] == args) return i + 1;

    auto* font = plot_new<PlotFont>(area_of(plot));
    // Stays in force when no size is given, or when size_of meets something other than an INTPOS.
    font->size = 12;
    const char* style = "";
    auto size_of = [](const Word* d, std::int32_t* size) {
        if (has_type(d, INTPOS)) *size = NyraIntToInt(d);
    };
    auto style_of = [&](const Code* styles) {
        DAG s = plot_arg(args, 2);
        if (!has_type(s, NAME)) refuse();
        for (const Code* c = styles; c->name != nullptr; ++c)
            if (spelled(s, c->name)) return c;
        refuse();
        return styles;  // not reached
    };
    // Style names with their stored spellings (the code indexes this list).
    static constexpr Code kTimes[] = {{"ROMAN", 0}, {"BOLD", 1}, {"ITALIC", 2}, {"BOLDITALIC", 3}, {nullptr, 0}};
    // Indexed by the codes of kTimes, so the two lists must keep the same order; the same holds
    // for the pair below.
    static const char* const kTimesStored[] = {"roman", "bold", "italic", "bolditalic"};
    static constexpr Code kSans[] = {{"DEFAULT", 0}, {"OBLIQUE", 1}, {"BOLD", 2}, {"BOLDOBLIQUE", 3}, {nullptr, 0}};
    static const char* const kSansStored[] = {"", "oblique", "bold", "boldoblique"};
    const char* stored_family = "";
    if (std::strcmp(f, "TIMES") == 0) {
        if (n != 3) refuse();
        style = kTimesStored[style_of(kTimes)->code];
        size_of(plot_arg(args, 3), &font->size);
        stored_family = "times";
    } else if (std::strcmp(f, "COURIER") == 0 || std::strcmp(f, "HELVETICA") == 0) {
        // With two arguments the second is the size, not a style: FONT(COURIER, 10) has an empty
        // style and size 10.
        if (n == 2) {
            size_of(plot_arg(args, 2), &font->size);
        } else if (n == 3) {
            style = kSansStored[style_of(kSans)->code];
            size_of(plot_arg(args, 3), &font->size);
        } else {
            refuse();
        }
        // The first letter is enough, since COURIER and HELVETICA are the two names that reach
        // this line.
        stored_family = f[0] == 'C' ? "courier" : "helvetica";
    } else if (std::strcmp(f, "SYMBOL") == 0) {
        if (n > 2) refuse();
        if (n == 2) {
            // Unlike the other families, SYMBOL refuses a size that is not an INTPOS instead of
            // keeping 12.
            if (!has_type(plot_arg(args, 2), INTPOS)) refuse();
            size_of(plot_arg(args, 2), &font->size);
        }
        stored_family = "symbol";
    } else {
        refuse();
    }
    font->family = copy_text(plot, stored_family);
    font->style = copy_text(plot, style);

    if (plot->font_count == plotstate.font_capacity) {
        // The table and the cache grow together, copied into the plot's area.
        const int capacity = 2 * (plotstate.font_capacity + 3);
        auto** fonts = plot_array<PlotFont*>(area_of(plot), capacity);
        auto* cache = plot_array<DAG>(area_of(plot), capacity);
        for (int i = 0; i < plot->font_count; ++i) {
            fonts[i] = plot->fonts[i];
            cache[i] = plotstate.font_cache[i];
        }
        plot->fonts = fonts;
        plotstate.font_cache = cache;
        plotstate.font_capacity = capacity;
    }
    plot->fonts[plot->font_count] = font;
    // The argument sequence must sit at the same index as its font, because the search above turns
    // a cache index straight into a font number.
    plotstate.font_cache[plot->font_count] = args;
    // The increment comes first, so the new font at index 0 is returned as 1, the same number a
    // later cache hit gives.
    return ++plot->font_count;
}

TickSpec* plot_val_ticks(PlotData* plot, DAG value, const char* option) {
    // Null stands for default ticks and is no error; errors leave through plot_fail.
    if (spelled(value, "DEFAULT")) return nullptr;
    auto* t = plot_new<TickSpec>(area_of(plot));
    if (has_type(value, INTPOS)) {
        t->kind = TICKS_COUNT;
        t->count = NyraIntToInt(value);
        return t;
    }
    if (has_type(value, LIST)) {
        DAG items = plot_list_items(value);
        // An empty list asks for no ticks and is stored as a count of 0, which keeps it apart from
        // the null of DEFAULT.
        if (plot_nargs(items) == 0) {
            t->kind = TICKS_COUNT;
            t->count = 0;
            return t;
        }
        // The first element decides how the whole list is read, so a mix such as [1, 2 = a] fails
        // in the chosen reader and is refused below.
        const bool ok = plot_is_numeric(plot_arg(items, 1)) ? ticks_kind1(plot, items, t) : ticks_kind2(plot, items, t);
        if (ok) return t;
    }
    plot_fail("Error in nyra-plot: invalid %s parameter\n", option);
}

TickSpec* plot_val_contours(PlotData* plot, DAG args) {
    if (plot_nargs(args) != 1) plot_fail("Error in nyra-plot: CONTOURS take exactly one parameter\n");
    return plot_val_ticks(plot, plot_arg(args, 1), "CONTOURS");
}

void plot_object_options(PlotData* plot, PlotObject* object, DAG option, int n) {
    if (!plot_is_call(option)) plot_fail("Error in nyra-plot: Object options take the form CLASS(VALUE)\n");
    const std::string spelling = plot_call_head(option);
    // Points into spelling, which must therefore live until the last comparison and message.
    const char* head = spelling.c_str();
    DAG args = plot_call_args(option);
    if (std::strcmp(head, "COLOUR") == 0 || std::strcmp(head, "COLOR") == 0) {
        // The colour parser is the one that needs n, to accept one colour for each item of the
        // object.
        object->colour = plot_val_colour(plot, args, n);
    } else if (std::strcmp(head, "STYLE") == 0) {
        object->style = plot_val_style(plot, args);
    } else if (std::strcmp(head, "FONT") == 0) {
        object->font = plot_val_font(plot, args);
    } else if (std::strcmp(head, "THICKNESS") == 0) {
        object->thickness = plot_val_thickness(plot, args);
    } else if (std::strcmp(head, "SYMBOL") == 0) {
        object->symbol = plot_val_symbol(plot, args);
    } else if (std::strcmp(head, "GRIDSTYLE") == 0) {
        object->gridstyle = plot_val_gridstyle(plot, args);
    } else if (std::strcmp(head, "LINESTYLE") == 0) {
        object->linestyle = plot_val_linestyle(plot, args);
    } else if (std::strcmp(head, "CONTOURPLANE") == 0) {
        // The flag lets a plane at 0.0 be told from an object without the option.
        object->contour_given = 1;
        object->contour_plane = plot_val_number(plot, args);
    } else {
        plot_fail("Error in nyra-plot: Unknown object option %s\n", head);
    }
}

// Gives an option a handler that stores nothing, so that a lookup of FUNCTION succeeds and its
// arguments are passed over unchecked.
void plot_ignore(PlotData*, DAG) {}

// Both spellings of COLOUR share a handler, as they do in plot_object_options. A new option needs
// its entry before the null one, where plot_lookup stops.
const PlotHandlerEntry handlers[] = {
    {"AMBIENTLIGHT", plot_opt_ambientlight},
    {"ANIMATE", plot_opt_animate},
    {"AXESLABELS", plot_opt_axeslabels},
    {"AXESSTYLE", plot_opt_axesstyle},
    {"AXESTICKS", plot_opt_axesticks},
    {"COLOR", plot_opt_colour},
    {"COLOUR", plot_opt_colour},
    {"CONTOURS", plot_opt_contours},
    {"CONTOURPLANE", plot_opt_contourplane},
    {"FONT", plot_opt_font},
    {"FUNCTION", plot_ignore},
    {"GRIDSTYLE", plot_opt_gridstyle},
    {"LIGHT", plot_opt_light},
    {"LIGHTMODEL", plot_opt_lightmodel},
    {"LINESTYLE", plot_opt_linestyle},
    {"PROJECTION", plot_opt_projection},
    {"SCALING", plot_opt_scaling},
    {"STYLE", plot_opt_style},
    {"SYMBOL", plot_opt_symbol},
    {"THICKNESS", plot_opt_thickness},
    {"TITLE", plot_opt_title},
    {"VIEW", plot_opt_view},
    {nullptr, nullptr},
};
