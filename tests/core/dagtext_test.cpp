#include "dagtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "wsservices.h"

namespace {

// An in-memory worksheet text stream.
std::string stream_text;
std::size_t stream_at = 0;

void use_memory_stream() {
    wsservices.sf_puts = [](const char* t) { stream_text += t; };
    wsservices.sf_getc_s = []() -> int {
        if (stream_at >= stream_text.size()) return -1;
        return static_cast<unsigned char>(stream_text[stream_at++]);
    };
    wsservices.sf_ungetc = [](int) { --stream_at; };
}

Area readarea;

std::string write_text(const Word* d) {
    stream_text.clear();
    WriteDAG(d, nullptr);
    return stream_text;
}

DAG read_text(const std::string& text) {
    stream_text = text;
    stream_at = 0;
    return ReadDAG(nullptr, &readarea);
}

class DagTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool constants_made = [] {
            resettables();
            make_constants();
            return true;
        }();
        (void)constants_made;
        freearea(&dagarea);
        freearea(&readarea);
        resettables();
        use_memory_stream();
    }
};

DAG nm(const char* text) { return naminstall(text); }
DAG seq(std::initializer_list<DAG> items) {
    DAG s = Newl2(static_cast<Word>(items.size()) + 1, EXPSEQ);
    Word k = 1;
    for (DAG d : items) setfld(s, k++, d);
    return s;
}
DAG call(const char* f, std::initializer_list<DAG> args) { return New3(FUNCTION, nm(f), seq(args)); }

// A NAME whose text may hold any bytes but NUL.
DAG raw_name(const std::string& text) {
    auto n = static_cast<Word>(text.size());
    DAG p = Newl2(n / 4 + 3, NAME);
    std::memcpy(name_text(p), text.data(), n);
    return p;
}

}  // namespace

TEST_F(DagTextTest, WritesTheDocumentedForms) {
    DAG x = nm("x");
    DAG param = New2(PARAM, static_cast<Word>(-1));
    DAG proc_name = New2(PARAM, static_cast<Word>(-2));
    struct Case {
        DAG d;
        std::string text;
        long positions;
    } cases[] = {
        {nullptr, "\\", 0},
        {call("f", {x, x}), "(3n3\\`f`,3n3\\`x`p4", 7},
        {call("f", {x, nullptr, x}), "(3n3\\`f`,4n3\\`x`\\p4", 7},  // a null counts nothing
        {Newint(7), "j2x0007", 2},
        {[] {
             DAG six = Newint(6);
             return seq({Newint(1), Newint(2), Newint(3), Newint(4), Newint(5), six, six});
         }(),
         ",8j2x0001j2x0002j2x0003j2x0004j2x0005j2x0006pB", 14},  // upper-case hexadecimal
        {Newint(12345), "j3x00012345", 3},
        {Newint(-10000), "i3x00010000", 3},
        {New2(LOCAL, 12), "l2x0012", 2},
        {param, "a2x-001", 2},
        {New3(SUM, param, proc_name), "+3a2x-001a2x-002", 5},
        {nm("a b"), "n3\\`a~`b`", 2},
        {nm("a`b"), "n3\\\"a`b\"", 2},
        {nm("{~}"), "n3\\`~(~~~)`", 2},
        {New1(EXPSEQ), ",1", 1},
        {New3(POWER, nullptr, x), "^3\\n3\\`x`", 3},
    };
    for (const auto& c : cases) {
        stream_text.clear();
        EXPECT_EQ(WriteDAG(c.d, nullptr), c.positions) << c.text;
        EXPECT_EQ(stream_text, c.text);
    }
}

TEST_F(DagTextTest, SharedNodesAreBackReferencesByPosition) {
    // Positions: SUM 0, x 1 (its text 2), the integer 3 (its digit 4), the
    // null field nothing, then the shared x and 3 as p1 and p3.
    DAG x = nm("x");
    DAG two = Newint(2);
    DAG d = New5(SUM, x, two, New3(POWER, x, two), two);
    EXPECT_EQ(write_text(d), "+5n3\\`x`j2x0002^3p1p3p3");
    DAG r = read_text(write_text(d));
    ASSERT_NE(r, READDAG_FAILED);
    DAG pw = fld(r, 3);
    EXPECT_EQ(fld(r, 1), fld(pw, 1));
    EXPECT_EQ(fld(r, 2), fld(pw, 2));
    EXPECT_EQ(fld(r, 4), fld(r, 2));
}

