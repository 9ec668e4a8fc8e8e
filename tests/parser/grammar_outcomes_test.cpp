// Many generated statements, right and wrong, read from a file one parse
// request after another: every reply's structure, its terminator flag and
// every syntax-error report must stay as recorded.  The generator is fixed,
// so the outcomes are too; they are kept as one digest per block of
// statements, and a block that differs is printed in full.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "area.h"
#include "dag.h"
#include "kernel.h"
#include "lexer.h"
#include "parser_input.h"
#include "settings.h"
#include "support/capture.h"
#include "textio.h"
#include "wsservices.h"

namespace {

// Draws 40 blocks of 100 lines from one seeded generator, writes each block to a temporary file,
// parses it request by request and hashes everything that comes back. The output hook appends to
// this string, which is cleared before each request, so an outcome line holds just that request's
// reports, then yyparse's result, prtflag and the reply as show() spells it. The draws form one
// sequence over all blocks: adding, removing or reordering a single draw changes the text that
// follows it and so the digests. With GRAMMAR_OUTCOMES_RECORD in the environment the digests are
// printed as table entries instead of being compared.
std::string printed;

// A linear congruential generator modulo 2^64, the wrap of the unsigned type being the modulus. It
// is written out here because the text must be the same with every standard library.
struct Lcg {
    std::uint64_t state;
    unsigned next(unsigned n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The low bits of such a generator repeat after short periods, so the lowest 33 are
        // dropped before the remainder is taken. n must not be zero.
        return static_cast<unsigned>((state >> 33) % n);
    }
};

// The structure of a reply: integers as their words, NAMEs by spelling,
// every other node as its type code and fields; flag bits show as "!".
std::string show(const Word* p) {
    // A null field gives a bare 0, while the integer zero gives +(0), so the two stay apart in the
    // digest.
    if (p == nullptr) return "0";
    std::string s = (p[0] & FLAGMASK) != 0 ? "!" : "";
    Word len = length_of(p);
    Word t = type_of(p);
    if (t == NAME) return s + "`" + name_text(p) + "`";
    // An integer such as 12345 is held in base 10000, least significant word first, and comes out
    // as +(2345,1); a negative one starts with a minus sign.
    s += (t == INTPOS || t == INTNEG) ? (t == INTPOS ? "+" : "-") : "T" + std::to_string(code_of(p));
    s += "(";
    // The length counts the header word, so the fields are 1 to len - 1 and a node of length 1
    // shows empty parentheses.
    for (Word i = 1; i < len; ++i) {
        if (i > 1) s += ",";
        s += (t == INTPOS || t == INTNEG) ? std::to_string(p[i]) : show(fld(p, i));
    }
    return s + ")";
}

// Statements of the whole language: every operator level, the numbers,
// calls, indices, lists, sets, procedures, loops and conditionals.  Every
// draw is a statement of its own, so that the text does not depend on the
// order in which a compiler evaluates operands.
struct Generator {
    // The only source of chance here; its state carries over from line to line and from block to
    // block.
    Lcg r;

    bool one_in(unsigned n) { return r.next(n) == 0; }
    std::string num(unsigned n) { return std::to_string(r.next(n)); }

