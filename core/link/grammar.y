/* The statement grammar: one statement of the kernel's language becomes the
   DAG that the parse request replies.  Rules build nodes bottom-up; sums,
   products, sequences and statement sequences grow in place while they are
   parsed (see the growable nodes below). */

%code requires {
#include "dag.h"

// A node under construction and the clauses it has seen so far.  The node
// is held by its reference, so that a value of the parser's stack takes
// eight bytes.
struct ParseParts {
    Word ref;
    Word seen;
    DAG node() const { return dagptr(ref); }
    void set_node(DAG p) { ref = dagref(p); }
};
}

%code top {
#include <cstring>
// Messages of the table-driven parser, in this system's words.
#define YY_(Msgid) (std::strcmp(Msgid, "memory exhausted") == 0 ? "yacc stack overflow" : Msgid)
// The generated parser runs under the name yyparse_tables; yyparse wraps it.
#define yyparse yyparse_tables
}

%code {
#include <algorithm>
#include <cstdint>
#include <vector>

#include "errors.h"
#include "label.h"
#include "format.h"
#include "lexer.h"
#include "settings.h"

// The state and value stacks hold 150 entries; a statement that needs more
// overflows.  The tables keep one entry spare, hence 151.
#define YYINITDEPTH 151
#define YYMAXDEPTH 151

namespace {

// Nodes this parse has built that only the value stack refers to, with the
// number of words allocated for each: they may be extended in place.  An
// open-addressing table keyed by the node's reference; every entry carries
// the number of the parse that made it, so that a new parse starts with an
// empty table without clearing it.
class GrowableNodes {
public:
    // A new parse: earlier entries no longer count.
    void start() {
        used_ = 0;
        // A statement of very many nodes made the table large: it is let go.
        if (slots_.size() > kKeptSlots) slots_.assign(kFirstSlots, Slot{});
        if (++parse_ == 0) {
            slots_.assign(slots_.size(), Slot{});
            parse_ = 1;
        }
    }
    // The words allocated for node ref, 0 when it is not one of this parse's own.
    Word capacity(Word ref) const {
        const Slot& s = slots_[find(ref)];
        return s.parse == parse_ ? s.cap : 0;
    }
    void set(Word ref, Word cap) {
        Slot& s = slots_[find(ref)];
        if (s.parse != parse_) {
            s = Slot{ref, cap, parse_};
            if (++used_ * 2 > slots_.size()) grow();
        } else {
            s.cap = cap;
        }
    }

private:
    struct Slot {
        Word ref = 0;
        Word cap = 0;
        std::uint32_t parse = 0;
    };
    static constexpr std::size_t kFirstSlots = 64;
    static constexpr std::size_t kKeptSlots = 1 << 16;

    // The slot of ref, or the free slot where it would go.
    std::size_t find(Word ref) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = (ref * 2654435761u) & mask;
        while (slots_[i].parse == parse_ && slots_[i].ref != ref) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        used_ = 0;
        for (const Slot& s : old)
            if (s.parse == parse_) set(s.ref, s.cap);
    }

    std::vector<Slot> slots_ = std::vector<Slot>(kFirstSlots);
    std::size_t used_ = 0;
    std::uint32_t parse_ = 1;
};

GrowableNodes growable;

DAG own(DAG p) {
    growable.set(dagref(p), length_of(p));
    return p;
}

// p with the words w appended: in place when p is this parse's own node with
// room to spare, else in a fresh node with room to grow.
DAG extend(DAG p, std::initializer_list<Fld> words) {
    Word len = length_of(p);
    Word add = static_cast<Word>(words.size());
    if (len + add > LENGTHMASK) inputtoolarge();
    Word ref = dagref(p);
    Word have = growable.capacity(ref);
    if (have < len + add) {
        Word cap = std::min<Word>(LENGTHMASK, 2 * (len + add));
        DAG q = get_space(cap);
        std::memcpy(q, p, len * sizeof(Word));
        // The old node is no longer this parse's to extend.
        if (have != 0) growable.set(ref, 0);
        growable.set(dagref(q), cap);
        p = q;
    }
    for (Fld f : words) p[len++] = f.w;
    p[0] = (p[0] & ~LENGTHMASK) | len;
    return p;
}

// An integer node of any 64-bit value.
DAG intnode(std::int64_t v) {
    Word type = v < 0 ? INTNEG : INTPOS;
    std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    Word words[5];
    Word n = 0;
    do {
        words[n++] = static_cast<Word>(mag % 10000);
        mag /= 10000;
    } while (mag != 0);
    DAG p = Newl2(n + 1, type);
    for (Word i = 0; i < n; ++i) p[i + 1] = words[i];
    return p;
}

DAG asseq(DAG x) { return type_of(x) == EXPSEQ ? x : New2(EXPSEQ, x); }

DAG seq_append(DAG a, DAG b) {
    if (type_of(a) == EXPSEQ) return extend(a, {b});
    return own(New3(EXPSEQ, a, b));
}

DAG sum_append(DAG a, DAG b, DAG coeff) {
    if (type_of(a) == SUM) return extend(a, {b, coeff});
    return own(New5(SUM, a, cons1, b, coeff));
}

bool single_pair_prod(DAG x) { return type_of(x) == PROD && length_of(x) == 3; }

DAG prod_append(DAG a, DAG b, DAG expon) {
    Fld factor = b, power = expon;
    if (expon == cons1 && single_pair_prod(b)) {
        factor = b[1];
        power = b[2];
    }
    if (type_of(a) == PROD) return extend(a, {factor, power});
    return own(New5(PROD, a, cons1, factor, power));
}

DAG binary_function(DAG head, DAG a, DAG b) { return New3(FUNCTION, head, New3(EXPSEQ, a, b)); }

// a ^ b: a product of the single pair (a, b) when b is a rational
// constant, else a POWER.
DAG power_of(DAG a, DAG b) {
    Word t = type_of(b);
    if (t == INTNEG || t == INTPOS || t == RATIONAL) return own(New3(PROD, a, b));
    return New3(POWER, a, b);
}

DAG factorial(DAG a) { return New3(FUNCTION, ininame[NM_FACTORIAL], New2(EXPSEQ, a)); }

DAG float_of(DAG mantissa, std::int64_t exponent) { return New3(FLOAT, mantissa, intnode(exponent)); }

DAG relation(int op, DAG a, DAG b) {
    if (op == static_cast<int>(LESSEQ)) return New3(LESSEQ, a, b);
    if (op == static_cast<int>(INEQUAT)) return New3(INEQUAT, a, b);
    return New3(LESSEQ, b, a);
}

// Clause bits of the loop and procedure headers.
enum : Word { PART_FROM = 1, PART_BY = 2, PART_TO = 4, PART_WHILE = 8 };
enum : Word { PART_LOCAL = 1, PART_GLOBAL = 2, PART_OPTIONS = 4, PART_DESCRIPTION = 8 };

// Records a clause; false (after the report) when it was given before.
bool take_part(ParseParts& parts, Word bit, const char* message) {
    if ((parts.seen & bit) != 0) {
        yyerror(message);
        return false;
    }
    parts.seen |= bit;
    return true;
}

DAG arrow_proc(DAG params, DAG body) {
    DAG options = New3(EXPSEQ, ininame[NM_OPERATOR], ininame[NM_ARROW]);
    return New8(PROC, params, New2(LIST, null), options, null, body, null, null);
}

DAG angle_proc(DAG e, DAG params, DAG locals) {
    DAG options = New3(EXPSEQ, ininame[NM_OPERATOR], ininame[NM_ANGLE]);
    return New8(PROC, params, locals, options, null, e, null, null);
}

}  // namespace
}

