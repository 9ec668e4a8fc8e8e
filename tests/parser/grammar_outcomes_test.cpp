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
#include "settings.h"
#include "support/capture.h"
#include "textio.h"
#include "wsservices.h"

namespace {

std::string printed;

struct Lcg {
    std::uint64_t state;
    unsigned next(unsigned n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<unsigned>((state >> 33) % n);
    }
};

// The structure of a reply: integers as their words, NAMEs by spelling,
// every other node as its type code and fields; flag bits show as "!".
std::string show(const Word* p) {
    if (p == nullptr) return "0";
    std::string s = (p[0] & FLAGMASK) != 0 ? "!" : "";
    Word len = length_of(p);
    Word t = type_of(p);
    if (t == NAME) return s + "`" + name_text(p) + "`";
    s += (t == INTPOS || t == INTNEG) ? (t == INTPOS ? "+" : "-") : "T" + std::to_string(code_of(p));
    s += "(";
    for (Word i = 1; i < len; ++i) {
        if (i > 1) s += ",";
        s += (t == INTPOS || t == INTNEG) ? std::to_string(p[i]) : show(fld(p, i));
    }
    return s + ")";
}

// Statements of the whole language: every operator level, the numbers,
// calls, indices, lists, sets, procedures, loops and conditionals.
struct Generator {
    Lcg r;

    std::string name() {
        static const char* const names[] = {"x", "y", "a1", "_b", "f", "g", "`q r`", "\"", "\"\""};
        return names[r.next(9)];
    }
    std::string number() {
        switch (r.next(8)) {
            case 0: return std::to_string(r.next(10));
            case 1: return std::to_string(r.next(100000)) + std::to_string(r.next(100000));
            case 2: return std::to_string(r.next(100)) + "." + std::to_string(r.next(1000));
            case 3: return "." + std::to_string(r.next(100)) + "e" + (r.next(2) ? "-" : "") + std::to_string(r.next(9));
            case 4: return std::to_string(r.next(100)) + "E+" + std::to_string(r.next(9));
            case 5: return std::to_string(r.next(100)) + ".";
            case 6: return "00" + std::to_string(r.next(100));
            default: return std::to_string(r.next(1000));
        }
    }
    std::string seq(int d) {
        std::string s = expr(d);
        while (r.next(3) == 0) s += ", " + expr(d);
        return s;
    }
    std::string primary(int d) {
        if (d <= 0) return r.next(2) ? name() : number();
        switch (r.next(14)) {
            case 0: return "(" + seq(d - 1) + ")";
            case 1: return name() + "(" + (r.next(4) ? seq(d - 1) : "") + ")";
            case 2: return name() + "[" + (r.next(4) ? seq(d - 1) : "") + "]";
            case 3: return "[" + (r.next(4) ? seq(d - 1) : "") + "]";
            case 4: return "{" + (r.next(4) ? seq(d - 1) : "") + "}";
            case 5: return "'" + seq(d - 1) + "'";
            case 6: return name() + "." + (r.next(2) ? name() : std::to_string(r.next(9)));
            case 7: return name() + ".(" + seq(d - 1) + ")";
            case 8: return "<" + sum(d - 1) + (r.next(2) ? " | x, y" : "") + (r.next(2) ? " | z" : "") + ">";
            case 9: return "proc(x" + std::string(r.next(2) ? ", y:integer" : "") + ") local t; " + stat(d - 1) +
                           (r.next(2) ? "; options remember;" : "") + " end";
            case 10: return "%" + std::to_string(r.next(3));
            case 11: return "(" + primary(d - 1) + ")(" + seq(d - 1) + ")";
            default: return r.next(2) ? name() : number();
        }
    }
    std::string neut(int d) {
        switch (r.next(8)) {
            case 0: return primary(d) + " &x " + primary(d);
            case 1: return "&+ " + primary(d);
            case 2: return "&*" + primary(d);
            case 3: return primary(d) + " &* " + primary(d);
            default: return primary(d);
        }
    }
    std::string fact(int d) { return r.next(6) ? neut(d) : neut(d) + "!" + (r.next(3) ? "" : "!"); }
    std::string factor(int d) {
        switch (r.next(6)) {
            case 0: return fact(d) + "^" + fact(d);
            case 1: return fact(d) + "**" + fact(d);
            case 2: return fact(d) + " @@ " + fact(d);
            default: return fact(d);
        }
    }
    std::string term(int d) {
        static const char* const ops[] = {"*", "/", " intersect ", " @ ", " &* "};
        std::string s = factor(d);
        while (r.next(3) == 0) s += ops[r.next(5)] + factor(d);
        return s;
    }
    std::string sum(int d) {
        static const char* const ops[] = {" + ", " - ", " union ", " minus "};
        std::string s = r.next(5) == 0 ? (r.next(2) ? "-" : "+") + term(d) : term(d);
        while (r.next(2) == 0) s += ops[r.next(4)] + term(d);
        return s;
    }
    std::string range(int d) {
        std::string s = sum(d);
        if (r.next(8) == 0) s += " mod " + sum(d);
        if (r.next(8) == 0) s += " .. " + sum(d);
        return s;
    }
    std::string rel(int d) {
        static const char* const ops[] = {" = ", " < ", " > ", " <= ", " >= ", " <> "};
        switch (r.next(10)) {
            case 0: case 1: return range(d) + ops[r.next(6)] + range(d);
            case 2: return sum(d) + " $ " + range(d);
            case 3: return "$ " + range(d);
            default: return range(d);
        }
    }
    std::string logic(int d) {
        std::string s = (r.next(6) == 0 ? "not " : "") + rel(d);
        while (r.next(5) == 0) s += (r.next(2) ? " and " : " or ") + rel(d);
        return s;
    }
    std::string expr(int d) {
        switch (r.next(12)) {
            case 0: return primary(d) + " -> " + (r.next(3) ? logic(d) : "if x then y fi");
            case 1: return "() -> " + logic(d);
            default: return logic(d);
        }
    }
    std::string stat(int d) {
        if (d < 0) return name() + " := " + number();
        switch (r.next(12)) {
            case 0: return name() + " := " + seq(d);
            case 1: return "if " + logic(d) + " then " + stat(d - 1) + (r.next(2) ? " elif y then " + stat(d - 1) : "") +
                           (r.next(2) ? " else " + stat(d - 1) + "; " + stat(d - 1) : "") + " fi";
            case 2: {
                static const char* const parts[] = {" from 1", " by 2", " to 10", " while x < 3"};
                std::string s = r.next(2) ? "for i" : "";
                for (int k = 0; k < 3; ++k)
                    if (r.next(2)) s += parts[r.next(4)];
                return s + " do " + stat(d - 1) + " od";
            }
            case 3: return "for v in " + seq(d) + (r.next(2) ? " while v > 0" : "") + " do " + stat(d - 1) + " od";
            case 4: return (r.next(2) ? "read " : "save ") + seq(d);
            case 5: return "";
            default: return seq(d);
        }
    }

