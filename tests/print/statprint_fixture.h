// Builders for statements and procedures as the kernel sends them, and the
// lines of a printed result, for the statement printer and special layout
// tests: the character printer's fixture with procedure bodies shown.
#pragma once

#include <string>
#include <vector>

#include "charfmt_fixture.h"

namespace statprint_test {

using charfmt::Nm, charfmt::I, charfmt::Node, charfmt::Seq, charfmt::Call,
    charfmt::List, charfmt::Sum, charfmt::Pow;

inline DAG Empty() { return Node(EXPSEQ, {}); }
inline DAG Assign(DAG l, DAG r) { return Node(ASSIGN, {l, r}); }
inline DAG Eq(DAG l, DAG r) { return Node(EQUATION, {l, r}); }
inline DAG Range(DAG l, DAG r) { return Node(RANGE, {l, r}); }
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
inline std::vector<std::string> Picture(DAG d) { return charfmt::CharFmtTest::Picture(d); }

class PrinterTest : public charfmt::CharFmtTest {
protected:
    void SetUp() override {
        CharFmtTest::SetUp();
        verboseproc = 1;
    }
};

}  // namespace statprint_test
