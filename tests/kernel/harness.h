// The worksheet side of the kernel link inside one test process: worksheet
// services that record what the library asks of them, and a pair of pipes
// on which the test plays the kernel.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <endian.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "area.h"
#include "dag.h"
#include "dispatch.h"
#include "kernel.h"
#include "stream.h"
#include "textio.h"
#include "wsservices.h"

// What the worksheet was asked to do.
struct Recorded {
    std::string output;             // text through output_printline
    int text_flushes = 0;           // demand_text_flush calls
    int obituaries = 0;             // kernel_obituary calls
    std::vector<std::string> prompts;
    std::string memory, time;       // the status labels
    std::vector<std::string> help;  // contents of the help files shown
    std::deque<std::string> typed;  // lines the user will type
};
inline Recorded rec;

inline void install_test_services() {
    wsservices = WorksheetServices{};
    wsservices.output_printline = [](const char* text, int length) {
        rec.output.append(text, static_cast<std::size_t>(length));
    };
    wsservices.demand_text_flush = [] { ++rec.text_flushes; };
    wsservices.kernel_obituary = [](int) {
        ++rec.obituaries;
        DeadKernelFlag = true;
    };
    wsservices.input_create = [](int, const char* prompt, int) { rec.prompts.emplace_back(prompt); };
    wsservices.update_statuslabels = [](const char* memory, const char* time) {
        rec.memory = memory;
        rec.time = time;
    };
    wsservices.printfile = [](const char* path) {
        std::FILE* f = std::fopen(path, "r");
        if (f == nullptr) return 0;
        std::string text;
        int c;
        while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
        std::fclose(f);
        rec.help.push_back(text);
        return 1;
    };
    // The user types the next prepared line when the statement reader waits.
    wsservices.DoOneEvent = [] {
        if (rec.typed.empty()) throw std::runtime_error("the test typed nothing more");
        std::string line = rec.typed.front();
        rec.typed.pop_front();
        input_text_to_Orvek(line.data(), line.size(), 0);
    };
}

// The test plays the kernel on the far ends of the two pipes.
class LinkTest : public ::testing::Test {
protected:
    int to_ws[2] = {-1, -1};    // kernel -> worksheet
    int from_ws[2] = {-1, -1};  // worksheet -> kernel
    Word ws_in[kBufferWords] = {};
    Word ws_out[kBufferWords] = {};
    Word k_out[kBufferWords] = {};
    Word k_in[kBufferWords] = {};

    static void SetUpTestSuite() {
        init_interface_areas();
        emptyputtab();
        resettables();
        make_constants();
        initfiles();
    }

    void SetUp() override {
        rec = Recorded{};
        install_test_services();
        DeadKernelFlag = false;
        kernel_pipe_ended = false;
        printdirect = 0;
        ASSERT_EQ(pipe(to_ws), 0);
        ASSERT_EQ(pipe(from_ws), 0);
        // The test must never block on a pipe: the kernel's side reads
        // only what is there.
        fcntl(from_ws[0], F_SETFL, O_NONBLOCK);
        readdesc = to_ws[0];
        writedesc = from_ws[1];
        openread(readdesc, ws_in);
        openwrite(writedesc, ws_out);
        openwrite(to_ws[1], k_out);
        preparestorage();
    }

    void TearDown() override {
        Wclose();
        for (int fd : {to_ws[0], to_ws[1], from_ws[0], from_ws[1]}) {
            if (fd < 0) continue;
            closeread(fd);
            close(fd);
        }
    }

    // ---- kernel to worksheet

    void send_words(const std::vector<std::int32_t>& words) {
        for (std::int32_t w : words) {
            Word wire = htobe32(static_cast<Word>(w));
            writewords(to_ws[1], &wire, 1);
        }
        flushwrite(to_ws[1]);
    }

    void send_text(const std::string& text) {
        std::vector<Word> words(text.size() / 4 + 1, 0);
        std::memcpy(words.data(), text.data(), text.size());
        Word n = htobe32(static_cast<Word>(words.size()));
        writewords(to_ws[1], &n, 1);
        writewords(to_ws[1], words.data(), words.size());
        flushwrite(to_ws[1]);
    }

    // The kernel writes the values of the names it sends (a save request
    // carries them).
    void send_dag(DAG d) {
        Word zero = 0;
        writewords(to_ws[1], &zero, 1);
        putwritedesc = to_ws[1];
        emptyputtab();
        displac = kFirstPosition;
        putnamevals = 1;
        put(d, 1);
        putnamevals = 0;
        flushwrite(to_ws[1]);
    }

    // Sends a request and serves it as the main loop does.
    void serve(DAG request) {
        send_dag(request);
        processdags();
    }

    // ---- worksheet to kernel

    // Every byte the worksheet has written so far.
    std::string drain() {
        std::string bytes;
        char chunk[4096];
        for (;;) {
            ssize_t n = read(from_ws[0], chunk, sizeof chunk);
            if (n <= 0) break;
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        return bytes;
    }

    // Decodes one DAG message from the bytes (the 0 word, then the stream);
    // the bytes consumed are removed.  Null when the bytes hold none.
    DAG decode_reply(std::string* bytes) {
        if (bytes->size() < 8) return nullptr;
        Word first;
        std::memcpy(&first, bytes->data(), 4);
        if (first != 0) return nullptr;
        int p[2];
        if (pipe(p) != 0) return nullptr;
        EXPECT_EQ(write(p[1], bytes->data() + 4, bytes->size() - 4),
                  static_cast<ssize_t>(bytes->size() - 4));
        close(p[1]);
        openread(p[0], k_in);
        getreaddesc = p[0];
        emptyputtab();
        displac = kFirstPosition - 1;
        Word header = 0;
        DAG d = Mgetws(&header, 1) == 1 ? get(header) : nullptr;
        // What the stream did not consume stays for the caller.
        std::size_t used = static_cast<std::size_t>(displac - (kFirstPosition - 1)) * 4;
        bytes->erase(0, 4 + used);
        closeread(p[0]);
        close(p[0]);
        return d;
    }

    // The one reply the worksheet sent, and nothing after it.
    DAG only_reply() {
        std::string bytes = drain();
        DAG d = decode_reply(&bytes);
        EXPECT_TRUE(bytes.empty()) << "more than the reply was sent: " << bytes.size() << " bytes";
        return d;
    }
};

// ---- building requests

inline DAG name(const char* text) { return naminstall(text); }

inline DAG call(const char* head, std::initializer_list<DAG> args) {
    DAG seq = Newl2(static_cast<Word>(args.size() + 1), EXPSEQ);
    Word i = 1;
    for (DAG a : args) setfld(seq, i++, a);
    return New3(FUNCTION, name(head), seq);
}

inline DAG seq(std::initializer_list<DAG> elements) {
    DAG s = Newl2(static_cast<Word>(elements.size() + 1), EXPSEQ);
    Word i = 1;
    for (DAG e : elements) setfld(s, i++, e);
    return s;
}

inline bool is_empty_seq(const Word* d) {
    return d != nullptr && type_of(d) == EXPSEQ && length_of(d) == 1;
}

inline std::string spelling(const Word* d) {
    return d != nullptr && type_of(d) == NAME ? std::string(name_text(d)) : std::string("<not a name>");
}

inline std::string temp_path(const char* stem) {
    return std::string(::testing::TempDir()) + stem + "_" + std::to_string(getpid());
}

inline std::string slurp(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    std::string text;
    int c;
    while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
    std::fclose(f);
    return text;
}

inline void spit(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}
