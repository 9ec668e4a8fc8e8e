/*
 * Keeps the interface settings as globals and answers the two kernel requests that write and read
 * them by key. Both requests check the shape of the argument sequence, then compare the key's
 * spelling with one setting after another; setinterface also chooses by the type of the value.
 * Text values go through set_text, which points the global at a lasting copy, and the two plot
 * byte lists go through set_bytes and get_bytes, which convert between a LIST and a counted byte
 * array. Errors come back as a NAME holding the message, so only a null result of setinterface
 * means success.
 */
#include "settings.h"

#include <cstring>
#include <deque>
#include <string>

#include "numconv.h"
#include "textio.h"

int optquiet = 0;
int echo = 1;
int scrheight = 25;
int errorbreak = 1;
int optWarn = 1;
int prtflag = 0;

const char* plotdev = "char";
const char* plotout = "terminal";
const char* prompt = "> ";
const char* plotopts = "";

// The zero first byte is a count of 0, so until a list is set get_bytes answers with a LIST around
// an empty sequence.
std::uint8_t preplot[kPlotBytesMax + 1] = {};
std::uint8_t postplot[kPlotBytesMax + 1] = {};

namespace {

// The copies that set text settings point at.  A copy is kept for the
// program's life, so that a text handed out before a change (a prompt shown
// in an input region) stays valid after it.
std::deque<std::string> text_copies;

bool is(const Word* key, const char* spelling) { return std::strcmp(name_text(key), spelling) == 0; }

DAG error_name(const char* text) { return naminstall(text); }

// An unchanged text returns early, which keeps repeated requests from growing text_copies. The
// container has to be a deque: emplace_back leaves its existing strings where they are, while a
// growing vector could move short strings and invalidate pointers handed out earlier.
void set_text(const char*& global, const Word* name) {
    if (std::strcmp(global, name_text(name)) == 0) return;
    text_copies.emplace_back(name_text(name));
    global = text_copies.back().c_str();
}

DAG truth(int flag) { return ininame[flag ? NM_TRUE : NM_FALSE]; }

// A byte list from a LIST value; null on success, else the error NAME.
DAG set_bytes(std::uint8_t* bytes, const Word* list) {
    // A node's length counts its header word, so field 1 exists only from length 2 on; a shorter
    // node leaves seq null instead of being read past its end.
    DAG seq = length_of(list) >= 2 ? fld(list, 1) : nullptr;
    if (!has_type(seq, EXPSEQ)) return error_name("Error in setinterface - invalid list value");
    Word n = length_of(seq) - 1;
    // A long list is cut, not refused: of 85 elements the first 80 are stored, and the result is
    // still null if those are valid.
    if (n > kPlotBytesMax) {
        iprintf("%s\n", "Pre or Post plot too long, truncated");
        iflush();
        n = kPlotBytesMax;
    }
    bytes[0] = static_cast<std::uint8_t>(n);
    for (Word i = n; i >= 1; --i) {
        DAG e = fld(seq, i);
        // Length 2 admits integers of either sign that have a single word after the header.
        if (e == nullptr || length_of(e) != 2 || (type_of(e) != INTPOS && type_of(e) != INTNEG))
            return error_name("Error in setinterface - invalid list value");
        bytes[i] = static_cast<std::uint8_t>(NyraIntToInt(e));
    }
    return null;
}

DAG get_bytes(const std::uint8_t* bytes) {
    Word n = bytes[0];
    // The extra word is the header: three bytes give a sequence of length 4 with fields 1 to 3,
    // the same form that set_bytes takes.
    DAG seq = Newl2(n + 1, EXPSEQ);
    for (Word i = 1; i <= n; ++i) setfld(seq, i, Newint(bytes[i]));
    return New2(LIST, seq);
}

}  // namespace