%union {
    DAG d;
    int op;
    ParseParts parts;
}

%token <d> T_AND 257
%token T_ASSIGN 258
%token T_BY 259 T_DESCRIPTION 260 T_DO 261 T_ELIF 262 T_DOTS 263 T_ELSE 264 T_END 265
%token T_FI 266 T_FOR 267 T_FROM 268 T_GLOBAL 269 T_IF 270 T_IN 271 T_LOCAL 272
%token <d> T_INTEGER 273 T_INTEXP 274 T_NEUTRAL 275
%token T_NOT 276 T_OD 277 T_OPTION 278 T_OR 279
%token <d> T_ATAT 280
%token T_PROC 281
%token <d> T_INTERSECT 282
%token T_STOP 283 T_READ 284
%token <op> T_RELOP 285
%token T_SAVE 286
%token <d> T_NAME 287 T_MINUS 288
%token T_THEN 289 T_TO 290 T_WHILE 291
%token <d> T_MOD 292
%token <op> T_COLON 293 T_COMMA 294 T_SLASH 295 T_DOLLAR 296 T_DOT 297 T_EQUALS 298
%token T_ENDINPUT 299
%token <op> T_BANG 300 T_GT 301 T_PERCENT 302 T_LT 303 T_LBRACE 304 T_LBRACK 305 T_LPAREN 306
%token <d> T_ANDSTAR 307
%token <op> T_MINUSSIGN 308
%token T_ARROW 309
%token <op> T_PLUS 310 T_CARET 311 T_STAR 312 T_QUOTE 313 T_RBRACE 314 T_RBRACK 315
%token <op> T_RPAREN 316 T_SEMI 317 T_BAR 318

