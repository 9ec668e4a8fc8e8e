// Reading .q files into the lister's store, the writer the fixtures are made
// with, and the independent generator (tools/qgen.py) that must give the
// same bytes.
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "lister_fixture.h"
#include "qwrite.h"

namespace lister {

namespace {

constexpr Word kName = 0x000A0000;    // NAME header without its length
constexpr Word kIntpos = 0x00040000;  // INTPOS header without its length

// An integer node of its own (Newint shares the small ones, the generator
// does not).
DAG fresh_int(std::int64_t v) {
    const Word type = v < 0 ? INTNEG : INTPOS;
    std::uint64_t mag = static_cast<std::uint64_t>(v < 0 ? -v : v);
    std::vector<Word> digits{static_cast<Word>(mag % 10000)};
    for (mag /= 10000; mag != 0; mag /= 10000) digits.push_back(static_cast<Word>(mag % 10000));
    DAG n = make_zeroed(static_cast<Word>(digits.size() + 1), type);
    for (std::size_t k = 0; k < digits.size(); ++k) n[k + 1] = digits[k];
    return n;
}

DAG assigned(const char* text, DAG value) {
    DAG name = naminstall(text);
    name[1] = dagref(value);
    return name;
}

DAG seq(std::initializer_list<Fld> items) { return make_node(EXPSEQ, items); }

// The same values as the generator's fixtures of the same names.
const std::map<std::string, std::function<std::vector<DAG>()>>& fixtures() {
    static const std::map<std::string, std::function<std::vector<DAG>()>> table = {
        {"x1", [] { return std::vector<DAG>{assigned("x", fresh_int(1))}; }},
        {"shared",
         [] {
             DAG y = naminstall("y");
             DAG call = make_node(FUNCTION, {naminstall("f"), seq({y, y})});
             return std::vector<DAG>{assigned("g", call)};
         }},
        {"numbers",
         [] {
             DAG big = fresh_int(-123456789012);
             return std::vector<DAG>{assigned("a", fresh_int(2147483647)), assigned("b", big),
                                     assigned("c", make_node(RATIONAL, {fresh_int(-3), fresh_int(4)})),
                                     assigned("d", make_node(FLOAT, {fresh_int(125), fresh_int(-3)})),
                                     assigned("e", seq({big, big}))};
         }},
        {"twonames",
         [] {
             DAG s = make_node(SUM, {naminstall("x"), fresh_int(1), fresh_int(2), fresh_int(3)});
             return std::vector<DAG>{assigned("p", s), assigned("q", make_node(POWER, {s, fresh_int(2)}))};
         }},
        {"proc",
         [] {
             DAG k1 = seq({fresh_int(1)}), k2 = seq({fresh_int(2)});
             DAG chain1 = make_node(HASH, {k1, fresh_int(1), 0, 0, 0, 0});
             DAG chain2 = make_node(HASH, {k2, fresh_int(4), 0, 0, 0, 0});
             DAG table = make_node(HASHTAB, {chain1, chain2, 0, 0});
             DAG body = make_node(POWER, {make_node(PARAM, {1}), fresh_int(2)});
             DAG proc = make_node(PROC, {seq({naminstall("n")}), seq({}), seq({naminstall("remember")}),
                                         table, body, seq({}), seq({})});
             return std::vector<DAG>{assigned("f", proc)};
         }},
        {"series",
         [] {
             DAG order = make_node(FUNCTION, {naminstall("O"), seq({fresh_int(1)})});
             DAG s = make_node(SERIES, {naminstall("x"), fresh_int(1), 0, fresh_int(-1), 2, order, 4});
             return std::vector<DAG>{assigned("s", s)};
         }},
        {"unassigned", [] { return std::vector<DAG>{naminstall("u")}; }},
    };
    return table;
}

// The 20-byte file that defines x as 1, and its byte-reversed twin.
const Bytes kX1 = be_words({0x043420C9, kName | 3, 0x78000000, kIntpos | 2, 1});
const Bytes kX1Reversed = [] {
    Bytes b = be_words({0xC9203404, kName | 3, 0x78000000, kIntpos | 2, 1});
    // Every word but the name's characters is reversed.
    for (int w : {1, 3, 4}) std::reverse(b.begin() + 4 * w, b.begin() + 4 * w + 4);
    return b;
}();

// Writes the elements of a sequence the reader gave as a .q file.
void save_elements(const std::string& path, DAG all) {
    std::vector<DAG> names;
    for (Word k = 1; k < length_of(all); ++k) names.push_back(fld(all, k));
    save_names(path.c_str(), names.data(), names.size());
}

}  // namespace

using ReaderTest = ListerTest;

TEST_F(ReaderTest, TwentyByteFileAndItsReversedTwin) {
    for (const Bytes* bytes : {&kX1, &kX1Reversed}) {
        ASSERT_EQ(bytes->size(), 20u);
        write_bytes(dir() + "/x.q", *bytes);
        DAG all = read_qfile(dir() + "/x.q");
        ASSERT_NE(all, nullptr);
        ASSERT_EQ(length_of(all), 2u);
        DAG x = fld(all, 1);
        EXPECT_EQ(x, findname("x"));  // unified through the name table
        EXPECT_EQ(intvalue(name_value(x)), 1);
    }
}

TEST_F(ReaderTest, OtherMagicWordsAreRefused) {
    for (std::uint32_t magic : {0x0435D261u, 0u, 0xC9203405u}) {
        Bytes b = kX1;
        const Bytes m = be_words({magic});
        std::copy(m.begin(), m.end(), b.begin());
        write_bytes(dir() + "/m.q", b);
        EXPECT_EQ(read_qfile(dir() + "/m.q"), nullptr) << std::hex << magic;
    }
    write_bytes(dir() + "/empty.q", {});
    EXPECT_EQ(read_qfile(dir() + "/empty.q"), nullptr);
}

// Runs the generator for every fixture into dir/gen (dir/rev reversed).
void generate(const std::string& dir) {
    for (const char* sub : {"/gen", "/rev"}) std::filesystem::create_directory(dir + sub);
    const std::string gen = "python3 " NYRA_SOURCE_DIR "/tools/qgen.py --all ";
    ASSERT_EQ(std::system((gen + dir + "/gen").c_str()), 0);
    ASSERT_EQ(std::system((gen + dir + "/rev --reversed").c_str()), 0);
}

TEST_F(ReaderTest, WriterAndGeneratorGiveTheSameBytes) {
    generate(dir());
    for (const auto& [name, build] : fixtures()) {
        const std::string ours = dir() + "/" + name + ".q";
        const std::vector<DAG> names = build();
        save_names(ours.c_str(), names.data(), names.size());
        EXPECT_EQ(read_bytes(ours), read_bytes(dir() + "/gen/" + name + ".q")) << name;
        EXPECT_NE(read_qfile(ours), nullptr) << name;
    }
    EXPECT_EQ(read_bytes(dir() + "/x1.q"), kX1);
    EXPECT_EQ(read_bytes(dir() + "/rev/x1.q"), kX1Reversed);
}

TEST_F(ReaderTest, ReversedGeneratorFilesReadLikeTheirTwins) {
    generate(dir());
    for (const auto& [name, build] : fixtures()) {
        if (name == "proc") continue;  // its table is rebuilt: see below
        // Written back at once (names are shared, so a later read replaces
        // their values), the reversed file gives the native one.
        DAG b = read_qfile(dir() + "/rev/" + name + ".q");
        ASSERT_NE(b, nullptr);
        save_elements(dir() + "/b.q", b);
        EXPECT_EQ(read_bytes(dir() + "/b.q"), read_bytes(dir() + "/gen/" + name + ".q")) << name;
    }
    // A rebuilt table's buckets follow its keys' new addresses; the entries
    // are the same.
    DAG f = read_qfile(dir() + "/rev/proc.q");
    DAG table = fld(name_value(fld(f, 1)), 4);
    int entries = 0;
    for (Word b = 1; b < length_of(table); ++b)
        if (DAG chain = fld(table, b)) entries += chain[1] != 0 ? 1 + (chain[3] != 0) : 0;
    EXPECT_EQ(entries, 2);
}

TEST_F(ReaderTest, SharingAndNamesSurvive) {
    fixtures().at("twonames")();
    const std::vector<DAG> g = fixtures().at("shared")();
    save_names((dir() + "/s.q").c_str(), {g[0], findname("p"), findname("q")});
    // The reader's store starts afresh: nodes must come from the file.
    DAG all = read_qfile(dir() + "/s.q");
    ASSERT_EQ(length_of(all), 4u);
    DAG call = name_value(fld(all, 1));
    DAG args = fld(call, 2);
    EXPECT_EQ(fld(args, 1), fld(args, 2));  // one node referenced twice
    EXPECT_EQ(fld(args, 1), findname("y"));
    // The sum written for p is the base of q's power.
    EXPECT_EQ(fld(name_value(fld(all, 3)), 1), name_value(fld(all, 2)));
}

TEST_F(ReaderTest, NameSavedTwiceIsOneNodeAndTheLaterValueWins) {
    const Bytes file = be_words({0x043420C9, kName | 3, 0x78000000, kIntpos | 2, 1,  // x := 1
                                 kName | 3, 0x78000000, kIntpos | 2, 2,              // x := 2
                                 kName | 3, 0x79000000, 10000001});                  // y := x
    write_bytes(dir() + "/t.q", file);
    DAG all = read_qfile(dir() + "/t.q");
    ASSERT_EQ(length_of(all), 4u);
    EXPECT_EQ(fld(all, 1), fld(all, 2));
    EXPECT_EQ(intvalue(name_value(fld(all, 1))), 2);
    EXPECT_EQ(name_value(fld(all, 3)), fld(all, 1));
    // A name of the start-up tables is the same node, its value replaced.
    const Bytes pi = be_words({0x043420C9, kName | 3, 0x50690000, kIntpos | 2, 3});
    write_bytes(dir() + "/pi.q", pi);
    DAG p = read_qfile(dir() + "/pi.q");
    EXPECT_EQ(fld(p, 1), ininame[predefined_index("Pi")]);
    EXPECT_EQ(intvalue(name_value(fld(p, 1))), 3);
}

TEST_F(ReaderTest, HashTablesAreRebuiltForTheirNewKeys) {
    const std::vector<DAG> f = fixtures().at("proc")();
    save_names((dir() + "/f.q").c_str(), f.data(), f.size());
    DAG all = read_qfile(dir() + "/f.q");
    DAG proc = name_value(fld(all, 1));
    ASSERT_EQ(type_of(proc), PROC);
    DAG table = fld(proc, 4);
    ASSERT_EQ(type_of(table), HASHTAB);
    int found = 0;
    for (Word b = 1; b < length_of(table); ++b) {
        DAG chain = fld(table, b);
        if (chain == nullptr) continue;
        for (Word k = 1; k + 1 < length_of(chain) && chain[k] != 0; k += 2) {
            EXPECT_EQ(b, bucket_of(chain[k], length_of(table)));
            ASSERT_NE(search(chain[k], table), nullptr);
            const std::int32_t arg = intvalue(fld(dagptr(chain[k]), 1));
            EXPECT_EQ(intvalue(dagptr(chain[k + 1])), arg * arg);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

TEST_F(ReaderTest, ReferencesToARebuiltTableStayValid) {
    // t := a table of one chain; u refers back to the table, v to its chain.
    const Bytes file = be_words({0x043420C9, kName | 3, 0x74000000, (37u << 17) | 2, (36u << 17) | 3, kIntpos | 2, 1,
                                 kIntpos | 2, 4, kName | 3, 0x75000000, 10000003, kName | 3, 0x76000000, 10000004});
    write_bytes(dir() + "/t.q", file);
    DAG all = read_qfile(dir() + "/t.q");
    ASSERT_EQ(length_of(all), 4u);
    DAG table = name_value(fld(all, 1));
    EXPECT_EQ(name_value(fld(all, 2)), table);  // the rebuilt table, not the one read
    DAG chain = name_value(fld(all, 3));
    ASSERT_EQ(type_of(chain), HASH);  // the chain read is still there
    EXPECT_EQ(intvalue(dagptr(chain[2])), 4);
    ASSERT_NE(search(chain[1], table), nullptr);
    // Storage made afterwards does not overwrite it.
    for (int k = 0; k < 1000; ++k) make_node(HASH, {1, 2});
    EXPECT_EQ(type_of(chain), HASH);
    EXPECT_EQ(intvalue(dagptr(chain[2])), 4);
}

// Every malformed stream ends in a fatal error with its cause, never in a
// crash or a silently damaged DAG.
TEST_F(ReaderTest, MalformedFilesAreFatal) {
    constexpr Word M = 0x043420C9;
    struct Case {
        const char* what;
        std::vector<std::uint32_t> words;
        const char* cause;
    };
    const Case cases[] = {
        {"type 0", {M, 0x00000002, 1}, "get2"},
        {"type 43", {M, (43u << 17) | 2, 1}, "get2"},
        {"header of length 0", {M, kIntpos | 0}, "a .q file holds an expression of a wrong length"},
        {"name of two words", {M, kName | 2, 0}, "a .q file holds an expression of a wrong length"},
        {"sum of even length", {M, (11u << 17) | 4, 0, 0, 0}, "a .q file holds an expression of a wrong length"},
        {"table of length 1", {M, kName | 3, 0x74000000, (37u << 17) | 1},
         "a .q file holds an expression of a wrong length"},
        {"name without its end", {M, kName | 3, 0x41424344, 0}, "a .q file holds a name without its end"},
        {"reference to no node", {M, kName | 3, 0x78000000, 10000009},
         "a .q file refers to a position that holds no expression"},
        {"reference before the stream", {M, kName | 3, 0x78000000, 0xffffffff},
         "a .q file refers to a position that holds no expression"},
        {"list that contains itself", {M, kName | 3, 0x78000000, (22u << 17) | 2, 10000003},
         "a .q file holds an expression that contains itself"},
        {"truncated in a node", {M, kName | 3, 0x78000000, kIntpos | 3, 1},
         "the .q file ends inside an expression"},
        {"truncated in a name", {M, kName | 4, 0x78000000}, "the .q file ends inside an expression"},
        {"bucket that is no chain", {M, kName | 3, 0x74000000, (37u << 17) | 2, kIntpos | 2, 1},
         "a hash table of the .q file holds no chain"},
        {"key without value", {M, kName | 3, 0x74000000, (37u << 17) | 2, (36u << 17) | 3, kIntpos | 2, 1, 0},
         "a hash table of the .q file has a key without value"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> w = c.words;
        Bytes b;
        for (std::uint32_t x : w) {
            const Bytes one = be_words({x});
            b.insert(b.end(), one.begin(), one.end());
        }
        write_bytes(dir() + "/bad.q", b);
        EXPECT_EQ(FATAL_CAUSE(read_qfile(dir() + "/bad.q")), c.cause) << c.what;
    }
    // Every proper prefix of a good file that ends inside a DAG is refused.
    const std::vector<DAG> f = fixtures().at("proc")();
    save_names((dir() + "/f.q").c_str(), f.data(), f.size());
    const Bytes good = read_bytes(dir() + "/f.q");
    for (std::size_t n = 8; n < good.size(); n += 1) {
        write_bytes(dir() + "/cut.q", Bytes(good.begin(), good.begin() + static_cast<long>(n)));
        EXPECT_EQ(FATAL_CAUSE(read_qfile(dir() + "/cut.q")), "the .q file ends inside an expression") << n;
    }
}

TEST_F(ReaderTest, NameMayReferToItselfInItsValue) {
    // f := proc() f end: the body is a back-reference to the name.
    const Bytes file = be_words({0x043420C9, kName | 3, 0x66000000, (25u << 17) | 8, 0x002A0001, 0x002A0001,
                                 0x002A0001, 0x002A0001, 10000001, 0x002A0001, 0x002A0001});
    write_bytes(dir() + "/f.q", file);
    DAG all = read_qfile(dir() + "/f.q");
    DAG f = fld(all, 1);
    EXPECT_EQ(fld(name_value(f), 5), f);
}

}  // namespace lister
