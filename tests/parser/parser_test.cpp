// Statements typed or read from a file, parsed into DAGs, compared with the
// structure of the reply node by node; syntax-error reports byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "area.h"
#include "dag.h"
#include "dispatch.h"
#include "errors.h"
#include "kernel.h"
#include "label.h"
#include "grammar.h"
#include "lexer.h"
#include "parser_input.h"
#include "settings.h"
#include "stream.h"
#include "support/capture.h"
#include "textio.h"
#include "wsservices.h"

namespace {

// Gives the parser typed lines or temporary files and compares each reply, spelled out by show(),
// and each report with fixed text. The fixture's hooks tie these variables to the parser: output
// is appended to out, each new input region counts in prompts, and a request for an event hands
// over the front line of typed. When no line is left the hook throws NoMoreInput, which unwinds
// the parse instead of letting it wait for ever. Each parse() empties the DAG area first, so a
// reply is good only until the next one. Tests that loop over a table call SetUp() again for each
// row.
std::string out;                  // everything printed
int prompts = 0;                  // input regions asked for
std::deque<std::string> typed;    // lines the user types when asked
struct NoMoreInput {};

// The position in the list is the type code, so the order matters: "38" and "39" only hold places,
// which puts ENDINPUT at 40. A code past the end gives "?".
const char* type_name(Word code) {
    static const char* const names[] = {
        "?", "INTNEG", "INTPOS", "RATIONAL", "FLOAT", "NAME", "TABLEREF", "CATENATE", "POWER",
        "PROD", "SERIES", "SUM", "FUNCTION", "UNEVAL", "EQUATION", "INEQUAT", "LESSEQ",
        "LESSTHAN", "AND", "NOT", "OR", "EXPSEQ", "LIST", "LOCAL", "PARAM", "PROC", "RANGE",
        "SET", "TABLE", "ASSIGN", "FOR", "IF", "READ", "SAVE", "STATSEQ", "STOP", "HASH",
        "HASHTAB", "38", "39", "ENDINPUT"};
    return code < sizeof names / sizeof names[0] ? names[code] : "?";
}

// The structure of a DAG: integers as their base-10000 words (one word
// plainly, more in brackets, least significant first), NAMEs by spelling
// (back-quoted unless a plain identifier), every other node as its type and
// fields.  Flag bits in a header would show as "!".
std::string show(const Word* p) {
    // A null field and the integer zero both come out as 0; where the difference matters, a test
    // has to compare pointers.
    if (p == nullptr) return "0";
    std::string s = (p[0] & FLAGMASK) != 0 ? "!" : "";
    Word len = length_of(p);
    Word t = type_of(p);
    if (t == INTPOS || t == INTNEG) {
        if (t == INTNEG) s += "-";
        // A length of 2 is the header and one word, so values up to 9999 are shown plainly.
        if (len == 2) return s + std::to_string(p[1]);
        s += "[";
        // The words stay in stored order, so 123456789 shows as [6789 2345 1]; the lower words are
        // not padded, and 10000 is [0 1].
        for (Word i = 1; i < len; ++i) s += (i > 1 ? " " : "") + std::to_string(p[i]);
        return s + "]";
    }
    if (t == NAME) {
        std::string text = name_text(p);
        // An empty name is not plain and shows as two back quotes. The casts are needed because
        // isalpha and isalnum are undefined for negative char values.
        bool plain = !text.empty() && (std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_');
        for (char c : text) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        std::string shown;
        // Newlines and tabs become visible escapes, so that an expected string can tell them from
        // blanks.
        for (char c : text) shown += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
        return s + (plain ? shown : "`" + shown + "`");
    }
    s += type_name(code_of(p));
    s += "(";
    // The fields are shown by the same function, so a nested DAG becomes one line of text; a node
    // of length 1, such as STOP, gives an empty pair of parentheses.
    for (Word i = 1; i < len; ++i) s += (i > 1 ? "," : "") + show(fld(p, i));
    return s + ")";
}

// The hooks work on variables at file scope, so they need no captures, and SetUp() must empty
// those variables each time or the lines and reports of one test would reach the next.
class Parser : public ::testing::Test {
protected:
    void SetUp() override {
        // Echo 1 does not echo typed lines, so out holds only reports, and errorbreak 1 makes an
        // error in a read file skip the rest of that file.
        reset_parser_input(1, 1);
        out.clear();
        prompts = 0;
        typed.clear();
        wsservices.output_printline = [](const char* text, int length) { out.append(text, length); };
        wsservices.input_create = [](int, const char*, int) { ++prompts; };
        wsservices.DoOneEvent = [] {
            if (typed.empty()) throw NoMoreInput{};
            // The line is copied before pop_front() destroys the element that front() refers to.
            std::string line = typed.front();
            typed.pop_front();
            input_text_to_Orvek(line.data(), line.size(), 0);
        };
    }

    // One parse request: the areas emptied and the name table rebuilt first.
    static DAG parse() {
        // The order counts: the names are DAGs too, and resettables() has to build its table after
        // the area was emptied, not before.
        freearea(&dagarea);
        resettables();
        // Cleared so that the value seen afterwards was set by this parse and not left over from
        // an earlier one.
        prtflag = 0;
        yyparse();
        return parsestat;
    }

    // Returns a string of its own, so unlike the DAG from parse() it stays good after the next
    // request.
    static std::string parse_shown() { return show(parse()); }

    // Lines the user will type, one per prompt.
    static void type(std::initializer_list<std::string> lines) {
        // Lines are added behind those not yet read; nothing reaches the parser before it asks.
        for (const auto& l : lines) typed.push_back(l);
    }

    static std::string temp_file(const std::string& contents) {
        // mkstemp puts the real name into this array, so it cannot be a string literal. The caller
        // has to remove the file.
        char path[] = "/tmp/parser_test.XXXXXX";
        int fd = mkstemp(path);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns a string.
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
        close(fd);
        return path;
    }
};

struct Case {
    const char* text;
    const char* dag;
};

// The fields of a PROC between its parameters and its body: the locals, the options and one that
// is an empty sequence in all the cases here.
const char* const kArrowOpts = "LIST(EXPSEQ()),EXPSEQ(operator,arrow),EXPSEQ()";
const char* const kAngleOpts = "EXPSEQ(operator,angle),EXPSEQ()";

std::string arrow(const std::string& params, const std::string& body) {
    // After the body come the description and the globals, both empty for an arrow; the case with
    // a full proc in the table below shows each field filled.
    return "PROC(" + params + "," + kArrowOpts + "," + body + ",EXPSEQ(),EXPSEQ())";
}

// Unlike the arrow, an angle can have locals, after its second bar, and they are a plain sequence
// rather than one wrapped in a LIST.
std::string angle(const std::string& params, const std::string& locals, const std::string& e) {
    return "PROC(" + params + "," + locals + "," + kAngleOpts + "," + e + ",EXPSEQ(),EXPSEQ())";
}

TEST_F(Parser, StatementsBecomeTheirDags) {
    // What a loop gets for the parts it leaves out: from 1, by 1, an empty sequence for "to", and
    // true for "while".
    const std::string loop_defaults = "1,1,EXPSEQ(),true";
    const std::vector<std::pair<std::string, std::string>> cases = {
        // integers, short and long
        {"7;", "7"},
        {"007;", "7"},
        {"0;", "0"},
        {"10000;", "[0 1]"},
        {"123456789;", "[6789 2345 1]"},
        {"100000000000000000000;", "[0 0 0 0 0 1]"},
        // floats
        {"0.05;", "FLOAT(5,-2)"},
        {"1.5;", "FLOAT(15,-1)"},
        {".5e2;", "FLOAT(5,1)"},
        {"12e-3;", "FLOAT(12,-3)"},
        {"1.5e-3;", "FLOAT(15,-4)"},
        {"1e+5;", "FLOAT(1,5)"},
        {"2.;", "FLOAT(2,0)"},
        {"1.00;", "FLOAT(100,-2)"},
        {"3.14159265358979;", "FLOAT([8979 6535 1592 314],-14)"},
        // names, back-quoted names with escapes, dittos
        {"x_1;", "x_1"},
        {"`a b`;", "`a b`"},
        {"`a``b`;", "`a`b`"},
        {"`a\\tb\\n`;", "`a\\tb\\n`"},
        {"`\\q`;", "q"},
        {"\";", "`\"`"},
        {"\"\"\";", "`\"\"\"`"},
        {"x := \"\";", "ASSIGN(x,`\"\"`)"},
        // sums and products, flat
        {"a := b + c - d;", "ASSIGN(a,SUM(b,1,c,1,d,-1))"},
        {"a - b + c;", "SUM(a,1,b,-1,c,1)"},
        {"(a+b)+c;", "SUM(a,1,b,1,c,1)"},
        {"-x;", "SUM(x,-1)"},
        {"-a+b;", "SUM(a,-1,b,1)"},
        {"+a;", "a"},
        {"a - (-b);", "SUM(a,1,SUM(b,-1),-1)"},
        {"2*x^3/y;", "PROD(2,1,x,3,y,-1)"},
        {"a*b*c;", "PROD(a,1,b,1,c,1)"},
        {"x^2*y^3;", "PROD(x,2,y,3)"},
        {"a/x^2;", "PROD(a,1,PROD(x,2),-1)"},
        {"a*(b*c);", "PROD(a,1,PROD(b,1,c,1),1)"},
        // powers and factorials
        {"x^y;", "POWER(x,y)"},
        {"x**2;", "PROD(x,2)"},
        {"x^(1/2);", "POWER(x,PROD(1,1,2,-1))"},
        {"x^2.5;", "POWER(x,FLOAT(25,-1))"},
        {"-a^b;", "SUM(POWER(a,b),-1)"},
        {"a^b!;", "POWER(a,FUNCTION(factorial,EXPSEQ(b)))"},
        {"a!^b;", "POWER(FUNCTION(factorial,EXPSEQ(a)),b)"},
        {"a!!;", "FUNCTION(factorial,EXPSEQ(FUNCTION(factorial,EXPSEQ(a))))"},
        {"a @@ b;", "FUNCTION(`@@`,EXPSEQ(a,b))"},
        // the named and neutral operators
        {"a + b mod c;", "FUNCTION(mod,EXPSEQ(SUM(a,1,b,1),c))"},
        {"a mod b + c;", "FUNCTION(mod,EXPSEQ(a,SUM(b,1,c,1)))"},
        {"a mod -b;", "FUNCTION(mod,EXPSEQ(a,SUM(b,-1)))"},
        {"a union b minus c;", "FUNCTION(minus,EXPSEQ(FUNCTION(union,EXPSEQ(a,b)),c))"},
        {"a + b union c;", "FUNCTION(union,EXPSEQ(SUM(a,1,b,1),c))"},
        {"a intersect b * c;", "PROD(FUNCTION(intersect,EXPSEQ(a,b)),1,c,1)"},
        {"a @ b;", "FUNCTION(`@`,EXPSEQ(a,b))"},
        {"a &* b;", "FUNCTION(`&*`,EXPSEQ(a,b))"},
        {"a &+ b;", "FUNCTION(`&+`,EXPSEQ(a,b))"},
        {"a&f b &f c;", "FUNCTION(`&f`,EXPSEQ(FUNCTION(`&f`,EXPSEQ(a,b)),c))"},
        {"&+ a;", "FUNCTION(`&+`,EXPSEQ(a))"},
        {"&f(x, y);", "FUNCTION(`&f`,EXPSEQ(x,y))"},
        {"&+();", "FUNCTION(`&+`,EXPSEQ())"},
        {"&*();", "FUNCTION(`&*`,EXPSEQ())"},
        {"&* a;", "FUNCTION(`&*`,EXPSEQ(a))"},
        {"a &f b!;", "FUNCTION(factorial,EXPSEQ(FUNCTION(`&f`,EXPSEQ(a,b))))"},
        // relations, ranges, the sequence operator, logic
        {"a = b;", "EQUATION(a,b)"},
        {"a < b;", "LESSTHAN(a,b)"},
        {"a > b;", "LESSTHAN(b,a)"},
        {"a <= b;", "LESSEQ(a,b)"},
        {"a >= b;", "LESSEQ(b,a)"},
        {"a <> b;", "INEQUAT(a,b)"},
        {"a = -b;", "EQUATION(a,SUM(b,-1))"},
        {"a .. b;", "RANGE(a,b)"},
        {"x...y;", "RANGE(x,y)"},
        {"x....y;", "RANGE(x,y)"},
        {"1..2;", "RANGE(1,2)"},
        {"i = 1 .. n;", "EQUATION(i,RANGE(1,n))"},
        {"x^2 $ i = 1..3;", "FUNCTION(`$`,EXPSEQ(PROD(x,2),EQUATION(i,RANGE(1,3))))"},
        {"x $ 4;", "FUNCTION(`$`,EXPSEQ(x,4))"},
        {"$ 1..3;", "FUNCTION(`$`,EXPSEQ(RANGE(1,3)))"},
        {"a and b or c;", "OR(AND(a,b),c)"},
        {"a or b and c;", "OR(a,AND(b,c))"},
        {"not a = b;", "NOT(EQUATION(a,b))"},
        {"not not a;", "NOT(NOT(a))"},
        {"a or b or c;", "OR(OR(a,b),c)"},
        // sequences, calls, indexed names, catenation
        {"a, -b;", "EXPSEQ(a,SUM(b,-1))"},
        {"a, b, c;", "EXPSEQ(a,b,c)"},
        {"(a, b), c;", "EXPSEQ(a,b,c)"},
        {"f(x);", "FUNCTION(f,EXPSEQ(x))"},
        {"f();", "FUNCTION(f,EXPSEQ())"},
        {"f(x, y)(z);", "FUNCTION(FUNCTION(f,EXPSEQ(x,y)),EXPSEQ(z))"},
        {"(f+g)(x);", "FUNCTION(SUM(f,1,g,1),EXPSEQ(x))"},
        {"a[1];", "TABLEREF(a,EXPSEQ(1))"},
        {"a[1, 2][3];", "TABLEREF(TABLEREF(a,EXPSEQ(1,2)),EXPSEQ(3))"},
        {"a[];", "TABLEREF(a,EXPSEQ())"},
        {"a.b;", "CATENATE(a,b)"},
        {"a.1;", "CATENATE(a,1)"},
        {"a.(1, 2);", "CATENATE(a,EXPSEQ(1,2))"},
        {"a.b.c;", "CATENATE(CATENATE(a,b),c)"},
        // sets, lists, quotes, the bracket spellings
        {"{};", "SET(EXPSEQ())"},
        {"{a};", "SET(EXPSEQ(a))"},
        {"{a, b};", "SET(EXPSEQ(a,b))"},
        {"[];", "LIST(EXPSEQ())"},
        {"[a, [b]];", "LIST(EXPSEQ(a,LIST(EXPSEQ(b))))"},
        {"(* a *);", "SET(EXPSEQ(a))"},
        {"(| a, b |);", "LIST(EXPSEQ(a,b))"},
        {"'a+b';", "UNEVAL(SUM(a,1,b,1))"},
        {"''a'';", "UNEVAL(UNEVAL(a))"},
        // assignments
        {"a[1] := 2;", "ASSIGN(TABLEREF(a,EXPSEQ(1)),2)"},
        {"f(x) := 3;", "ASSIGN(FUNCTION(f,EXPSEQ(x)),3)"},
        {"a.i := b, c;", "ASSIGN(CATENATE(a,i),EXPSEQ(b,c))"},
        // arrows and angles
        {"x -> x^2;", arrow("EXPSEQ(x)", "PROD(x,2)")},
        {"x -> y -> z;", arrow("EXPSEQ(x)", arrow("EXPSEQ(y)", "z"))},
        {"a, b -> c;", "EXPSEQ(a," + arrow("EXPSEQ(b)", "c") + ")"},
        {"() -> 1;", arrow("EXPSEQ()", "1")},
        {"(x, y) -> x;", arrow("EXPSEQ(x,y)", "x")},
        {"x -> if x then 1 else 2 fi;", arrow("EXPSEQ(x)", "IF(x,1,2)")},
        {"<x^2 | x>;", angle("EXPSEQ(x)", "EXPSEQ()", "PROD(x,2)")},
        {"<x>;", angle("EXPSEQ()", "EXPSEQ()", "x")},
        {"<x+y | x, y | t>;", angle("EXPSEQ(x,y)", "EXPSEQ(t)", "SUM(x,1,y,1)")},
        {"<x | | t>;", angle("EXPSEQ()", "EXPSEQ(t)", "x")},
        // loops
        {"for i from 1 to 10 do x := x + i od;",
         "FOR(i,1,1,10,true,ASSIGN(x,SUM(x,1,i,1)))"},
        {"for i to 10 from 1 do x od;", "FOR(i,1,1,10,true,x)"},
        {"for i from 2 by 3 to 10 while i < 5 do od;", "FOR(i,2,3,10,LESSTHAN(i,5),EXPSEQ())"},
        {"for a[1] by -1 do x od;", "FOR(TABLEREF(a,EXPSEQ(1)),1,SUM(1,-1),EXPSEQ(),true,x)"},
        {"do x od;", "FOR(EXPSEQ()," + loop_defaults + ",x)"},
        {"while a do b; c od;", "FOR(EXPSEQ(),1,1,EXPSEQ(),a,STATSEQ(b,c))"},
        {"do a;; b: c; od;", "FOR(EXPSEQ()," + loop_defaults + ",STATSEQ(a,b,c))"},
        {"do ; stop od;", "FOR(EXPSEQ()," + loop_defaults + ",STOP())"},
        {"for x in L while x > 0 do y od;", "FOR(x,L,LESSTHAN(0,x),y)"},
        {"for x in a, b do od;", "FOR(x,EXPSEQ(a,b),true,EXPSEQ())"},
        {"in L do y od;", "FOR(EXPSEQ(),L,true,y)"},
        // conditionals
        {"if a then b fi;", "IF(a,b)"},
        {"if a then b else c fi;", "IF(a,b,c)"},
        {"if a then b elif c then d elif e then f else g fi;", "IF(a,b,c,d,e,f,g)"},
        {"if a then b; c else fi;", "IF(a,STATSEQ(b,c),EXPSEQ())"},
        // procedures
        {"proc() end;", "PROC(EXPSEQ(),LIST(EXPSEQ()),EXPSEQ(),EXPSEQ(),EXPSEQ(),EXPSEQ(),EXPSEQ())"},
        {"proc(x, n:integer) local a, b; options remember; description `d`; global g; "
         "a := x; b end;",
         "PROC(EXPSEQ(x,RANGE(n,integer)),LIST(EXPSEQ(a,b)),EXPSEQ(remember),EXPSEQ(),"
         "STATSEQ(ASSIGN(a,x),b),EXPSEQ(d),EXPSEQ(g))"},
        {"proc(x) option operator, arrow: x end(3);",
         "FUNCTION(PROC(EXPSEQ(x),LIST(EXPSEQ()),EXPSEQ(operator,arrow),EXPSEQ(),x,EXPSEQ(),"
         "EXPSEQ()),EXPSEQ(3))"},
        {"proc(t:a or b) end;",
         "PROC(EXPSEQ(RANGE(t,OR(a,b))),LIST(EXPSEQ()),EXPSEQ(),EXPSEQ(),EXPSEQ(),EXPSEQ(),EXPSEQ())"},
        // read, save, the empty statement
        {"read `f.txt`;", "READ(`f.txt`)"},
        {"save a, b, `f.m`;", "SAVE(EXPSEQ(a,b,`f.m`))"},
        {"save `f`;", "SAVE(f)"},
        {";", "EXPSEQ()"},
        {"stop", "STOP()"},
        {"quit", "STOP()"},
        {"done", "STOP()"},
        {"  stop;", "STOP()"},
    };
    for (const auto& [text, dag] : cases) {
        // Each row starts with fresh input and output, so a row that fails leaves no half-read
        // line for the ones after it.
        SetUp();
        type({text});
        try {
            EXPECT_EQ(parse_shown(), dag) << text;
        } catch (NoMoreInput&) {
            // Reached when the parser does not see the end of the statement in the text given; the
            // failure is noted and the next row still runs.
            ADD_FAILURE() << text << ": the parse wants more input";
        }
        // A correct statement must print nothing, not even a warning, besides giving the right
        // DAG.
        EXPECT_EQ(out, "") << text;
    }
}

TEST_F(Parser, TerminatorSetsTheShowFlag) {
    // The flag is 0 after a colon and 1 after a semicolon; parse() clears it first, so the 1 below
    // comes from the second statement alone.
    type({"a:"});
    parse();
    EXPECT_EQ(prtflag, 0);
    type({"a;"});
    parse();
    EXPECT_EQ(prtflag, 1);
    // Inside a body the last terminator counts.
    type({"do a: b od;"});
    parse();
    EXPECT_EQ(prtflag, 1);
}

TEST_F(Parser, NumberTokens) {
    type({"007 0 00 1e-3;"});
    // yylex() is called directly here, so the two steps that parse() takes before a request have
    // to be done by hand.
    freearea(&dagarea);
    resettables();
    EXPECT_EQ(yylex(), T_INTEGER);
    // lenint counts the digits as written, leading zeros included: 3 for 007 and 2 for 00, though
    // their values are 7 and 0.
    EXPECT_EQ(lenint, 3);
    EXPECT_EQ(yylex(), T_INTEGER);
    // Zero is always the one permanent node, however it is written, so comparing the pointers is
    // enough.
    EXPECT_EQ(yylval.d, cons0);
    EXPECT_EQ(yylex(), T_INTEGER);
    EXPECT_EQ(yylval.d, cons0);
    EXPECT_EQ(lenint, 2);
    EXPECT_EQ(yylex(), T_INTEXP);
    // The exponent is left in eexpon with its sign, apart from the digits before the e.
    EXPECT_EQ(eexpon, -3);
    EXPECT_EQ(yylex(), T_SEMI);
}

TEST_F(Parser, OperatorTokens) {
    struct Tok {
        const char* text;
        int token;
    };
    // Token numbers are written out, so a renumbered grammar shows up here. Spellings that share a
    // number are alike to the grammar: "{" and "(*" both open a set, and "done", "quit" and "stop"
    // are one token. A character with no meaning of its own, such as "~", passes through as its
    // character code.
    const Tok toks[] = {
        {":=", 258}, {"..", 263}, {"...", 263}, {"&+", 275}, {"@@", 280}, {"@", 282},
        {"intersect", 282}, {"<=", 285}, {"<>", 285}, {">=", 285}, {"x", 287}, {"`x`", 287},
        {"minus", 288}, {"union", 288}, {"mod", 292}, {":", 293}, {",", 294}, {"/", 295},
        {"$", 296}, {".", 297}, {"=", 298}, {"!", 300}, {">", 301}, {"%", 302}, {"<", 303},
        {"{", 304}, {"(*", 304}, {"[", 305}, {"(|", 305}, {"(", 306}, {"&*", 307},
        {"-", 308}, {"->", 309}, {"+", 310}, {"^", 311}, {"**", 311}, {"*", 312},
        {"'", 313}, {"}", 314}, {"*)", 314}, {"]", 315}, {"|)", 315}, {")", 316},
        {";", 317}, {"|", 318}, {"and", 257}, {"by", 259}, {"description", 260}, {"do", 261},
        {"done", 283}, {"quit", 283}, {"stop", 283}, {"elif", 262}, {"else", 264},
        {"end", 265}, {"fi", 266}, {"for", 267}, {"from", 268}, {"global", 269}, {"if", 270},
        {"in", 271}, {"local", 272}, {"not", 276}, {"od", 277}, {"option", 278},
        {"options", 278}, {"or", 279}, {"proc", 281}, {"read", 284}, {"save", 286},
        {"then", 289}, {"to", 290}, {"while", 291}, {"~", '~'}, {"\\\\", '\\'},
    };
    for (const Tok& t : toks) {
        SetUp();
        // The semicolon must come back as the very next token, which shows that the spelling was
        // taken whole: had ".." been read out of "...", a point would be left over.
        type({std::string(t.text) + " ;"});
        EXPECT_EQ(yylex(), t.token) << t.text;
        EXPECT_EQ(yylex(), T_SEMI) << t.text;
    }
    // minus and union are one token told apart by their NAME.
    type({"union minus"});
    yylex();
    EXPECT_STREQ(name_text(yylval.d), "union");
    yylex();
    EXPECT_STREQ(name_text(yylval.d), "minus");
}

TEST_F(Parser, InvalidNeutralOperator) {
    // The error drops all of the first line, so a second one has to be there for the same request
    // to reply with.
    type({"a & b;", "c;"});
    EXPECT_EQ(parse_shown(), "c");
    // The lexer's own message comes first and the ordinary syntax error follows, its caret under
    // the "&" in column 2, counted from 0.
    EXPECT_EQ(out, "Invalid neutral operator: &\nsyntax error:\na & b;\n  ^\n");
}

struct ErrorCase {
    const char* text;
    const char* report;
};

TEST_F(Parser, SyntaxErrorsReportTheirPlace) {
    // The caret stands under the last character of the token at which the parser stopped: for "a
    // or b -> c;" in column 8, under the ">" of the arrow. A repeated part is noticed only once it
    // has been read, so the caret is already at the token after it, such as the "do" behind "from
    // 2". Tabs are copied into the marker line to keep the columns in step, and an unprintable
    // character is shown as a blank.
    const ErrorCase cases[] = {
        {"x := ;", "syntax error:\nx := ;\n     ^\n"},
        {"a^-b;", "syntax error:\na^-b;\n  ^\n"},
        {"a ^ b ^ c;", "syntax error:\na ^ b ^ c;\n      ^\n"},
        {"a < b < c;", "syntax error:\na < b < c;\n      ^\n"},
        {"a * -b;", "syntax error:\na * -b;\n    ^\n"},
        {"a - -b;", "syntax error:\na - -b;\n    ^\n"},
        {"a mod b mod c;", "syntax error:\na mod b mod c;\n          ^\n"},
        {"a .. b .. c;", "syntax error:\na .. b .. c;\n        ^\n"},
        {"a $ b $ c;", "syntax error:\na $ b $ c;\n      ^\n"},
        {"a or b -> c;", "syntax error:\na or b -> c;\n        ^\n"},
        {"x y;", "syntax error:\nx y;\n  ^\n"},
        {"\tx := ;", "syntax error:\n\tx := ;\n\t     ^\n"},
        {"x := \x01;", "syntax error:\nx :=  ;\n     ^\nWarning, unprintable characters in input\n"},
        {"for i from 1 from 2 do x od;",
         "repeated from part:\nfor i from 1 from 2 do x od;\n                     ^\n"},
        {"for i to 1 by 2 to 2 do x od;",
         "repeated to part:\nfor i to 1 by 2 to 2 do x od;\n                      ^\n"},
        {"while a while b do x od;", "repeated while part:\nwhile a while b do x od;\n                 ^\n"},
        {"for i by 1 by 1 do x od;", "repeated by part:\nfor i by 1 by 1 do x od;\n                 ^\n"},
        {"proc() local a; local b; end;",
         "repeated local part:\nproc() local a; local b; end;\n                       ^\n"},
        {"proc() global a; global b; end;",
         "repeated global part:\nproc() global a; global b; end;\n                         ^\n"},
        {"proc() options a; option b; end;",
         "repeated options part:\nproc() options a; option b; end;\n                          ^\n"},
        {"%7;", "Undefined label:\n%7;\n ^\n"},
        {"proc() description a; description b; end;",
         "repeated description part:\nproc() description a; description b; end;\n"
         "                                   ^\n"},
    };
    for (const ErrorCase& c : cases) {
        SetUp();
        // The second line gives the request something to reply with, as a reported error does not
        // end the request.
        type({c.text, "next;"});
        DAG d = parse();
        EXPECT_EQ(out, c.report) << c.text;
        // The rest of the line is dropped; the request goes on with the
        // statement of the next line.
        EXPECT_EQ(show(d), "next") << c.text;
        // Both lines were asked for within this one request, so the error took its own line and no
        // more.
        EXPECT_TRUE(typed.empty()) << c.text;
    }
}

TEST_F(Parser, ErrorDropsTheRestOfTheLine) {
    // If only "a b;" were dropped, the request would reply c; the reply d and the two prompts show
    // that the whole line went.
    type({"a b; c;", "d;"});
    EXPECT_EQ(parse_shown(), "d");
    EXPECT_EQ(prompts, 2);
    // A line longer than the line buffer is dropped to its end as well:
    // none of its later parts is read as statements of its own, and one
    // report is made.
    const std::string gap(150, ' ');
    const std::string many(300, 'x');
    const std::string deep(1000, '(');
    const std::string lines[] = {
        "a b; " + gap + "c;",                             // a syntax error
        "a b " + gap + "+ c; e;",                         // inside the statement
        deep + "x" + std::string(1000, ')') + "; c;",     // the parser's stack
        "x := " + std::string(600000, '7') + gap + "; c;", // a number too long
    };
    for (const std::string& line : lines) {
        SetUp();
        type({line, "d;"});
        // The report, the terminator put in place of the line, then the
        // next line's statement.
        std::string got = "EXPSEQ()";
        // Up to three requests, since the kinds of error end differently: some go straight on to
        // the next line, the stack overflow replies an empty sequence, and a request may also be
        // unwound by an exception.
        for (int request = 0; request < 3 && got == "EXPSEQ()"; ++request) {
            try {
                got = parse_shown();
            } catch (UserError&) {
            }
        }
        EXPECT_EQ(got, "d") << line.substr(0, 60);
        // One prompt for the long line, however many parts it was read in, and one for "d;".
        EXPECT_EQ(prompts, 2) << line.substr(0, 60);
        std::size_t reports = 0;
        // Each report ends with its marker line, so counting "^" followed by a newline counts
        // reports. None of the lines holds a "^" itself.
        for (std::size_t at = out.find("^\n"); at != std::string::npos; at = out.find("^\n", at + 1)) ++reports;
        // Not exactly one, because a line given up with an exception need not print a marker.
        EXPECT_LE(reports, 1u) << line.substr(0, 60);
    }
}

// Seeded mutations of statements, each typed as one line with a single
// terminator at its end (no ";" or ":" inside): tokens dropped, doubled,
// swapped or replaced by strays, and runs of blanks or long numbers and
// names that carry the line past the line buffer.  A line that is reported (or unwound as too large)
// must reply nothing at all, and any other line at most one statement: no
// part of a wrong line is ever taken for a statement of its own.
TEST_F(Parser, MutatedLinesReplyAtMostTheirOneStatement) {
    const char* const bases[] = {
        "x := a + b*c^2 - f(y, [1, 2], {3})",
        "for i from 1 to 10 by 2 while i < n do s := s + i od",
        "for x in [a, b] do print(x) od",
        "if a < b then c elif d then e else f fi",
        "proc(x, y) x*y - t end",
        "g := (u, v) -> u &* v @@ 2 mod 7",
        "not a and b or c <> d .. e $ f",
        "`a b`[1, 2] := 'x'.y.(1 + z)!",
        "<w^2 | w> (3) - -1.5e-3 intersect 12345678901234567890",
    };
    const char* const strays[] = {"(", ")", "[", "]", "{", "}", "'", ",", ":=", "..", "->", "^", "-",
                                  "+", "not", "do", "od", "fi", "end", "then", "&", "@", "$", "%1", "|"};
    std::uint64_t state = 20261228;
    // The state is captured by reference, so all draws of the 600 lines form one fixed sequence.
    // The low bits are dropped as the least random ones; n must not be zero.
    auto pick = [&state](std::size_t n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::size_t>((state >> 33) % n);
    };
    int reported = 0;
    for (int n = 0; n < 600; ++n) {
        // The base's tokens, split at its blanks.
        std::vector<std::string> w;
        const std::string base = bases[pick(std::size(bases))];
        for (std::size_t at = 0; at < base.size();) {
            std::size_t end = base.find(' ', at);
            // For the last token find() gives npos; with the size put in its place, end + 1 lies
            // past the end and the loop stops.
            if (end == std::string::npos) end = base.size();
            w.push_back(base.substr(at, end - at));
            at = end + 1;
        }
        // One to three changes for each line; pick(3) is drawn once, when the loop starts.
        for (std::size_t k = 1 + pick(3); k > 0; --k) {
            const std::size_t i = pick(w.size());
            switch (pick(7)) {
                case 0: w.erase(w.begin() + static_cast<std::ptrdiff_t>(i)); break;
                // Doubles the token. w[i] refers into the vector it is inserted into, which insert
                // is required to handle.
                case 1: w.insert(w.begin() + static_cast<std::ptrdiff_t>(i), w[i]); break;
                // The neighbour of the last token is the first, so the index stays in range; a
                // lone token is swapped with itself.
                case 2: std::swap(w[i], w[(i + 1) % w.size()]); break;
                case 3: w[i] = strays[pick(std::size(strays))]; break;
                // Between 60 and 259 blanks: the line grows without changing its meaning, so a
                // line may be long and still right.
                case 4: w.insert(w.begin() + static_cast<std::ptrdiff_t>(i), std::string(60 + pick(200), ' ')); break;
                // A number of 100 to 399 digits, which can itself run over the end of the line
                // buffer; the next case does the same with a name.
                case 5: w.insert(w.begin() + static_cast<std::ptrdiff_t>(i), std::string(100 + pick(300), '7')); break;
                default: w.insert(w.begin() + static_cast<std::ptrdiff_t>(i), "v" + std::string(100 + pick(300), 'q')); break;
            }
            // Dropping the only token would leave nothing to pick from, and the next
            // pick(w.size()) would divide by zero.
            if (w.empty()) w.push_back("x");
        }
        std::string line;
        for (const std::string& t : w) line += t + " ";
        line += ";";
        SetUp();
        type({line});
        int replies = 0;
        bool unwound = false;
        try {
            // More requests than a line can need: the loop normally ends by NoMoreInput, once the
            // line is used up and the parser asks for another.
            for (int request = 0; request < 20; ++request) {
                try {
                    // An empty sequence is not counted, as it is also what the terminator put in
                    // place of a wrong line replies.
                    if (parse_shown() != "EXPSEQ()") ++replies;
                } catch (UserError&) {
                    // Caught inside the loop, so the requests after the exception still run and
                    // would show any part of the line taken for a statement.
                    unwound = true;
                }
            }
        } catch (NoMoreInput&) {
        }
        // A line counts as wrong if it printed a marker line or threw. Both are looked at, since
        // an exception need not leave a report.
        const bool report = unwound || out.find("^\n") != std::string::npos;
        reported += report ? 1 : 0;
        // The output is searched only after all requests, so a statement replied before the error
        // was found counts against the line as well.
        EXPECT_LE(replies, report ? 0 : 1) << line << "\n" << out;
    }
    // Most mutations are wrong statements, or the test shows little.
    EXPECT_GT(reported, 300);
}

TEST_F(Parser, TwoStatementsOnOneLineTakeOnePrompt) {
    // The different terminators show that the flag belongs to each statement and not to the line.
    type({"a; b:"});
    EXPECT_EQ(parse_shown(), "a");
    EXPECT_EQ(prtflag, 1);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(parse_shown(), "b");
    EXPECT_EQ(prtflag, 0);
    // Still 1: the second request took the rest of the line already read.
    EXPECT_EQ(prompts, 1);
    // The third request finds the line used up and asks again.
    type({"c;"});
    EXPECT_EQ(parse_shown(), "c");
    EXPECT_EQ(prompts, 2);
}

TEST_F(Parser, StatementEndsWithoutReadingAhead) {
    // Nothing after the terminator is needed: with no more typed input the
    // parse still ends.
    type({"x := 1:"});
    EXPECT_EQ(parse_shown(), "ASSIGN(x,1)");
    type({"stop"});
    EXPECT_EQ(parse_shown(), "STOP()");
    // The lexer must look past the point, since 1..2 is a range; the semicolon settles it and
    // nothing more is needed.
    type({"1.;"});
    EXPECT_EQ(parse_shown(), "FLOAT(1,0)");
}

TEST_F(Parser, StatementsSpanLines) {
    // The newline inside the expression counts as a blank, and the second line costs a second
    // prompt.
    type({"x := a +", "b;"});
    EXPECT_EQ(parse_shown(), "ASSIGN(x,SUM(a,1,b,1))");
    EXPECT_EQ(prompts, 2);
    // An escaped newline joins two lines into one, also inside a name.
    type({"x := ab\\", "cd;"});
    EXPECT_EQ(parse_shown(), "ASSIGN(x,abcd)");
    // Without a backslash the newline becomes part of the name, and a warning is printed; the
    // joined line above printed none.
    type({"`a", "b`;"});
    EXPECT_EQ(parse_shown(), "`a\\nb`");
    EXPECT_EQ(out, "Warning, string contains newline character. Close strings with ` quote.\n");
}

TEST_F(Parser, LongLinesAreContinuedInPlace) {
    std::string text = "x := a0";
    std::string sum = "SUM(a0,1";
    // Sixty terms give a line of 353 characters with its semicolon, so it is read in several
    // parts, and some names may lie across the end of one.
    for (int i = 1; i < 60; ++i) {
        text += " + a" + std::to_string(i);
        sum += ",a" + std::to_string(i) + ",1";
    }
    type({text + ";"});
    EXPECT_EQ(parse_shown(), "ASSIGN(x," + sum + "))");
    // Reading on within a long line is not a new request for input.
    EXPECT_EQ(prompts, 1);
    // An error far into the line shows the last characters kept.
    type({text + " y;", "z;"});
    EXPECT_EQ(parse_shown(), "z");
    std::string report = out.substr(0, out.find('\n'));
    EXPECT_EQ(report, "syntax error:");
    std::size_t caret = out.rfind('^');
    ASSERT_NE(caret, std::string::npos);
    // "syntax error:" and its newline take 14 characters, so the shown line starts at 14 and runs
    // to the next newline; the marker line follows it.
    std::string shown_line = out.substr(14, out.find('\n', 14) - 14);
    std::string marker_line = out.substr(out.find('\n', 14) + 1);
    // Only the columns are compared, not the whole line, since how much of its start is kept
    // depends on the buffer.
    EXPECT_EQ(shown_line[marker_line.find('^')], 'y') << out;
}

TEST_F(Parser, CommentLinesNeverReachTheLexer) {
    // The comment line uses up a prompt but gives no statement, so x comes from the second.
    type({"# a comment", "x; # after a statement"});
    EXPECT_EQ(parse_shown(), "x");
    EXPECT_EQ(prompts, 2);
    // The comment after "x;" must leave nothing behind, or this request would read it before y.
    type({"y;"});
    EXPECT_EQ(parse_shown(), "y");
    // A comment line ending in a backslash goes on on the next line.
    type({"# one \\", "two;", "z;"});
    EXPECT_EQ(parse_shown(), "z");
}

TEST_F(Parser, EchoFollowsTheSetting) {
    // With echo 4 typed lines are echoed as well, which SetUp()'s value of 1 does not do.
    echo = 4;
    type({"x;"});
    parse();
    EXPECT_EQ(out, "> x;\n");
    out.clear();
    type({"# c", "y;"});
    parse();
    // A comment line is echoed without the prompt, which appears before the line that is parsed.
    EXPECT_EQ(out, "# c\n> y;\n");
}

TEST_F(Parser, ShouldEcho) {
    FILE* devnull = std::fopen("/dev/null", "w");
    struct Row {
        int echo, quiet;
        bool file, writeto;
        int result;
    };
    // The columns are echo, quiet, reading from a file, writing to a file, and the result. Quiet
    // wins over the setting: {4, 1, ...} gives 0 where {4, 0, ...} gives 1. Writing to a file
    // turns the echo on for settings 1 and 2, but not for 3.
    const Row rows[] = {
        {0, 0, false, false, 0}, {4, 1, false, false, 0}, {1, 0, false, false, 0},
        {1, 0, false, true, 1},  {1, 0, true, false, 0},  {2, 0, false, false, 0},
        {2, 0, true, false, 1},  {2, 0, false, true, 1},  {3, 0, false, true, 0},
        {3, 0, true, false, 1},  {4, 0, false, false, 1}, {5, 0, true, true, 0},
    };
    for (const Row& r : rows) {
        echo = r.echo;
        optquiet = r.quiet;
        // The level is set without opening anything, as shouldecho() only looks at it.
        r_unit0 = r.file ? 1 : 0;
        w_unit = r.writeto ? devnull : nullptr;
        EXPECT_EQ(shouldecho(), r.result) << r.echo << r.quiet << r.file << r.writeto;
    }
    // Must go back to 0: otherwise the next reset_parser_input() would call Rclose() for a file
    // that was never opened.
    r_unit0 = 0;
    // Cleared before devnull is closed, so that w_unit never points to a closed file.
    w_unit = nullptr;
    std::fclose(devnull);
}

TEST_F(Parser, HelpLinesBecomeCalls) {
    const std::pair<const char*, const char*> cases[] = {
        {"?plot,options\n", "help('`plot`','`options`');\n"},
        {"??int\n", "usage('`int`');\n"},
        {"???int\n", "example('`int`');\n"},
        {"?\n", "help();\n"},
        {"??\n", "usage();\n"},
        {"???\n", "example();\n"},
        {"???", "usage();\n"},
        {"?;\n", "help(`;`);\n"},
        {"?:\n", "help(`;`);\n"},
        {"?'\n", "help(quote);\n"},
        {"?`\n", "help(quote);\n"},
        {"?,\n", "help(`,`);\n"},
        {"?\"\n", "help(ditto);\n"},
        {"?`\"`\n", "help(ditto);\n"},
        {"  ? in t ;\n", "  help('`int`');\n"},
        {"?index[name]\n", "help('`index`','`name`');\n"},
        {"?plot/options:\n", "help('`plot`','`options`');\n"},
        {"?a.b\n", "help('`a.b`');\n"},
    };
    for (const auto& [line, call] : cases) {
        // A full line buffer, emptied for each row: converthelp() rewrites the line in place and
        // the result may be longer. "?plot,options" with its newline grows from 14 characters to
        // 28.
        char buf[kLineBufferSize] = {};
        std::strcpy(buf, line);
        converthelp(buf);
        EXPECT_STREQ(buf, call) << line;
    }
    // The longest line read still fits once rewritten.
    std::string topics = "?";
    while (topics.size() < 78) topics += "a,";
    topics += "\n";
    char buf[kLineBufferSize] = {};
    std::strcpy(buf, topics.c_str());
    converthelp(buf);
    std::string rewritten = buf;
    // The last five characters are the closing quotes, the parenthesis, the semicolon and the
    // newline; finding them shows that the end was not cut off.
    EXPECT_EQ(rewritten.substr(rewritten.size() - 5), "`');\n");
    // As typed, the rewritten line is parsed as the call.
    type({"?plot,options"});
    EXPECT_EQ(parse_shown(), "FUNCTION(help,EXPSEQ(UNEVAL(plot),UNEVAL(options)))");
}

TEST_F(Parser, NulInTheLineIsRefused) {
    const char text[] = "x\0y;\n";
    // The length is passed explicitly, without the literal's own terminator; measured as a C
    // string, the line would end after the x. It is handed over at once, not through typed.
    input_text_to_Orvek(text, sizeof text - 1, 0);
    try {
        parse();
        ADD_FAILURE() << "no error";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "invalid characters in input");
    }
    // The refused line must be gone completely, its "y;" included, so that the next request starts
    // with a new one.
    type({"z;"});
    EXPECT_EQ(parse_shown(), "z");
}

TEST_F(Parser, ReadFileStatements) {
    // Four lines, the last with neither terminator nor newline, so that the end of the file comes
    // inside a statement.
    std::string path = temp_file("a;\n# note\nb := 1:\nc");
    ASSERT_EQ(Ropen(path.c_str()), 1);
    EXPECT_EQ(parse_shown(), "a");
    // The comment line in between gives no reply of its own.
    EXPECT_EQ(parse_shown(), "ASSIGN(b,1)");
    // The last line has no newline; it ends first, then the input.
    DAG d = parse();
    EXPECT_EQ(show(d), "ENDINPUT(1)");
    // show() would print 1 for any node of that value; this checks that it is the permanent one.
    EXPECT_EQ(fld(d, 1), cons1);
    EXPECT_EQ(out, "on line 4, unexpected end of file:\nc\n ^\n");
    // ENDINPUT only tells that the file has ended; closing it and going back to the enclosing
    // level is left to the caller.
    closeinput();
    EXPECT_EQ(r_unit0, 0);
    // As long as a file is being read, the user is never asked for input.
    EXPECT_EQ(prompts, 0);
    std::remove(path.c_str());
}

TEST_F(Parser, ErrorInAReadFileSkipsItsRest) {
    std::string path = temp_file("a;\nb c;\nd;\n");
    ASSERT_EQ(Ropen(path.c_str()), 1);
    EXPECT_EQ(parse_shown(), "a");
    EXPECT_EQ(parse_shown(), "ENDINPUT(1)");
    EXPECT_EQ(out, "on line 2, syntax error:\nb c;\n  ^\n");
    closeinput();
    std::remove(path.c_str());
    // With errorbreak 0 the file goes on after the error.
    errorbreak = 0;
    out.clear();
    path = temp_file("b c;\nd;\n");
    ASSERT_EQ(Ropen(path.c_str()), 1);
    EXPECT_EQ(parse_shown(), "d");
    EXPECT_EQ(parse_shown(), "ENDINPUT(1)");
    closeinput();
    std::remove(path.c_str());
    // The end of an earlier file is not taken for the end of the next one:
    // its error is a syntax error, and errorbreak skips its rest.
    errorbreak = 1;
    out.clear();
    path = temp_file("b c;\nd;\n");
    ASSERT_EQ(Ropen(path.c_str()), 1);
    EXPECT_EQ(parse_shown(), "ENDINPUT(1)");
    EXPECT_EQ(out, "on line 1, syntax error:\nb c;\n  ^\n");
    closeinput();
    std::remove(path.c_str());
    // With errorbreak 0 the file goes on after the whole of a line longer
    // than the line buffer, and the lines are counted on.
    errorbreak = 0;
    out.clear();
    path = temp_file("b c " + std::string(150, ' ') + "+ e;\nd;\nf g;\nh := 1" + std::string(150, ' ') + "2;\n");
    ASSERT_EQ(Ropen(path.c_str()), 1);
    EXPECT_EQ(parse_shown(), "d");
    EXPECT_EQ(parse_shown(), "ENDINPUT(1)");
    // The report must come first in the output, but only its start is compared, since it is a long
    // line that is shown.
    EXPECT_EQ(out.find("on line 1, syntax error:\nb c "), 0u) << out;
    EXPECT_NE(out.find("on line 3, syntax error:\nf g;\n"), std::string::npos) << out;
    EXPECT_NE(out.find("on line 4, syntax error:\n"), std::string::npos) << out;
    closeinput();
    std::remove(path.c_str());
}

TEST_F(Parser, EnclosingUnitGoesOnAfterTheFile) {
    std::string path = temp_file("inner;\n");
    // After the first request, " outer2;" is still waiting in the buffer of the typed input when
    // the file is opened.
    type({"outer1; outer2;"});
    EXPECT_EQ(parse_shown(), "outer1");
    ASSERT_EQ(Ropen(path.c_str()), 1);
    EXPECT_EQ(parse_shown(), "inner");
    EXPECT_EQ(parse_shown(), "ENDINPUT(1)");
    closeinput();
    // Closing the file brings back the old buffer with its unread part; were buffers shared
    // between the levels, outer2 would be lost.
    EXPECT_EQ(parse_shown(), "outer2");
    EXPECT_EQ(prompts, 1);
    std::remove(path.c_str());
}

TEST_F(Parser, LongPromptStillLeavesRoomForALine) {
    std::string p(120, '>');
    prompt = p.c_str();
    // The prompt of 120 characters and this line of 61 have to leave each other whole: all letters
    // of both names must arrive.
    type({"x := abcdefghijklmnopqrstuvwxyz + abcdefghijklmnopqrstuvwxyz;"});
    EXPECT_EQ(parse_shown(), "ASSIGN(x,SUM(abcdefghijklmnopqrstuvwxyz,1,abcdefghijklmnopqrstuvwxyz,1))");
}

TEST_F(Parser, StackOverflowRepliesTheEmptySequence) {
    std::string deep(200, '(');
    deep += "x" + std::string(200, ')') + ";";
    type({deep});
    // Set up as in parse(), but yyparse() is called directly because its return value is wanted
    // here.
    freearea(&dagarea);
    resettables();
    EXPECT_EQ(yyparse(), 1);
    // The permanent empty sequence itself, not a null pointer, so the reply can be used like any
    // other.
    EXPECT_EQ(parsestat, null);
    // The first 21 characters are the heading and its newline; the lines that show the place are
    // not compared.
    EXPECT_EQ(out.substr(0, 21), "yacc stack overflow:\n");
    // The rest of the line is gone; the next request gets the next line.
    type({"y;"});
    std::string next = parse_shown();
    // One empty reply is allowed before y, for the terminator that may stand in place of the
    // dropped line.
    if (next == "EXPSEQ()") next = parse_shown();
    EXPECT_EQ(next, "y");
    // Nesting that fits is parsed.
    std::string fits = std::string(40, '(') + "x" + std::string(40, ')') + ";";
    type({fits});
    EXPECT_EQ(parse_shown(), "x");
}

TEST_F(Parser, LabelsStandForTheirExpressions) {
    initlabtab();
    DAG sum = New5(SUM, naminstall("a"), cons1, naminstall("b"), cons1);
    // The copy goes to the label area because parse() empties the DAG area, where the sum was
    // built, before it reads anything.
    addlabel(1, CopyDAG(sum, &labelarea));
    // The grammar flattens (a+b)+c into one SUM, so here it has to build the longer sum without
    // changing the node that the label holds.
    type({"%1 + c;"});
    EXPECT_EQ(parse_shown(), "SUM(a,1,b,1,c,1)");
    // Extending the sum left the label's own expression as it was.
    type({"%1;"});
    EXPECT_EQ(parse_shown(), "SUM(a,1,b,1)");
    EXPECT_EQ(out, "");
    type({"%12345;", "x;"});
    EXPECT_EQ(parse_shown(), "x");
    // The first message has no newline, so the heading of the report follows directly; the caret
    // is under the last digit, in column 5.
    EXPECT_EQ(out, "Error, label number too large.Undefined label:\n%12345;\n     ^\n");
    // The label table is not part of what SetUp() resets, so label 1 would still be there in the
    // next test.
    initlabtab();
}

// The reply as the kernel receives it: the word stream of the statement.
std::vector<Word> wire_words(DAG d) {
    // The whole reply is written before anything is read, which works only while it fits into the
    // pipe: a larger one would block in the write with no reader.
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    static Word buffer[kBufferWords];
    openwrite(fds[1], buffer);
    putwritedesc = fds[1];
    // Positions and the table of nodes already sent start anew for each reply; left as they were,
    // a name could go out as a reference into an earlier stream.
    emptyputtab();
    displac = kFirstPosition;
    put(d, 1);
    flushwrite(fds[1]);
    // Closing the write end is what lets the loop below see the end of the data; otherwise read()
    // would wait for ever.
    close(fds[1]);
    std::vector<Word> words;
    unsigned char b[4];
    // Words travel as four bytes, the highest first: 0, 0x3a, 0, 3 is the word 0x3a0003.
    while (read(fds[0], b, 4) == 4)
        words.push_back(Word{b[0]} << 24 | Word{b[1]} << 16 | Word{b[2]} << 8 | Word{b[3]});
    close(fds[0]);
    return words;
}

TEST_F(Parser, RepliesAsWordStreams) {
    // A header holds twice the type code in its upper half and the length in its lower: ASSIGN is
    // 29, so 0x3a with length 3. A back-reference is kFirstPosition plus the index of the word
    // where the node began. In f(x, x) the first x starts at index 5, so the second is sent as
    // kFirstPosition + 5. In a := b + 1 the coefficient of b is at index 8.
    const std::pair<const char*, std::vector<Word>> cases[] = {
        // The coefficient 1 is the permanent one, met again as a back-reference;
        // the term 1 is a node of its own.
        {"a := b + 1;",
         {0x3a0003, 0x0a0003, 0x61000000, 0, 0x160005, 0x0a0003, 0x62000000, 0, 0x040002, 1, 0x040002, 1,
          kFirstPosition + 8}},
        {"x^2*y^3;", {0x120005, 0x0a0003, 0x78000000, 0, 0x040002, 2, 0x0a0003, 0x79000000, 0, 0x040002, 3}},
        {"-x;", {0x160003, 0x0a0003, 0x78000000, 0, 0x020002, 1}},
        // One name, one node: its second use is a back-reference.
        {"f(x, x);", {0x180003, 0x0a0003, 0x66000000, 0, 0x2a0003, 0x0a0003, 0x78000000, 0, kFirstPosition + 5}},
        {"1.5;", {0x080003, 0x040002, 15, 0x020002, 1}},
        {"123456789;", {0x040004, 6789, 2345, 1}},
        {";", {0x2a0001}},
        {"stop", {0x460001}},
    };
    for (const auto& [text, words] : cases) {
        // Starts each row with empty input; the stream is built from the DAG at once, before a
        // later parse() frees it.
        SetUp();
        type({text});
        EXPECT_EQ(wire_words(parse()), words) << text;
    }
}

TEST_F(Parser, NamesAreInterned) {
    type({"f(x, x, `x`);"});
    DAG d = parse();
    DAG args = fld(d, 2);
    // These compare pointers, not spellings: x and the back-quoted `x` must be the same node,
    // which is also what lets a second use travel as a back-reference.
    EXPECT_EQ(fld(args, 1), fld(args, 2));
    EXPECT_EQ(fld(args, 1), fld(args, 3));
    // srchname() gives the pair in the table, whose second word is the name itself; it must be the
    // node that the parser used.
    EXPECT_EQ(fld(args, 1), srchname("x") != nullptr ? fld(srchname("x"), 1) : nullptr);
}

}  // namespace
