// The guard of Xt callbacks: whatever a callback's work throws stops at the
// guard and is reported with its text; nothing crosses into the toolkit.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "dialogs.h"
#include "errors.h"

namespace {

TEST(Guard, EveryExceptionIsReportedWithItsText) {
    struct Case {
        const char* what;
        std::function<void()> body;
        const char* reported;  // null: the body finished
    } cases[] = {
        {"nothing thrown", [] {}, nullptr},
        {"a failed request", [] { userror("could not save into /x"); }, "could not save into /x"},
        {"exhausted memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
        {"a library error", [] { throw std::out_of_range("vector index"); }, "vector index"},
        {"not an exception class", [] { throw 42; }, "internal error"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> reports;
        bool finished = run_guarded(c.body, [&](const char* text) { reports.emplace_back(text); });
        if (c.reported == nullptr) {
            EXPECT_TRUE(finished) << c.what;
            EXPECT_TRUE(reports.empty()) << c.what;
        } else {
            EXPECT_FALSE(finished) << c.what;
            ASSERT_EQ(reports.size(), 1u) << c.what;
            EXPECT_EQ(reports[0], c.reported) << c.what;
        }
    }
}

TEST(Guard, AReportThatFailsItselfStopsAtTheGuard) {
    bool finished = true;
    EXPECT_NO_THROW(finished = run_guarded([] { throw std::bad_alloc(); },
                                           [](const char*) { throw std::bad_alloc(); }));
    EXPECT_FALSE(finished);
}

}  // namespace