/* A sum closed by ")" is taken as it is: the rules below that end in
   "sum )" spare it the climb through every looser level, which could only
   give it back unchanged.  Against "modexpr: sum" the ")" wins. */
%precedence SUM_ALONE
%precedence T_RPAREN

%type <d> statement element exprseq expr arrow body orexpr andexpr notexpr relexpr relation
%type <d> rangeexpr modexpr sum term power bang neut primary name forclause whilepart
%type <d> forstat ifstat params paramlist param namelist
%type <parts> fromparts statseq ifhead decls

%initial-action {
    growable.start();
    parsestat = null;
}

%%

input
    : prefix statement terminator   { parsestat = $2; YYACCEPT; }
    | prefix T_STOP                 { parsestat = New1(STOP); YYACCEPT; }
    ;

prefix
    : %empty
    | prefix error terminator       { yyerrok; }
    | prefix error T_ENDINPUT       { parsestat = New2(ENDINPUT, cons1); YYACCEPT; }
    | prefix T_ENDINPUT             { parsestat = New2(ENDINPUT, cons1); YYACCEPT; }
    ;

terminator
    : T_SEMI                        { prtflag = 1; }
    | T_COLON                       { prtflag = 0; }
    ;

statement
    : %empty                        { $$ = null; }
    | name T_ASSIGN exprseq         { $$ = New3(ASSIGN, $1, $3); }
    | exprseq
    | T_READ exprseq                { $$ = New2(READ, $2); }
    | T_SAVE exprseq                { $$ = New2(SAVE, $2); }
    | forstat
    | ifstat
    ;

forstat
    : forclause fromparts T_DO statseq T_OD {
          $$ = $2.node();
          setfld($$, 1, $1);
          setfld($$, 6, $4.node());
      }
    | forclause T_IN exprseq whilepart T_DO statseq T_OD {
          $$ = New5(FOR, $1, $3, $4, $6.node());
      }
    ;

forclause
    : %empty                        { $$ = null; }
    | T_FOR name                    { $$ = $2; }
    ;

fromparts
    : %empty {
          $$.set_node(New7(FOR, null, cons1, cons1, null, ininame[NM_TRUE], null));
          $$.seen = 0;
      }
    | fromparts T_FROM expr {
          if (!take_part($1, PART_FROM, "repeated from part")) YYERROR;
          $$ = $1;
          setfld($$.node(), 2, $3);
      }
    | fromparts T_BY expr {
          if (!take_part($1, PART_BY, "repeated by part")) YYERROR;
          $$ = $1;
          setfld($$.node(), 3, $3);
      }
    | fromparts T_TO expr {
          if (!take_part($1, PART_TO, "repeated to part")) YYERROR;
          $$ = $1;
          setfld($$.node(), 4, $3);
      }
    | fromparts T_WHILE exprseq {
          if (!take_part($1, PART_WHILE, "repeated while part")) YYERROR;
          $$ = $1;
          setfld($$.node(), 5, $3);
      }
    ;