    std::string name() {
        static const char* const names[] = {"x", "y", "a1", "_b", "f", "g", "`q r`", "\"", "\"\""};
        return names[r.next(9)];
    }
    std::string number() {
        std::string s;
        switch (r.next(8)) {
            case 0: return num(10);
            // Two draws are joined as text, so 123 and 45 give 12345. Up to ten digits come out,
            // enough to need more than one base-10000 word.
            case 1: s = num(100000); return s + num(100000);
            case 2: s = num(100); return s + "." + num(1000);
            // The two draws around the sign stand in separate statements: within a single
            // expression the order of the calls would be left to the compiler.
            case 3: s = "." + num(100) + "e"; s += one_in(2) ? "-" : ""; return s + num(9);
            case 4: s = num(100); return s + "E+" + num(9);
            case 5: return num(100) + ".";
            case 6: return "00" + num(100);
            default: return num(1000);
        }
    }
    // A draw that may come out empty, as in f() or [].
    std::string maybe_seq(int d) { return one_in(4) ? std::string() : seq(d); }
    // One expression comes first, then another with chance one in three each time, so the result
    // is never empty; maybe_seq() adds the empty case.
    std::string seq(int d) {
        std::string s = expr(d);
        while (one_in(3)) s += ", " + expr(d);
        return s;
    }
    // The depth d falls by one each time a primary contains something else, and at zero only a
    // number or a name is drawn. The levels between expr() and primary() pass d on unchanged, so
    // this is what ends the recursion.
    std::string primary(int d) {
        if (d <= 0) return one_in(2) ? number() : name();
        std::string s;
        switch (r.next(14)) {
            case 0: return "(" + seq(d - 1) + ")";
            case 1: s = name(); return s + "(" + maybe_seq(d - 1) + ")";
            case 2: s = name(); return s + "[" + maybe_seq(d - 1) + "]";
            case 3: return "[" + maybe_seq(d - 1) + "]";
            case 4: return "{" + maybe_seq(d - 1) + "}";
            case 5: return "'" + seq(d - 1) + "'";
            case 6: s = name() + "."; return s + (one_in(2) ? num(9) : name());
            case 7: s = name(); return s + ".(" + seq(d - 1) + ")";
            case 8:
                // The body is a sum and not a full expression, so that no bare ">" of a relation
                // stands where the closing one is looked for.
                s = "<" + sum(d - 1);
                if (one_in(2)) s += " | x, y";
                if (one_in(2)) s += " | z";
                return s + ">";
            case 9:
                s = one_in(2) ? "proc(x, y:integer) local t; " : "proc(x) local t; ";
                s += stat(d - 1);
                if (one_in(2)) s += "; options remember;";
                return s + " end";
            // The test defines no labels, so %0, %1 and %2 bring the undefined-label report into
            // the outcomes.
            case 10: return "%" + num(3);
            case 11: s = "(" + primary(d - 1) + ")"; return s + "(" + seq(d - 1) + ")";
            default: return one_in(2) ? number() : name();
        }
    }
    std::string neut(int d) {
        std::string s;
        switch (r.next(8)) {
            case 0: s = primary(d); return s + " &x " + primary(d);
            case 1: return "&+ " + primary(d);
            case 2: return "&*" + primary(d);
            case 3: s = primary(d); return s + " &* " + primary(d);
            default: return primary(d);
        }
    }
    std::string fact(int d) {
        // Five factors in six have no factorial; of the rest, one in three gets a second "!", as
        // in x!!.
        if (!one_in(6)) return neut(d);
        std::string s = neut(d) + "!";
        if (one_in(3)) s += "!";
        return s;
    }
    std::string factor(int d) {
        std::string s;
        // At most one power operator is drawn here, since a ^ b ^ c without parentheses is a
        // syntax error. The operators of term() and sum() do chain, so those two loop.
        switch (r.next(6)) {
            case 0: s = fact(d); return s + "^" + fact(d);
            case 1: s = fact(d); return s + "**" + fact(d);
            case 2: s = fact(d); return s + " @@ " + fact(d);
            default: return fact(d);
        }
    }
    std::string term(int d) {
        static const char* const ops[] = {"*", "/", " intersect ", " @ ", " &* "};
        std::string s = factor(d);
        while (one_in(3)) {
            s += ops[r.next(5)];
            s += factor(d);
        }
        return s;
    }
    std::string sum(int d) {
        static const char* const ops[] = {" + ", " - ", " union ", " minus "};
        std::string s;
        // A sign may stand only before the first term: a - -b is a syntax error in this language.
        if (one_in(5)) s = one_in(2) ? "-" : "+";
        s += term(d);
        while (one_in(2)) {
            s += ops[r.next(4)];
            s += term(d);
        }
        return s;
    }
    std::string range(int d) {
        std::string s = sum(d);
        if (one_in(8)) s += " mod " + sum(d);
        if (one_in(8)) s += " .. " + sum(d);
        return s;
    }
    std::string rel(int d) {
        static const char* const ops[] = {" = ", " < ", " > ", " <= ", " >= ", " <> "};
        std::string s;
        switch (r.next(10)) {
            // Two of the ten values lead here, so one draw in five is a relation, and it takes a
            // single operator because a < b < c is refused.
            case 0:
            case 1:
                s = range(d);
                s += ops[r.next(6)];
                return s + range(d);
            case 2: s = sum(d); return s + " $ " + range(d);
            case 3: return "$ " + range(d);
            default: return range(d);
        }
    }
    std::string logic(int d) {
        std::string s = one_in(6) ? "not " : "";
        s += rel(d);
        while (one_in(5)) {
            s += one_in(2) ? " and " : " or ";
            s += rel(d);
        }
        return s;
    }
    std::string expr(int d) {
        std::string s;
        switch (r.next(12)) {
            // The left side is a primary, not a logical expression, since the arrow is not
            // accepted after a or b. It is drawn before the body, in a statement of its own.
            case 0: s = primary(d) + " -> "; return s + (one_in(3) ? "if x then y fi" : logic(d));
            case 1: return "() -> " + logic(d);
            default: return logic(d);
        }
    }
    std::string stat(int d) {
        // Bodies are drawn with d - 1, so a body inside a statement of depth 0 arrives here with
        // -1 and ends the nesting with a plain assignment.
        if (d < 0) return "x := " + number();
        std::string s;
        switch (r.next(12)) {
            case 0: s = name() + " := "; return s + seq(d);
            case 1:
                s = "if " + logic(d) + " then ";
                s += stat(d - 1);
                if (one_in(2)) s += " elif y then " + stat(d - 1);
                if (one_in(2)) {
                    s += " else " + stat(d - 1);
                    s += "; " + stat(d - 1);
                }
                return s + " fi";
            case 2: {
                static const char* const parts[] = {" from 1", " by 2", " to 10", " while x < 3"};
                s = one_in(2) ? "" : "for i";
                // Each of the three rounds may pick any part, so the order varies and a part can
                // come twice, as in "from 1 from 1", which brings in the repeated-part reports.
                for (int k = 0; k < 3; ++k)
                    if (one_in(2)) s += parts[r.next(4)];
                return s + " do " + stat(d - 1) + " od";
            }
            case 3:
                s = "for v in " + seq(d);
                if (one_in(2)) s += " while v > 0";
                return s + " do " + stat(d - 1) + " od";
            case 4: s = one_in(2) ? "save " : "read "; return s + seq(d);
            case 5: return "";
            default: return seq(d);
        }
    }

