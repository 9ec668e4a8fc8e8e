#include "statement.h"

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
