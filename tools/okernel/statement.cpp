#include "statement.h"

#include <unordered_set>
#include <vector>

#include "dispatch.h"
#include "errors.h"
#include "kernel.h"
#include "lexer.h"
#include "settings.h"
#include "textio.h"
#include "wsservices.h"

namespace {

// Raised when the parser asks for more text than the statement holds.
struct TextUsedUp {};

std::string* printed = nullptr;  // what the parser prints while it runs

}  // namespace

DAG okernel_statement(const std::string& text, std::string* error) {
    // The statement is the parser's only input: it starts on a fresh line,
    // never prompts or waits, and what it leaves over is dropped.  A missing
    // terminator is supplied, as a script line is one statement.
    std::string statement = text;
    std::size_t last = statement.find_last_not_of(" \t\r\n");
    if (last == std::string::npos || (statement[last] != ';' && statement[last] != ':')) statement += ";";

    const WorksheetServices saved = wsservices;
    const int saved_direct = printdirect, saved_quiet = optquiet;
    std::string output;
    printed = &output;
    wsservices.output_printline = [](const char* t, int n) { printed->append(t, n); };
    wsservices.DoOneEvent = [] { throw TextUsedUp{}; };
    printdirect = 1;
    optquiet = 1;
    ibuffl[0] = 0;
    icharno[0] = -1;
    nextch2 = -2;
    input_text_to_Orvek(statement.data(), statement.size(), 0);

    DAG d = nullptr;
    try {
        yyparse();
        d = parsestat;
    } catch (const TextUsedUp&) {
        *error = "the statement does not end";
    } catch (const UserError& e) {
        *error = e.what();
    }
    if (!output.empty()) {
        // A syntax error: the report is the reason.
        *error = output;
        d = nullptr;
    }

    ibuffl[0] = 0;
    icharno[0] = -1;
    InputHead = InputTail;
    printdirect = saved_direct;
    optquiet = saved_quiet;
    wsservices = saved;
    printed = nullptr;
    return d;
}

namespace {

// The negated copy of an integer; zero stays as it is.
DAG negated_integer(const Word* i) {
    bool zero = true;
    for (Word k = 1; k < length_of(i); ++k) zero = zero && i[k] == 0;
    if (zero) return const_cast<Word*>(i);
    DAG n = Newl2(length_of(i), INTNEG);
    for (Word k = 1; k < length_of(i); ++k) n[k] = i[k];
    return n;
}

bool of(const Word* d, Word type) { return d != nullptr && type_of(d) == type; }

// The negative literal for SUM(literal, -1), or null when d is no such sum.
DAG folded(const Word* d) {
    if (!of(d, SUM) || length_of(d) != 3) return nullptr;
    DAG term = fld(d, 1);
    DAG coefficient = fld(d, 2);
    if (!of(coefficient, INTNEG) || length_of(coefficient) != 2 || coefficient[1] != 1) return nullptr;
    if (of(term, INTPOS)) return negated_integer(term);
    if ((of(term, RATIONAL) || of(term, FLOAT)) && length_of(term) == 3 && of(fld(term, 1), INTPOS))
        return New3(type_of(term), negated_integer(fld(term, 1)), fld(term, 2));
    return nullptr;
}

// Node types whose fields are all sub-DAGs.
bool has_dag_fields(const Word* d) {
    switch (type_of(d)) {
    case EXPSEQ: case LIST: case SET: case FUNCTION: case RANGE: case EQUATION: case INEQUAT:
    case LESSEQ: case LESSTHAN: case AND: case OR: case NOT: case SUM: case PROD: case POWER:
    case CATENATE: case TABLEREF: case UNEVAL: case ASSIGN: case STATSEQ:
        return true;
    default:
        return false;
    }
}

}  // namespace

DAG fold_negative_literals(DAG statement) {
    if (DAG f = folded(statement)) return f;
    if (statement == nullptr) return statement;
    std::unordered_set<const Word*> seen;
    std::vector<DAG> stack{statement};
    while (!stack.empty()) {
        DAG d = stack.back();
        stack.pop_back();
        if (!seen.insert(d).second || !has_dag_fields(d)) continue;
        for (Word i = 1; i < length_of(d); ++i) {
            DAG c = fld(d, i);
            if (c == nullptr) continue;
            if (DAG f = folded(c)) {
                setfld(d, i, f);
                continue;
            }
            stack.push_back(c);
        }
    }
    return statement;
}
