// Builders for expression DAGs as the kernel sends them, and a capture of the
// worksheet's text output.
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
#include "label.h"
#include "support/capture.h"

namespace charfmt {

using capture::captured;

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
inline DAG Sum(std::initializer_list<DAG> pairs) { return Node(SUM, pairs); }
inline DAG Prod(std::initializer_list<DAG> pairs) { return Node(PROD, pairs); }
inline DAG Pow(DAG b, DAG e) { return Node(POWER, {b, e}); }
inline DAG Rat(std::int32_t n, std::int32_t d) { return Node(RATIONAL, {I(n), I(d)}); }
inline DAG Flt(std::int32_t m, std::int32_t e) { return Node(FLOAT, {I(m), I(e)}); }
inline DAG Seq(std::initializer_list<DAG> fields) { return Node(EXPSEQ, fields); }
inline DAG Call(const char* f, std::initializer_list<DAG> args) { return Node(FUNCTION, {Nm(f), Seq(args)}); }
inline DAG List(std::initializer_list<DAG> elems) { return Node(LIST, {Seq(elems)}); }

// A SERIES: variable, then (coefficient, raw exponent) pairs.
inline DAG Series(DAG v, std::initializer_list<std::pair<DAG, int>> terms) {
    DAG s = Newl2(static_cast<Word>(2 + 2 * terms.size()), SERIES);
    setfld(s, 1, v);
    Word i = 2;
    for (auto [c, e] : terms) {
        setfld(s, i, c);
        s[i + 1] = static_cast<Word>(e);
        i += 2;
    }
    return s;
}

class CharFmtTest : public capture::CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        freearea(&labelarea);
        pprint = 1;
        indentamt = 4;
        minlabelwidth = 20;
        labelling = 1;
        initlabtab();
    }

public:
    // The lines of one printed result, without the leading empty line.
    static std::vector<std::string> Picture(DAG d) {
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
};

}  // namespace charfmt
