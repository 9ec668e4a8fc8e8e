// The name table with many names: every reply stays what the chains alone
// give, and a rebuilt table forgets the names of the last statement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "area.h"
#include "dag.h"

namespace {

class NameTable : public ::testing::Test {
protected:
    void SetUp() override {
        static bool started = [] {
            init_interface_areas();
            return true;
        }();
        (void)started;
        freearea(&dagarea);
        resettables();
    }
};

// The pair a linear walk of the chain finds, as srchname did before it had
// an index.
Word* walk(const std::string& text) {
    Word key = hashstring(text.c_str());
    DAG chain = fld(nametab, hash_bucket(key, length_of(nametab)));
    if (chain == nullptr) return nullptr;
    for (Word k = 1; k + 1 < length_of(chain) && chain[k] != 0; k += 2)
        if (chain[k] == key && name_text(fld(chain, k + 1)) == text) return chain + k;
    return nullptr;
}

TEST_F(NameTable, ManyNamesKeepTheirChains) {
    std::vector<DAG> made;
    for (int i = 0; i < 3000; ++i) made.push_back(naminstall(("n" + std::to_string(i)).c_str()));
    EXPECT_EQ(hashcount(nametab), static_cast<Word>(kPredefinedNames + 3000));
    for (int i = 0; i < 3000; ++i) {
        std::string text = "n" + std::to_string(i);
        EXPECT_EQ(naminstall(text.c_str()), made[i]) << text;
        Word* pair = srchname(text.c_str());
        ASSERT_NE(pair, nullptr) << text;
        EXPECT_EQ(pair, walk(text)) << text;
        EXPECT_EQ(pair[0], hashstring(text.c_str()));
        EXPECT_EQ(fld(pair, 1), made[i]);
    }
    for (int i = 0; i < kPredefinedNames; ++i) EXPECT_EQ(srchname(inistrings[i]), walk(inistrings[i]));
    EXPECT_EQ(srchname("absent"), nullptr);
    // Pairs follow one another in the order of installing, chain by chain.
    auto order = [&](const Word* name) {
        for (std::size_t i = 0; i < made.size(); ++i)
            if (made[i] == name) return static_cast<long>(i);
        return -1L;  // a predefined name, installed first
    };
    for (Word b = 1; b < length_of(nametab); ++b) {
        DAG chain = fld(nametab, b);
        if (chain == nullptr) continue;
        long last = -1;
        for (Word k = 1; k + 1 < length_of(chain) && chain[k] != 0; k += 2) {
            long now = order(fld(chain, k + 1));
            EXPECT_TRUE(now == -1 ? last == -1 : now > last) << b << " " << k;
            last = now;
        }
        EXPECT_EQ(chain[length_of(chain) - 2], 0u);
    }
}

TEST_F(NameTable, RebuiltTableForgetsTheNames) {
    for (int i = 0; i < 1000; ++i) naminstall(("m" + std::to_string(i)).c_str());
    freearea(&dagarea);
    resettables();
    EXPECT_EQ(srchname("m5"), nullptr);
    EXPECT_EQ(hashcount(nametab), static_cast<Word>(kPredefinedNames));
    DAG m5 = naminstall("m5");
    EXPECT_EQ(fld(srchname("m5"), 1), m5);
    EXPECT_EQ(naminstall("true"), ininame[NM_TRUE]);
}

}  // namespace