    // Words of a statement, for the mutations that make it wrong.
    static std::vector<std::string> words(const std::string& s) {
        // Runs of blanks give no empty words, and mutate() joins the words again with one blank,
        // so a mutated line also loses its doubled blanks, even those inside back quotes.
        std::vector<std::string> w;
        std::string cur;
        for (char c : s) {
            if (c == ' ') {
                if (!cur.empty()) w.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) w.push_back(cur);
        return w;
    }
    std::string mutate(const std::string& s) {
        static const char* const stray[] = {"+", "-", "*", "^", "(", ")", ",", "..", "=", "<", "mod", "$", "!",
                                            "->", ":=", "and", "not", "fi", "od", "[", "]", "}", "&", "'", "x"};
        std::vector<std::string> w = words(s);
        // An empty statement has no word to change, and going on would ask for a draw below zero
        // words, a division by zero in next().
        if (w.empty()) return stray[r.next(25)];
        auto i = static_cast<long>(r.next(static_cast<unsigned>(w.size())));
        switch (r.next(4)) {
            case 0: w.erase(w.begin() + i); break;
            case 1: w.insert(w.begin() + i, stray[r.next(25)]); break;
            case 2: w[static_cast<std::size_t>(i)] = stray[r.next(25)]; break;
            // The word is inserted before itself and so doubled. The argument refers into the same
            // vector, which insert has to allow for even when it reallocates.
            default: w.insert(w.begin() + i, w[static_cast<std::size_t>(i)]); break;
        }
        std::string out;
        for (const auto& x : w) out += (out.empty() ? "" : " ") + x;
        return out;
    }
    std::string line() {
        std::string s;
        if (one_in(20)) {
            // Deep nesting, near and beyond what the parser's stack holds.
            static const char* const opens[] = {"(", "f(", "-(", "x*(", "[", "a^("};
            // Depths run from 30 to 159, so some lines fit the parser's stack and others overflow
            // it.
            int depth = 30 + static_cast<int>(r.next(130));
            const char* open = opens[r.next(6)];
            for (int k = 0; k < depth; ++k) s += open;
            s += "x";
            for (int k = 0; k < depth; ++k) {
                // The "+1" goes in before a closing bracket, so the sums are spread over the
                // nesting levels.
                if (one_in(3)) s += "+1";
                s += open[0] == '[' ? "]" : ")";
            }
        } else {
            // Statements of a few hundred characters at most: a longer one
            // is drawn again.
            do s = stat(static_cast<int>(r.next(3)));
            while (s.size() > 300);
        }
        if (one_in(3)) s = mutate(s);
        // This draw does not depend on the one above: a line may be changed twice, once or not at
        // all. The terminator is added afterwards and is not itself mutated.
        if (one_in(10)) s = mutate(s);
        switch (r.next(10)) {
            case 0: return s + ":";
            case 1: return s;  // no terminator: the next line goes on
            // Two statements on one line: after an error in the first, the second must be dropped
            // along with it.
            case 2: s += "; "; return s + stat(0) + ";";
            default: return s + ";";
        }
    }
};

// Also the size of kExpected. More entries than this in the included table do not compile, and an
// absent one counts as zero.
constexpr int kBlocks = 40;
constexpr int kBlockLines = 100;

std::uint64_t fnv(const std::string& s) {
    std::uint64_t h = 14695981039346656037u;
    // This is 64-bit FNV-1a, the xor before the multiplication. Taking the bytes as unsigned char
    // gives the same hash where plain char is signed.
    for (unsigned char c : s) h = (h ^ c) * 1099511628211u;
    return h;
}

// The outcomes recorded from the parser as it stood, one per block.
const std::uint64_t kExpected[kBlocks] = {
#include "grammar_outcomes.inc"
};

TEST(GrammarOutcomes, RepliesAndErrorReportsStayAsRecorded) {
    // Echo 0, and errorbreak 0, so that a syntax error skips only its own line and the parse goes
    // on with the rest of the file.
    reset_parser_input(0, 0);
    w_unit = nullptr;
    wsservices.output_printline = [](const char* text, int length) { printed.append(text, length); };

    // Made once, before the loop: block b depends on all draws of the blocks before it, so no
    // block can be generated alone.
    Generator gen{Lcg{20261226}};
    bool record = std::getenv("GRAMMAR_OUTCOMES_RECORD") != nullptr;
    int differing = 0;
    for (int b = 0; b < kBlocks; ++b) {
        std::string text;
        for (int k = 0; k < kBlockLines; ++k) text += gen.line() + "\n";
        text += "0;\n";  // every block ends with a complete statement
        // mkstemp writes the chosen name over the X's, so the template has to be a writable array
        // made anew for each block.
        char path[] = "/tmp/grammar_outcomes.XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        ASSERT_EQ(Ropen(path), 1);
        std::string outcome;
        // A bound of 400 requests for about 100 lines: the loop normally leaves at ENDINPUT, and a
        // parser that never reaches it still cannot hang the test.
        for (int n = 0; n < 4 * kBlockLines; ++n) {
            // This frees the DAGs of the request before, which is why a reply is turned into text
            // by show() at once.
            freearea(&dagarea);
            resettables();
            prtflag = 0;
            printed.clear();
            int rc = 0;
            try {
                rc = yyparse();
            } catch (const std::exception& e) {
                // An exception is an outcome like any other; its message is hashed and the next
                // request goes on from where the input then stands.
                outcome += std::string("unwound: ") + e.what() + "\n";
                continue;
            }
            outcome += printed + std::to_string(rc) + " " + std::to_string(prtflag) + " " + show(parsestat) + "\n";
            if (parsestat != nullptr && type_of(parsestat) == ENDINPUT) break;
        }
        while (r_unit0 > 0) closeinput();
        std::remove(path);
        std::uint64_t h = fnv(outcome);
        if (record) {
            std::printf("    0x%016llxu,\n", static_cast<unsigned long long>(h));
        } else if (h != kExpected[b]) {
            ++differing;
            // A digest does not tell what changed, so the block's text and all its outcomes are
            // printed for comparing with those of a build that passes.
            ADD_FAILURE() << "block " << b << " differs; its input:\n" << text << "\nits outcomes:\n" << outcome;
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