    // Words of a statement, for the mutations that make it wrong.
    static std::vector<std::string> words(const std::string& s) {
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
        if (w.empty()) return stray[r.next(25)];
        std::size_t i = r.next(static_cast<unsigned>(w.size()));
        switch (r.next(4)) {
            case 0: w.erase(w.begin() + static_cast<long>(i)); break;
            case 1: w.insert(w.begin() + static_cast<long>(i), stray[r.next(25)]); break;
            case 2: w[i] = stray[r.next(25)]; break;
            default: w.insert(w.begin() + static_cast<long>(i), w[i]); break;
        }
        std::string out;
        for (const auto& x : w) out += (out.empty() ? "" : " ") + x;
        return out;
    }
    std::string line() {
        std::string s;
        switch (r.next(20)) {
            case 0: {
                // Deep nesting, near and beyond what the parser's stack holds.
                static const char* const opens[] = {"(", "f(", "-(", "x*(", "[", "a^("};
                int depth = 30 + static_cast<int>(r.next(130));
                const char* open = opens[r.next(6)];
                for (int k = 0; k < depth; ++k) s += open;
                s += "x";
                for (int k = 0; k < depth; ++k) s += (r.next(3) ? "" : "+1") + std::string(open[0] == '[' ? "]" : ")");
                break;
            }
            default:
                // Statements of a few hundred characters at most: a longer
                // one is drawn again.
                do s = stat(static_cast<int>(r.next(3)));
                while (s.size() > 300);
        }
        if (r.next(3) == 0) s = mutate(s);
        if (r.next(10) == 0) s = mutate(s);
        switch (r.next(10)) {
            case 0: return s + ":";
            case 1: return s;  // no terminator: the next line goes on
            case 2: return s + "; " + stat(0) + ";";
            default: return s + ";";
        }
    }
};

constexpr int kBlocks = 40;
constexpr int kBlockLines = 100;

std::uint64_t fnv(const std::string& s) {
    std::uint64_t h = 14695981039346656037u;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211u;
    return h;
}

// The outcomes recorded from the parser as it stood, one per block.
const std::uint64_t kExpected[kBlocks] = {
#include "grammar_outcomes.inc"
};

TEST(GrammarOutcomes, RepliesAndErrorReportsStayAsRecorded) {
    capture::start_interface();
    while (r_unit0 > 0) Rclose();
    initfiles();
    for (int u = 0; u < kReadUnits; ++u) {
        ibuffl[u] = 0;
        icharno[u] = -1;
        yyline[u] = 0;
    }
    nextch2 = -2;
    yyeof = 0;
    printdirect = 1;
    optquiet = 0;
    echo = 0;
    errorbreak = 0;
    prompt = "> ";
    w_unit = nullptr;
    wsservices.output_printline = [](const char* text, int length) { printed.append(text, length); };

    Generator gen{Lcg{20261226}};
    bool record = std::getenv("GRAMMAR_OUTCOMES_RECORD") != nullptr;
    int differing = 0;
    for (int b = 0; b < kBlocks; ++b) {
        std::string text;
        for (int k = 0; k < kBlockLines; ++k) text += gen.line() + "\n";
        text += "0;\n";  // every block ends with a complete statement
        char path[] = "/tmp/grammar_outcomes.XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        ASSERT_EQ(Ropen(path), 1);
        std::string outcome;
        for (int n = 0; n < 4 * kBlockLines; ++n) {
            freearea(&dagarea);
            resettables();
            prtflag = 0;
            printed.clear();
            int rc = 0;
            try {
                rc = yyparse();
            } catch (const std::exception& e) {
                outcome += std::string("unwound: ") + e.what() + "\n";
                continue;
            }
            outcome += printed + std::to_string(rc) + " " + std::to_string(prtflag) + " " + show(parsestat) + "\n";
            if (parsestat != nullptr && type_of(parsestat) == ENDINPUT) break;
        }
        while (r_unit0 > 0) closeinput();
        std::remove(path);
        if (std::getenv("GRAMMAR_OUTCOMES_SHOW") != nullptr) std::printf("%s%s", text.c_str(), outcome.c_str());
        std::uint64_t h = fnv(outcome);
        if (record) {
            std::printf("    0x%016llxu,\n", static_cast<unsigned long long>(h));
        } else if (h != kExpected[b]) {
            ++differing;
            ADD_FAILURE() << "block " << b << " differs; its input:\n" << text << "\nits outcomes:\n" << outcome;
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
