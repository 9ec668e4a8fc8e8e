// Builders for expression DAGs as the kernel sends them, and the lines of
// a printed result, for the statement printer and special layout tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "area.h"
#include "box.h"
#include "dag.h"
#include "format.h"
#include "kernel.h"
#include "label.h"
#include "settings.h"
#include "wsservices.h"

namespace statprint_test {

inline std::string captured;

// Names are made outside the name table, as the word stream's reader makes
// them, so that nothing can rely on their addresses.
inline DAG Nm(const char* text) {
    const Word len = static_cast<Word>(std::strlen(text) / 4 + 3);
    DAG n = Newl2(len, NAME);
    std::memcpy(name_text(n), text, std::strlen(text));
    return n;
}
inline DAG I(std::int32_t v) { return Newint(v); }
inline DAG Node(Word type, std::initializer_list<DAG> fields) {
    DAG n = Newl2(static_cast<Word>(fields.size() + 1), type);
    Word i = 1;
    for (DAG f : fields) setfld(n, i++, f);
    return n;
}
inline DAG Seq(std::initializer_list<DAG> fields) { return Node(EXPSEQ, fields); }
inline DAG Empty() { return Node(EXPSEQ, {}); }
inline DAG Call(const char* f, std::initializer_list<DAG> args) { return Node(FUNCTION, {Nm(f), Seq(args)}); }
inline DAG List(std::initializer_list<DAG> elems) { return Node(LIST, {Seq(elems)}); }
inline DAG Assign(DAG l, DAG r) { return Node(ASSIGN, {l, r}); }
inline DAG Eq(DAG l, DAG r) { return Node(EQUATION, {l, r}); }
inline DAG Range(DAG l, DAG r) { return Node(RANGE, {l, r}); }
inline DAG Sum(std::initializer_list<DAG> pairs) { return Node(SUM, pairs); }
inline DAG Pow(DAG b, DAG e) { return Node(POWER, {b, e}); }
inline DAG Ref(Word type, std::int32_t n) {
    DAG r = Newl2(2, type);
    r[1] = static_cast<Word>(n);
    return r;
}
inline DAG Param(std::int32_t n) { return Ref(PARAM, n); }
inline DAG Local(std::int32_t n) { return Ref(LOCAL, n); }
// A procedure as the kernel sends it: seven fields, the global names last.
inline DAG Proc(DAG params, DAG locals, DAG options, DAG body, DAG description = nullptr) {
    return Node(PROC, {params, locals, options, nullptr, body, description, Empty()});
}
inline DAG For(DAG var, DAG from, DAG by, DAG to, DAG body) {
    return Node(FOR, {var, from, by, to, Nm("true"), body});
}

// The lines of one printed result, without the leading empty line.
inline std::vector<std::string> Picture(DAG d) {
    captured.clear();
    prt(d, 0);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < captured.size()) {
        std::size_t nl = captured.find('\n', at);
        if (nl == std::string::npos) nl = captured.size();
        lines.push_back(captured.substr(at, nl - at));
        at = nl + 1;
    }
    if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    return lines;
}

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool once = [] {
            init_interface_areas();
            resettables();
            make_constants();
            return true;
        }();
        (void)once;
        freearea(&dagarea);
        freearea(&labelarea);
        resettables();
        wsservices.output_printline = [](const char* t, int n) {
            captured.append(t, static_cast<std::size_t>(n));
        };
        printdirect = 1;  // text goes to the worksheet, not to a kernel
        pprint = 1;
        scrwidth = 79;
        indentamt = 4;
        minlabelwidth = 20;
        labelling = 1;
        verboseproc = 1;
        initlabtab();
    }
};

}  // namespace statprint_test