whilepart
    : %empty                        { $$ = ininame[NM_TRUE]; }
    | T_WHILE exprseq               { $$ = $2; }
    ;

ifhead
    : T_IF exprseq T_THEN statseq   { $$.set_node(own(New3(IF, $2, $4.node()))); $$.seen = 0; }
    | ifhead T_ELIF exprseq T_THEN statseq {
          $$ = $1;
          $$.set_node(extend($1.node(), {$3, $5.node()}));
      }
    ;

ifstat
    : ifhead T_FI                   { $$ = $1.node(); }
    | ifhead T_ELSE statseq T_FI    { $$ = extend($1.node(), {$3.node()}); }
    ;

/* A statement sequence: one statement stays as it is, more make a STATSEQ;
   empty statements are dropped.  seen is 1 once node is this sequence's
   own STATSEQ. */
statseq
    : element                       { $$.set_node($1); $$.seen = 0; }
    | statseq terminator element {
          $$ = $1;
          if ($3 == null) {
          } else if ($1.node() == null) {
              $$.set_node($3);
          } else if ($1.seen != 0) {
              $$.set_node(extend($1.node(), {$3}));
          } else {
              $$.set_node(own(New3(STATSEQ, $1.node(), $3)));
              $$.seen = 1;
          }
      }
    ;

element
    : statement
    | T_STOP                        { $$ = New1(STOP); }
    ;

exprseq
    : expr
    | exprseq T_COMMA expr          { $$ = seq_append($1, $3); }
    ;

expr
    : orexpr
    | arrow
    ;

arrow
    : primary T_ARROW body          { $$ = arrow_proc(asseq($1), $3); }
    | T_LPAREN T_RPAREN T_ARROW body { $$ = arrow_proc(null, $4); }
    ;

body
    : expr
    | ifstat
    ;

orexpr
    : andexpr
    | orexpr T_OR andexpr           { $$ = New3(OR, $1, $3); }
    ;

andexpr
    : notexpr
    | andexpr T_AND notexpr         { $$ = New3(AND, $1, $3); }
    ;

notexpr
    : relexpr
    | T_NOT notexpr                 { $$ = New2(NOT, $2); }
    ;

relexpr
    : rangeexpr
    | relation
    | modexpr T_DOLLAR rangeexpr    { $$ = binary_function(ininame[NM_DOLLAR], $1, $3); }
    | modexpr T_DOLLAR relation     { $$ = binary_function(ininame[NM_DOLLAR], $1, $3); }
    | T_DOLLAR rangeexpr            { $$ = New3(FUNCTION, ininame[NM_DOLLAR], New2(EXPSEQ, $2)); }
    ;

relation
    : rangeexpr T_EQUALS rangeexpr  { $$ = New3(EQUATION, $1, $3); }
    | rangeexpr T_LT rangeexpr      { $$ = New3(LESSTHAN, $1, $3); }
    | rangeexpr T_GT rangeexpr      { $$ = New3(LESSTHAN, $3, $1); }
    | rangeexpr T_RELOP rangeexpr   { $$ = relation($2, $1, $3); }
    ;

rangeexpr
    : modexpr
    | modexpr T_DOTS modexpr        { $$ = New3(RANGE, $1, $3); }
    ;

modexpr
    : sum %prec SUM_ALONE
    | sum T_MOD sum                 { $$ = binary_function(ininame[NM_MOD], $1, $3); }
    ;