DAG setinterface(DAG arguments) {
    if (!has_type(arguments, EXPSEQ) || length_of(arguments) != 3 || !has_type(fld(arguments, 1), NAME))
        return error_name("Error in setinterface - invalid structure");
    DAG key = fld(arguments, 1);
    DAG v = fld(arguments, 2);
    const bool intpos = has_type(v, INTPOS);
    const bool name = has_type(v, NAME);
    // With length 2 the integer has one word after its header, so v[1] is the whole value for the
    // size settings below.
    const bool small = intpos && length_of(v) == 2;

    if (is(key, "prettyprint") && intpos) {
        pprint = NyraIntToInt(v);
    } else if (is(key, "quiet") && name) {
        optquiet = is_predefined(v, NM_TRUE) ? 1 : 0;
    } else if (is(key, "echo") && intpos) {
        echo = static_cast<int>(v[1]);
    } else if (is(key, "screenwidth") && small) {
        scrwidth = static_cast<int>(v[1]);
    } else if (is(key, "screenheight") && small) {
        scrheight = static_cast<int>(v[1]);
    } else if (is(key, "indentamount") && small) {
        indentamt = static_cast<int>(v[1]);
    } else if (is(key, "labelwidth") && small) {
        minlabelwidth = static_cast<int>(v[1]);
    } else if (is(key, "plotdevice") && name) {
        set_text(plotdev, v);
    } else if (is(key, "plotoutput") && name) {
        set_text(plotout, v);
    } else if (is(key, "prompt") && name) {
        set_text(prompt, v);
    } else if (is(key, "plotoptions") && name) {
        set_text(plotopts, v);
    } else if ((is(key, "labelling") || is(key, "labeling")) && name) {
        labelling = is_predefined(v, NM_TRUE) ? 1 : 0;
    } else if (is(key, "verboseproc") && intpos) {
        verboseproc = NyraIntToInt(v);
    } else if (is(key, "errorbreak") && intpos) {
        errorbreak = NyraIntToInt(v);
    } else if (is(key, "warnlevel") && intpos) {
        optWarn = NyraIntToInt(v);
    } else if (!has_type(v, LIST)) {
        // A known key whose value has the wrong type also falls through to here, so an integer
        // given for prompt is reported as an unknown object.
        return error_name("Error in setinterface - unknown object");
    } else if (is(key, "preplot")) {
        return set_bytes(preplot, v);
    } else if (is(key, "postplot")) {
        return set_bytes(postplot, v);
    } else {
        return error_name("Error in setinterface - invalid list assignment");
    }
    return null;
}

DAG getinterface(DAG arguments) {
    if (!has_type(arguments, EXPSEQ) || length_of(arguments) != 2 || !has_type(fld(arguments, 1), NAME))
        return error_name("Error in getinterface - invalid structure");
    DAG key = fld(arguments, 1);
    struct IntKey {
        const char* spelling;
        const int* global;
    };
    // The table holds addresses, not values, so although it is built once each call reads the
    // current setting.
    static const IntKey ints[] = {
        {"prettyprint", &pprint},   {"echo", &echo},         {"screenwidth", &scrwidth},
        {"screenheight", &scrheight}, {"indentamount", &indentamt}, {"labelwidth", &minlabelwidth},
        {"verboseproc", &verboseproc}, {"errorbreak", &errorbreak}, {"warnlevel", &optWarn},
    };
    for (const IntKey& k : ints)
        if (is(key, k.spelling)) return Newint(*k.global);
    struct TextKey {
        const char* spelling;
        const char* const* global;
    };
    // These need one more level of pointer, because set_text replaces the pointer in the global
    // and a copied pointer would go on giving the old text.
    static const TextKey texts[] = {
        {"plotdevice", &plotdev}, {"plotoutput", &plotout}, {"plotoptions", &plotopts}, {"prompt", &prompt},
    };
    for (const TextKey& k : texts)
        if (is(key, k.spelling)) return naminstall(*k.global);
    // wordsize, endcolon and nyra have no branch in setinterface; they can be read but not set.
    if (is(key, "wordsize")) return Newint(32);
    if (is(key, "quiet")) return truth(optquiet);
    if (is(key, "labelling") || is(key, "labeling")) return truth(labelling);
    if (is(key, "endcolon")) return truth(!prtflag);
    if (is(key, "nyra")) return naminstall(nyraversion());
    if (is(key, "preplot")) return get_bytes(preplot);
    if (is(key, "postplot")) return get_bytes(postplot);
    return error_name("Error in getinterface - Unknown object");
}