TEST_F(DagTextTest, RoundTripIsAFixedPoint) {
    DAG x = nm("x"), y = nm("y");
    DAG xx = New3(PROD, x, Newint(2));
    std::string every_delim;
    for (const char* c = "`\"'!@#$%^&*-_=+;:,./?\\|\x7f"; *c; ++c) every_delim += *c;
    every_delim += "tail";
    DAG valued = nm("v");
    setfld(valued, 1, Newint(3));
    DAG deep = x;
    for (int i = 0; i < 20000; ++i) deep = New3(POWER, deep, Newint(i % 7));
    DAG body = New3(STATSEQ, New3(ASSIGN, nm("t"), Newint(0)),
                    New7(FOR, nm("i"), cons1, cons1, Newint(10), nm("true"), New1(STATSEQ)));
    DAG proc8 = New8(PROC, seq({x}), null, null, nullptr, body, null, seq({nm("t")}));
    DAG series = New6(SERIES, x, Newint(1), 0, Newint(-3), static_cast<Word>(-2));
    DAG cases[] = {
        call("f", {xx, xx, New1(EXPSEQ), New1(EXPSEQ)}),
        New3(SUM, New3(RATIONAL, Newint(-1), Newint(3)), New3(FLOAT, Newint(15), Newint(-1))),
        raw_name("hi \t\x01\x7f\x80\xff"),
        raw_name(every_delim),
        valued,
        New2(LIST, seq({x, nullptr, x})),
        deep,
        proc8,
        series,
        New3(IF, New3(LESSTHAN, x, y), New2(STATSEQ, New2(READ, nm("file")))),
    };
    for (DAG d : cases) {
        std::string first = write_text(d);
        DAG r = read_text(first);
        ASSERT_NE(r, READDAG_FAILED) << first.substr(0, 200);
        EXPECT_EQ(write_text(r), first);
    }
}

// Expressions of two million nodes, as the word stream carries them: a chain
// nested two million levels deep, and products that each refer to the one
// before and to a random earlier one (most items are back-references).
TEST_F(DagTextTest, TwoMillionNodeExpressionsComeBack) {
    constexpr int kNodes = 2'000'000;
    DAG two = Newint(2);
    DAG deep = nm("x");
    for (int i = 2; i < kNodes; ++i) deep = New3(POWER, deep, two);
    std::vector<DAG> made{nm("x"), nm("y")};
    std::uint32_t seed = 12345;
    while (made.size() < kNodes) {
        seed = seed * 1103515245u + 12345u;
        made.push_back(New3(PROD, made.back(), made[(seed >> 8) % made.size()]));
    }
    for (DAG d : {deep, made.back()}) {
        std::string first = write_text(d);
        DAG r = read_text(first);
        ASSERT_NE(r, READDAG_FAILED) << first.substr(0, 200);
        EXPECT_EQ(write_text(r), first);
        freearea(&readarea);
    }
}

TEST_F(DagTextTest, TableEntriesAreFoundUnderTheirNewKeys) {
    DAG x = nm("x"), y = nm("y");
    DAG hashtab = Newl2(129, HASHTAB);
    hashinsert(dagref(x), Newint(1), hashtab);
    hashinsert(dagref(seq({Newint(1), Newint(2)})), y, hashtab);
    hashinsert(dagref(y), x, hashtab);  // a key that is also a value elsewhere
    DAG table = New4(TABLE, null, nm("false"), hashtab);
    DAG r = read_text(write_text(table));
    ASSERT_NE(r, READDAG_FAILED);
    DAG entries = fld(r, 3);
    ASSERT_EQ(type_of(entries), HASHTAB);
    std::vector<std::string> seen;
    for (Word b = 1; b < length_of(entries); ++b) {
        DAG chain = fld(entries, b);
        for (Word k = 1; chain != nullptr && k + 1 < length_of(chain) && chain[k] != 0; k += 2) {
            DAG key = dagptr(chain[k]);
            EXPECT_EQ(search(chain[k], entries), chain + k);
            std::string text = write_text(key) + " -> " + write_text(fld(chain, k + 1));
            seen.push_back(text);
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{",3j2x0001j2x0002 -> n3\\`y`", "n3\\`x` -> j2x0001",
                                              "n3\\`y` -> n3\\`x`"}));
}