sum
    : term
    | T_PLUS term                   { $$ = $2; }
    | T_MINUSSIGN term              { $$ = own(New3(SUM, $2, consm1)); }
    | sum T_PLUS term               { $$ = sum_append($1, $3, cons1); }
    | sum T_MINUSSIGN term          { $$ = sum_append($1, $3, consm1); }
    | sum T_MINUS term              { $$ = binary_function($2, $1, $3); }
    ;

/* A product of factors.  A factor is an operand or a power of two
   operands, and an operand is a neut or a neut with factorial marks (bang).
   Both kinds of operand stand in the product and power rules themselves, so
   that a plain one becomes a term in a single step. */
term
    : neut
    | bang
    | power
    | term T_STAR neut              { $$ = prod_append($1, $3, cons1); }
    | term T_STAR bang              { $$ = prod_append($1, $3, cons1); }
    | term T_STAR power             { $$ = prod_append($1, $3, cons1); }
    | term T_SLASH neut             { $$ = prod_append($1, $3, consm1); }
    | term T_SLASH bang             { $$ = prod_append($1, $3, consm1); }
    | term T_SLASH power            { $$ = prod_append($1, $3, consm1); }
    | term T_INTERSECT neut         { $$ = binary_function($2, $1, $3); }
    | term T_INTERSECT bang         { $$ = binary_function($2, $1, $3); }
    | term T_INTERSECT power        { $$ = binary_function($2, $1, $3); }
    | term T_ANDSTAR neut           { $$ = binary_function($2, $1, $3); }
    | term T_ANDSTAR bang           { $$ = binary_function($2, $1, $3); }
    | term T_ANDSTAR power          { $$ = binary_function($2, $1, $3); }
    ;

power
    : neut T_CARET neut             { $$ = power_of($1, $3); }
    | neut T_CARET bang             { $$ = power_of($1, $3); }
    | bang T_CARET neut             { $$ = power_of($1, $3); }
    | bang T_CARET bang             { $$ = power_of($1, $3); }
    | neut T_ATAT neut              { $$ = binary_function($2, $1, $3); }
    | neut T_ATAT bang              { $$ = binary_function($2, $1, $3); }
    | bang T_ATAT neut              { $$ = binary_function($2, $1, $3); }
    | bang T_ATAT bang              { $$ = binary_function($2, $1, $3); }
    ;

bang
    : neut T_BANG                   { $$ = factorial($1); }
    | bang T_BANG                   { $$ = factorial($1); }
    ;

neut
    : primary
    | neut T_NEUTRAL primary        { $$ = binary_function($2, $1, $3); }
    | T_NEUTRAL primary             { $$ = New3(FUNCTION, $1, asseq($2)); }
    | T_NEUTRAL T_LPAREN T_RPAREN   { $$ = New3(FUNCTION, $1, null); }
    | T_ANDSTAR primary             { $$ = New3(FUNCTION, $1, asseq($2)); }
    | T_ANDSTAR T_LPAREN T_RPAREN   { $$ = New3(FUNCTION, $1, null); }
    ;

