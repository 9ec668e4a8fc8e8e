// WriteDAG then ReadDAG of generated DAGs through an in-memory worksheet
// text stream, beside the word stream's put then get of the same DAG in the
// same run, in nanoseconds per node.
//
//   bench_dagtext [largest]   sizes 10^4, 10^5, 10^6 up to `largest` nodes
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dag.h"
#include "dagtext.h"
#include "stream.h"
#include "wsservices.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Wide sums: a sequence of SUMs of 100 distinct terms each.
DAG wide_sums(std::size_t nodes) {
    const std::size_t per = 100;
    const std::size_t sums = std::max<std::size_t>(1, nodes / (2 * per + 1));
    DAG seq = Newl2(static_cast<Word>(sums + 1), EXPSEQ);
    std::int32_t v = 0;
    for (std::size_t s = 0; s < sums; ++s) {
        DAG sum = Newl2(static_cast<Word>(2 * per + 1), SUM);
        for (std::size_t k = 0; k < per; ++k) {
            setfld(sum, static_cast<Word>(2 * k + 1), Newint(++v));
            setfld(sum, static_cast<Word>(2 * k + 2), Newint(v % 9 + 1));
        }
        setfld(seq, static_cast<Word>(s + 1), sum);
    }
    return seq;
}

// Deep nesting: x^2^2^...: each level a POWER whose exponent is one shared 2.
DAG deep_chain(std::size_t nodes) {
    DAG two = Newint(2);
    DAG d = naminstall("x");
    for (std::size_t i = 2; i < nodes; ++i) d = New3(POWER, d, two);
    return d;
}

// Heavy sharing: each product refers to the one before and to a random
// earlier one, so most items are back-references.
DAG shared_products(std::size_t nodes) {
    std::vector<DAG> made;
    made.reserve(nodes);
    made.push_back(naminstall("x"));
    made.push_back(naminstall("y"));
    std::uint32_t seed = 12345;
    while (made.size() < nodes) {
        seed = seed * 1103515245u + 12345u;
        DAG earlier = made[(seed >> 8) % made.size()];
        made.push_back(New3(PROD, made.back(), earlier));
    }
    return made.back();
}

// ---- the text stream in memory

std::string text;
std::size_t text_at;

void use_memory_stream() {
    wsservices.sf_puts = [](const char* t) { text += t; };
    wsservices.sf_putc = [](int c) { text += static_cast<char>(c); };
    wsservices.sf_getc_s = []() -> int {
        return text_at < text.size() ? static_cast<unsigned char>(text[text_at++]) : -1;
    };
    wsservices.sf_ungetc = [](int) { --text_at; };
}

// ---- the word stream through a memory-backed file

struct MemFile {
    int fd = memfd_create("bench_dagtext", 0);
    ~MemFile() { close(fd); }
};

Word wbuf[kBufferWords], rbuf[kBufferWords];

void encode(int fd, DAG d) {
    if (ftruncate(fd, 0) != 0) std::abort();
    lseek(fd, 0, SEEK_SET);
    openwrite(fd, wbuf);
    putwritedesc = fd;
    emptyputtab();
    displac = kFirstPosition;
    put(d, 1);
    closewrite(fd);
}

DAG decode(int fd) {
    lseek(fd, 0, SEEK_SET);
    openread(fd, rbuf);
    getreaddesc = fd;
    emptyputtab();
    displac = kFirstPosition - 1;
    Word w;
    if (Mgetws(&w, 1) != 1) std::abort();
    return get(w);
}

Area textarea;

void run(const char* shape, DAG (*make)(std::size_t), std::size_t nodes) {
    freearea(&dagarea);
    freearea(&textarea);
    resettables();
    DAG d = make(nodes);

    text.clear();
    auto t0 = Clock::now();
    WriteDAG(d, nullptr);
    const double twrite = seconds_since(t0);
    const std::string written = text;

    text_at = 0;
    t0 = Clock::now();
    DAG back = ReadDAG(nullptr, &textarea);
    const double tread = seconds_since(t0);
    if (back == READDAG_FAILED) {
        std::fprintf(stderr, "%s %zu: ReadDAG refused the written text\n", shape, nodes);
        std::exit(1);
    }
    text.clear();
    WriteDAG(back, nullptr);
    if (text != written) {
        std::fprintf(stderr, "%s %zu: the text read back does not write the same\n", shape, nodes);
        std::exit(1);
    }

    MemFile file;
    t0 = Clock::now();
    encode(file.fd, d);
    const double tput = seconds_since(t0);
    t0 = Clock::now();
    decode(file.fd);
    const double tget = seconds_since(t0);

    const double n = static_cast<double>(nodes);
    const double textns = (twrite + tread) * 1e9 / n;
    const double wordns = (tput + tget) * 1e9 / n;
    std::printf("%-7s %8zu nodes %9zu chars  write %6.1f  read %6.1f  | put %6.1f  get %6.1f"
                "  ns/node  text/words %5.2f\n",
                shape, nodes, written.size(), twrite * 1e9 / n, tread * 1e9 / n,
                tput * 1e9 / n, tget * 1e9 / n, wordns > 0 ? textns / wordns : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t largest = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    use_memory_stream();
    struct Shape {
        const char* name;
        DAG (*make)(std::size_t);
    } shapes[] = {{"wide", wide_sums}, {"deep", deep_chain}, {"shared", shared_products}};
    for (const Shape& s : shapes)
        for (std::size_t n = 10000; n <= largest; n *= 10) run(s.name, s.make, n);
    return 0;
}