// Two buckets for sixty keys: each chain the reader builds again grows
// several times, and every entry must still be found under its new key.
TEST_F(DagTextTest, TableChainsThatGrowKeepEveryEntry) {
    DAG hashtab = Newl2(3, HASHTAB);
    std::vector<std::string> expected;
    for (int i = 0; i < 60; ++i) {
        hashinsert(dagref(Newint(i)), Newint(1000 + i), hashtab);
        expected.push_back(write_text(Newint(i)) + " -> " + write_text(Newint(1000 + i)));
    }
    DAG r = read_text(write_text(New4(TABLE, null, nm("false"), hashtab)));
    ASSERT_NE(r, READDAG_FAILED);
    DAG entries = fld(r, 3);
    ASSERT_EQ(type_of(entries), HASHTAB);
    std::vector<std::string> seen;
    Word longest = 0;
    for (Word b = 1; b < length_of(entries); ++b) {
        DAG chain = fld(entries, b);
        if (chain == nullptr) continue;
        longest = std::max(longest, length_of(chain));
        EXPECT_EQ(chain[length_of(chain) - 2], 0u) << "the last pair of a chain stays free";
        for (Word k = 1; k + 1 < length_of(chain) && chain[k] != 0; k += 2) {
            EXPECT_EQ(search(chain[k], entries), chain + k);
            seen.push_back(write_text(dagptr(chain[k])) + " -> " + write_text(fld(chain, k + 1)));
        }
    }
    EXPECT_GT(longest, 31u) << "a chain grew past its first length";
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

TEST_F(DagTextTest, NamesWithAnyBytesComeBackByteForByte) {
    std::string every_delim;
    for (const char* c = "`\"'!@#$%^&*-_=+;:,./?\\|\x7f"; *c; ++c) every_delim += *c;
    for (const std::string& text : {std::string("a b"), std::string("a`b"), std::string("\x01{}~ "),
                                    std::string("\xc3\xa9t\xc3\xa9"), every_delim + "x"}) {
        DAG r = read_text(write_text(raw_name(text)));
        ASSERT_NE(r, READDAG_FAILED) << text;
        EXPECT_EQ(std::string(name_text(r)), text);
        EXPECT_EQ(length_of(r), text.size() / 4 + 3);
    }
}

// The word stream takes a NAME with more character words than its text
// needs, and leaves whatever follows the terminating NUL; such a name is
// written with its own length and comes back with it, its spare words zero.
TEST_F(DagTextTest, NameLongerThanItsTextKeepsItsLength) {
    DAG p = Newl2(6, NAME);
    std::memcpy(name_text(p), "ab\0junk\x7f\x01xyz", 12);
    DAG e = New3(FUNCTION, nm("f"), seq({p, p}));
    const std::string first = write_text(e);
    EXPECT_EQ(first, "(3n3\\`f`,3n6\\`ab`p4");
    DAG r = read_text(first);
    ASSERT_NE(r, READDAG_FAILED);
    const Word* name = fld(fld(r, 2), 1);
    EXPECT_EQ(fld(fld(r, 2), 2), name);
    EXPECT_EQ(length_of(name), 6u);
    EXPECT_EQ(name_chars(name), "ab");
    for (int k = 2; k < 12; ++k) EXPECT_EQ(name_text(name)[k], 0) << k;
    EXPECT_EQ(write_text(r), first);
}

// Spare character words cost no bytes of the text: a name of 2^17 words
// holding one letter takes ten bytes.  An expression gets them only as far
// as the bytes of its text pay for them, so a small file cannot fill the
// memory; names with a few spare words, or many after a long text, read.
TEST_F(DagTextTest, SpareWordsOfNamesArePaidForByTheText) {
    std::string many = ",3E9";
    for (int i = 0; i < 1000; ++i) many += "n1FFFF\\`a`";
    EXPECT_EQ(read_text(many), READDAG_FAILED);

    std::string text(40, 'x');
    DAG p = Newl2(213, NAME);
    std::memcpy(name_text(p), text.data(), text.size());
    DAG e = New2(EXPSEQ, p);
    for (int i = 0; i < 100; ++i) {
        DAG q = Newl2(19, NAME);
        name_text(q)[0] = static_cast<char>('a' + i % 26);
        e = New3(EXPSEQ, q, e);
    }
    const std::string written = write_text(e);
    DAG r = read_text(written);
    ASSERT_NE(r, READDAG_FAILED) << written;
    EXPECT_EQ(write_text(r), written);

    // Escapes longer than they need be pay for nothing more: the text
    // written back spells the same name in a few bytes, and whatever is
    // read must read again from what is written.
    std::string verbose = "n1F9\\`";
    for (int i = 0; i < 10; ++i) verbose += "~h41";
    verbose += "`";
    for (const std::string& t : {verbose, std::string("n1F9\\`AAAAAAAAAA`")}) {
        DAG v = read_text(t);
        if (v != READDAG_FAILED) {
            EXPECT_NE(read_text(write_text(v)), READDAG_FAILED) << t;
        }
    }

    // An empty key of a table's chain may be read as a null item; the
    // writer gives it as the key word 0, which must pay as much.
    const std::string null_key = "n48#3x\\\\`t`";
    DAG k = read_text(null_key);
    ASSERT_NE(k, READDAG_FAILED) << null_key;
    EXPECT_NE(read_text(write_text(k)), READDAG_FAILED) << write_text(k);
}

// A name's value may lead back to the name (a table that holds itself, sent
// as the value of its name); the word stream gives such a result, and the
// text form brings it back with the same cycle.  Only the top node may be
// referred to while it is read: a name inside the expression whose value
// leads back to it is refused.
TEST_F(DagTextTest, NameWhoseValueLeadsBackToItComesBack) {
    DAG t = nm("t");
    DAG entries = Newl2(129, HASHTAB);
    hashinsert(dagref(Newint(1)), t, entries);
    setfld(t, 1, New4(TABLE, null, nm("false"), entries));
    const std::string first = write_text(t);
    DAG r = read_text(first);
    ASSERT_NE(r, READDAG_FAILED) << first;
    ASSERT_EQ(type_of(r), NAME);
    EXPECT_EQ(name_chars(r), "t");
    const Word* table = fld(r, 1);
    ASSERT_TRUE(has_type(table, TABLE));
    const Word* rebuilt = fld(table, 3);
    std::vector<const Word*> values;
    for (Word b = 1; b < length_of(rebuilt); ++b) {
        const Word* c = fld(rebuilt, b);
        for (Word k = 1; c != nullptr && k + 1 < length_of(c) && c[k] != 0; k += 2) values.push_back(fld(c, k + 1));
    }
    EXPECT_EQ(values, std::vector<const Word*>{r});
    // Written again the same but for the bucket the entry lands in.
    EXPECT_EQ(write_text(r).size(), first.size());

    EXPECT_EQ(read_text("[2,2n3[2,2p2\\`t`"), READDAG_FAILED);
}

TEST_F(DagTextTest, ReaderSkipsLayoutBytes) {
    DAG r = read_text(" (3n3\\`\nf`,\r\n3n3  \\`x`\x80p\t4");
    ASSERT_NE(r, READDAG_FAILED);
    EXPECT_EQ(write_text(r), "(3n3\\`f`,3n3\\`x`p4");
    // The blank escape stays an escape even when the backquote delimits.
    r = read_text("n3\\`a~`b`");
    ASSERT_NE(r, READDAG_FAILED);
    EXPECT_STREQ(name_text(r), "a b");
}

TEST_F(DagTextTest, ProcedureReadWithoutGlobalsGetsThem) {
    // proc(x) local l; t[1] := 0; for i to 3 do Digits := 10; x := 1; l := 2 od;
    //   seq(j, j = 1..2); lcl := 5 end, with lcl a nested procedure's name
    DAG x = nm("x");
    DAG inner = New8(PROC, null, null, null, nullptr, New3(ASSIGN, nm("hidden"), cons1), null, null);
    DAG body = Newl2(6, STATSEQ);
    setfld(body, 1, New3(ASSIGN, New3(TABLEREF, nm("t"), seq({cons1})), cons0));
    setfld(body, 2, New7(FOR, nm("i"), cons1, cons1, Newint(3), nm("true"),
                         seq({New3(ASSIGN, nm("Digits"), Newint(10)), New3(ASSIGN, x, cons1),
                              New3(ASSIGN, New2(LOCAL, 1), Newint(2))})));
    setfld(body, 3, New3(SUM, call("seq", {nm("j"), New3(EQUATION, nm("j"),
                                                         New3(RANGE, cons1, Newint(2)))}), cons1));
    setfld(body, 4, New3(ASSIGN, nm("t"), inner));
    setfld(body, 5, New3(ASSIGN, nm("l"), cons1));  // a declared local by name
    // The locals as the kernel sends them, and as the parser makes them.
    std::vector<std::string> names;
    for (DAG locals : {seq({nm("l")}), New2(LIST, seq({nm("l")}))}) {
        DAG proc = New7(PROC, seq({x}), locals, null, nullptr, body, null);
        std::string text = write_text(proc);
        DAG r = read_text(text);
        ASSERT_NE(r, READDAG_FAILED);
        DAG g = fld(r, 7);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(type_of(g), EXPSEQ);
        names.clear();
        for (Word k = 1; k < length_of(g); ++k) names.emplace_back(name_text(fld(g, k)));
        EXPECT_EQ(names, (std::vector<std::string>{"t", "i", "j"}));
        EXPECT_EQ(write_text(r), text);  // the eighth word is not part of the text
    }

    // The same walk directly, with the locals in front and y excluded.
    DAG acc = DetermLocals(body, seq({nm("l")}), seq({nm("i")}), seq({New3(RANGE, x, nm("integer"))}));
    names.clear();
    for (Word k = 1; k < length_of(acc); ++k) names.emplace_back(name_text(fld(acc, k)));
    EXPECT_EQ(names, (std::vector<std::string>{"l", "t", "j"}));
}

TEST_F(DagTextTest, MalformedTextIsRefused) {
    auto nest = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += ",2";
        return s + "\\";
    };
    const char* cases[] = {
        "",                      // nothing where a node is expected
        "j",                     // no length
        "j1x",                   // below an integer's minimum
        "j20000x0001",           // above the largest length
        "^4\\\\\\",              // a two-field type with three fields
        "@6\\\\\\\\\\",          // a procedure of the wrong length
        "@9\\\\\\\\\\\\\\\\",
        "*4\\\\\\",              // a product needs whole pairs
        "_3\\\\",                // a series needs whole pairs
        "#2\\",                  // a hash chain needs whole pairs
        "f6\\\\\\\\\\",          // a loop has four or six fields
        "(3p0,1",                // a reference to the node still being read
        "(3n3\\`f`p6",           // a position never written
        "p0",                    // a reference outside an expression
        "(3n3\\`f`p",            // a reference without a position
        "j0000000002x0001",      // a hexadecimal run longer than 32 bits
        "j2x00a1",               // a digit word that is not decimal
        "i2x-001",               // a negative digit in an integer
        "j3x0001",               // the text ends inside an integer
        "n3\\`abcd`",            // a text too long for its name
        "n3\\`ab",               // a name that never ends
        "n3\\`a~@`",             // a NUL inside a name
        "n3\\`a~h4`",            // a broken byte escape
        "y3\\\\",                // not a type character
        "x2",
        "#3x5\\",                // a bare key word refers to nothing
        "h2j2x0001",             // a table bucket that is not a chain
        "[2",                    // the text ends inside a list
    };
    for (const char* c : cases) EXPECT_EQ(read_text(c), READDAG_FAILED) << c;
    EXPECT_EQ(read_text(nest(kDagTextMaxDepth + 1)), READDAG_FAILED);
    DAG r = read_text(nest(kDagTextMaxDepth));
    EXPECT_NE(r, READDAG_FAILED);
}
