// Plot requests written as statements and served over the kernel pipes.
#pragma once

#include <string>

#include "kernel/harness.h"
#include "settings.h"
#include "statement.h"

class PlotRequests : public LinkTest {
protected:
    // The request as the kernel sends it: the statement parsed, with its
    // negative literals folded.
    DAG request(const std::string& text) {
        std::string error;
        DAG d = okernel_statement(text, &error);
        EXPECT_NE(d, nullptr) << text << ": " << error;
        return fold_negative_literals(d);
    }

    // Serves the request; what it printed.  Every plot request is answered
    // with the empty sequence, however the plot ended.  A request larger than
    // a pipe holds is handed to the dispatcher directly, as the main loop
    // would after reading it.
    std::string messages(DAG d, bool through_pipe = true) {
        rec.output.clear();
        if (through_pipe) {
            serve(d);
            EXPECT_TRUE(is_empty_seq(only_reply()));
        } else {
            EXPECT_TRUE(is_empty_seq(nyra(d)));
        }
        EXPECT_EQ(printdirect, 0);
        return rec.output;
    }
    std::string messages(const std::string& text) { return messages(request(text)); }

    // Serves a request whose pipes to the driver fail: it unwinds with the
    // error (the text of the message the top level prints) and is not
    // answered.
    std::string pipe_failure(DAG d, bool through_pipe = true) {
        rec.output.clear();
        std::string error = "<no failure>";
        try {
            if (through_pipe)
                serve(d);
            else
                nyra(d);
        } catch (const UserError& e) {
            error = e.what();
        }
        EXPECT_EQ(drain(), "");
        printdirect = 0;
        return error;
    }
};
