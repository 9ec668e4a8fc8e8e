// DAGs built as the kernel sends them, and a capture of printed text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "dag.h"
#include "lineprint.h"
#include "support/capture.h"

namespace printtest {

using capture::captured;

// A NAME outside the name table, as the word stream's reader makes them: it
// is never the predefined node of the same spelling.
inline DAG Nm(const std::string& text) {
    DAG n = Newl2(static_cast<Word>(text.size() / 4 + 3), NAME);
    std::memcpy(name_text(n), text.data(), text.size());
    return n;
}

// An integer of any size from its decimal digits (a leading "-" negates).
inline DAG Int(const std::string& dec) {
    bool neg = !dec.empty() && dec[0] == '-';
    std::string d = neg ? dec.substr(1) : dec;
    std::vector<Word> words;
    for (auto end = static_cast<long>(d.size()); end > 0; end -= 4) {
        long start = end - 4 < 0 ? 0 : end - 4;
        words.push_back(static_cast<Word>(std::stoul(d.substr(start, end - start))));
    }
    DAG n = Newl2(static_cast<Word>(words.size() + 1), neg ? INTNEG : INTPOS);
    for (std::size_t i = 0; i < words.size(); ++i) n[i + 1] = words[i];
    return n;
}
inline DAG I(std::int32_t v) { return Newint(v); }

// A node of the given type whose fields are the given sub-DAGs.
inline DAG Node(Word type, std::initializer_list<const Word*> fields) {
    DAG n = Newl2(static_cast<Word>(fields.size() + 1), type);
    Word i = 1;
    for (const Word* f : fields) setfld(n, i++, f);
    return n;
}
inline DAG Seq(std::initializer_list<const Word*> f) { return Node(EXPSEQ, f); }
inline DAG Sum(std::initializer_list<const Word*> f) { return Node(SUM, f); }
inline DAG Prod(std::initializer_list<const Word*> f) { return Node(PROD, f); }
inline DAG Pow(const Word* a, const Word* b) { return Node(POWER, {a, b}); }
inline DAG Rat(std::int32_t n, std::int32_t d) { return Node(RATIONAL, {I(n), I(d)}); }
inline DAG Flt(const std::string& m, std::int32_t e) { return Node(FLOAT, {Int(m), I(e)}); }
inline DAG Fn(const Word* f, std::initializer_list<const Word*> args) {
    return Node(FUNCTION, {f, Seq(args)});
}
inline DAG Order() { return Fn(Nm("O"), {I(1)}); }
inline DAG Raw(Word type, std::int32_t v) { return New2(type, static_cast<Word>(v)); }

class PrinterTest : public capture::CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        freearea(&stringarea);
        BreakLongLines = 1;
        procprint = 0;
        lline = 0;
    }
    // The one-line text of d, starting at column 0.
    static std::string P(const Word* d) {
        captured.clear();
        lline = 0;
        lineprint(d, 0);
        return captured;
    }
};

}  // namespace printtest
