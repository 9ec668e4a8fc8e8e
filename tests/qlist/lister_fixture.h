// Shared set-up of the lister's tests: a fresh storage manager and start-up
// tables for every test, and fatal errors turned into exceptions so that a
// refused input can be checked without ending the test program.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "archive.h"
#include "runtime.h"

struct ListerFatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ListerTest : public ::testing::Test {
protected:
    void SetUp() override {
        arena_init();
        lister::fatal_hook = [](const std::string& cause) { throw ListerFatal(cause); };
        lister::cache_reset();
        lister::storage_reset();
        lister::make_nametab();
        lister::initialize(libpath());
        lister::initialize_once();
    }
    void TearDown() override {
        lister::cache_reset();
        lister::fatal_hook = nullptr;
    }
    virtual const char* libpath() const { return "/usr/local/orvek/lib"; }
};

// The cause of the fatal error that `statement` ends in ("" when none).
#define FATAL_CAUSE(statement)                         \
    ([&]() -> std::string {                            \
        try {                                          \
            statement;                                 \
        } catch (const ListerFatal& e) {               \
            return e.what();                           \
        }                                              \
        return "";                                     \
    }())