primary
    : name
    /* numbers */
    | T_INTEGER
    | T_INTEXP                      { $$ = float_of($1, eexpon); }
    | T_INTEGER T_DOT               { $$ = float_of($1, 0); }
    | T_DOT T_INTEGER               { $$ = float_of($2, -lenint); }
    | T_DOT T_INTEXP                { $$ = float_of($2, eexpon - lenint); }
    | T_INTEGER T_DOT T_INTEGER     { $$ = float_of(numcat($1, $3), -lenint); }
    | T_INTEGER T_DOT T_INTEXP      { $$ = float_of(numcat($1, $3), eexpon - lenint); }
    | T_LPAREN exprseq T_RPAREN     { $$ = $2; }
    | T_LPAREN sum T_RPAREN         { $$ = $2; }
    | T_QUOTE exprseq T_QUOTE       { $$ = New2(UNEVAL, $2); }
    | T_LBRACE T_RBRACE             { $$ = New2(SET, null); }
    | T_LBRACE exprseq T_RBRACE     { $$ = New2(SET, asseq($2)); }
    | T_LBRACK T_RBRACK             { $$ = New2(LIST, null); }
    | T_LBRACK exprseq T_RBRACK     { $$ = New2(LIST, asseq($2)); }
    | T_PERCENT T_INTEGER {
          $$ = IGetlabel($2);
          if ($$ == nullptr) {
              yyerror("Undefined label");
              YYERROR;
          }
      }
    | T_PROC T_LPAREN params T_RPAREN decls statseq T_END {
          $$ = $5.node();
          setfld($$, 1, $3);
          setfld($$, 5, $6.node());
      }
    | T_LT modexpr T_GT             { $$ = angle_proc($2, null, null); }
    | T_LT modexpr T_BAR namelist T_GT { $$ = angle_proc($2, $4, null); }
    | T_LT modexpr T_BAR namelist T_BAR namelist T_GT { $$ = angle_proc($2, $4, $6); }
    | T_LT modexpr T_BAR T_BAR namelist T_GT { $$ = angle_proc($2, null, $5); }
    ;

name
    : T_NAME
    | name T_LBRACK T_RBRACK        { $$ = New3(TABLEREF, $1, null); }
    | name T_LBRACK exprseq T_RBRACK { $$ = New3(TABLEREF, $1, asseq($3)); }
    | primary T_LPAREN T_RPAREN     { $$ = New3(FUNCTION, $1, null); }
    | primary T_LPAREN exprseq T_RPAREN { $$ = New3(FUNCTION, $1, asseq($3)); }
    | primary T_LPAREN sum T_RPAREN { $$ = New3(FUNCTION, $1, New2(EXPSEQ, $3)); }
    | primary T_LPAREN exprseq T_COMMA sum T_RPAREN {
          $$ = New3(FUNCTION, $1, asseq(seq_append($3, $5)));
      }
    | name T_DOT T_LPAREN exprseq T_RPAREN { $$ = New3(CATENATE, $1, $4); }
    | name T_DOT T_INTEGER          { $$ = New3(CATENATE, $1, $3); }
    | name T_DOT T_NAME             { $$ = New3(CATENATE, $1, $3); }
    ;

params
    : %empty                        { $$ = null; }
    | paramlist
    ;

paramlist
    : param                         { $$ = own(New2(EXPSEQ, $1)); }
    | paramlist T_COMMA param       { $$ = extend($1, {$3}); }
    ;

param
    : T_NAME
    | T_NAME T_COLON orexpr         { $$ = New3(RANGE, $1, $3); }
    ;

decls
    : %empty {
          $$.set_node(New8(PROC, null, New2(LIST, null), null, null, null, null, null));
          $$.seen = 0;
      }
    | decls T_LOCAL namelist terminator {
          if (!take_part($1, PART_LOCAL, "repeated local part")) YYERROR;
          $$ = $1;
          setfld($$.node(), 2, New2(LIST, $3));
      }
    | decls T_GLOBAL namelist terminator {
          if (!take_part($1, PART_GLOBAL, "repeated global part")) YYERROR;
          $$ = $1;
          setfld($$.node(), 7, $3);
      }
    | decls T_OPTION namelist terminator {
          if (!take_part($1, PART_OPTIONS, "repeated options part")) YYERROR;
          $$ = $1;
          setfld($$.node(), 3, $3);
      }
    | decls T_DESCRIPTION namelist terminator {
          if (!take_part($1, PART_DESCRIPTION, "repeated description part")) YYERROR;
          $$ = $1;
          setfld($$.node(), 6, $3);
      }
    ;

namelist
    : T_NAME                        { $$ = own(New2(EXPSEQ, $1)); }
    | namelist T_COMMA T_NAME       { $$ = extend($1, {$3}); }
    ;

%%

#undef yyparse

DAG parsestat = nullptr;

int yyparse() { return yyparse_tables() == 0 ? 0 : 1; }

DAG doparse() {
    intr_flag = 0;
    yyparse();
    return parsestat;
}

