// Parsing generated statement files through a read unit (no prompts, no
// echo), one parse request per statement as the kernel asks for them, at
// two sizes and in two shapes (mixed statements, nested arithmetic); beside
// each, in the same run, `luac -p` on a Lua file of the same statements,
// printed as a ratio of times.
//
//   bench_parse [bytes]   sizes `bytes` and ten times that (default 1 MB)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "area.h"
#include "dag.h"
#include "dispatch.h"
#include "kernel.h"
#include "lexer.h"
#include "settings.h"
#include "textio.h"
#include "wsservices.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A fixed pseudo-random sequence, so that every run parses the same files.
struct Lcg {
    std::uint64_t state = 12345;
    unsigned next(unsigned n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<unsigned>((state >> 33) % n);
    }
};

// The same statements in both languages: assignments of sums, products,
// powers, calls and floats; conditionals with lists and sets; and now and
// then a long sum of names seen only in that statement.
struct Generated {
    std::string nyra, lua;
    std::size_t statements = 0;
};

Generated generate(std::size_t bytes) {
    Generated g;
    Lcg r;
    auto name = [&](const char* stem, unsigned n) { return std::string(stem) + std::to_string(n); };
    while (g.nyra.size() < bytes) {
        unsigned kind = r.next(10);
        std::string v = name("v", r.next(1000)), a = name("a", r.next(50)), b = name("b", r.next(50));
        std::string c = name("c", r.next(50)), w = name("w", r.next(50));
        std::string k = std::to_string(r.next(100000));
        if (kind < 7) {
            std::string e = a + "*" + b + "^2 + f(" + c + ", 4.5) - " + k + "*" + w + "/(" + v + "+1)";
            g.nyra += v + " := " + e + ";\n";
            g.lua += v + " = " + e + "\n";
        } else if (kind < 9) {
            g.nyra += "if " + a + " > 3 then " + v + " := [1, " + k + ", " + b + "] else " + v +
                      " := {" + c + ", " + w + "} fi;\n";
            g.lua += "if " + a + " > 3 then " + v + " = {1, " + k + ", " + b + "} else " + v +
                     " = {" + c + ", " + w + "} end\n";
        } else {
            std::string sum = "t" + std::to_string(g.statements) + "_0";
            for (int i = 1; i < 200; ++i) sum += " + t" + std::to_string(g.statements) + "_" + std::to_string(i);
            g.nyra += v + " := " + sum + ";\n";
            g.lua += v + " = " + sum + "\n";
        }
        ++g.statements;
    }
    return g;
}

// Nested arithmetic, the shape real statements have: + - * / and ^ with
// calls, names, integers and floats as operands, nested 3 to 6 levels deep,
// written the same in both languages.
std::string nested_expr(Lcg& r, int depth);

std::string nested_operand(Lcg& r, int depth) {
    if (depth <= 0) {
        switch (r.next(3)) {
            case 0: return "x" + std::to_string(r.next(100));
            case 1: return std::to_string(r.next(1000));
            default: return std::to_string(r.next(100)) + "." + std::to_string(r.next(100));
        }
    }
    if (r.next(4) == 0)
        return "g" + std::to_string(r.next(20)) + "(" + nested_expr(r, depth) + ", " + nested_operand(r, depth - 1) +
               ")";
    return "(" + nested_expr(r, depth) + ")";
}

std::string nested_expr(Lcg& r, int depth) {
    static const char* const ops[] = {" + ", " - ", "*", "/"};
    if (depth <= 0) return nested_operand(r, 0);
    if (r.next(5) == 0) return nested_operand(r, depth - 1) + "^" + std::to_string(r.next(4) + 2);
    return nested_operand(r, depth - 1) + ops[r.next(4)] + nested_operand(r, depth - 1);
}

Generated generate_nested(std::size_t bytes) {
    Generated g;
    Lcg r;
    while (g.nyra.size() < bytes) {
        std::string v = "v" + std::to_string(r.next(1000));
        std::string e = nested_expr(r, 3 + static_cast<int>(r.next(4)));
        g.nyra += v + " := " + e + ";\n";
        g.lua += v + " = " + e + "\n";
        ++g.statements;
    }
    return g;
}

std::string write_temp(const std::string& text) {
    char path[] = "/tmp/bench_parse.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        std::perror("mkstemp");
        std::exit(1);
    }
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            std::perror("write");
            std::exit(1);
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return path;
}

// Parses every statement of the file as the parse requests of a read
// statement would; the number of statements replied.
std::size_t parse_file(const std::string& path) {
    if (Ropen(path.c_str()) != 1) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    std::size_t n = 0;
    for (;;) {
        freearea(&dagarea);
        resettables();
        prtflag = 0;
        yyparse();
        if (type_of(parsestat) == ENDINPUT) break;
        ++n;
    }
    closeinput();
    return n;
}

// One parse of the file in a child process, as luac -p runs in one: the
// seconds from the fork to the child's end, -1 when the child did not parse
// the expected number of statements.
double parse_in_child(const std::string& path, std::size_t expected) {
    std::fflush(stdout);
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) _exit(parse_file(path) == expected ? 0 : 1);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    double secs = seconds_since(t0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? secs : -1;
}

std::string find_luac() {
    for (const char* candidate : {"luac", "luac5.4"}) {
        std::string probe = std::string("command -v ") + candidate + " >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return candidate;
    }
    return "";
}

// Parses files of the given shape at two sizes, each beside luac -p on the
// same statements in Lua; the number of files whose statement count is wrong.
std::size_t compare(const char* label, Generated (*make)(std::size_t), std::size_t first,
                    const std::string& luac) {
    std::size_t errors = 0;
    std::printf("%s:\n", label);
    double per_mb[2] = {0, 0};
    for (int step = 0; step < 2; ++step) {
        std::size_t bytes = step == 0 ? first : 10 * first;
        Generated g = make(bytes);
        std::string path = write_temp(g.nyra);
        std::string lpath = luac.empty() ? std::string() : write_temp(g.lua);
        std::string cmd = luac + " -p " + lpath;
        // Both sides are timed as the best of three runs, each run a process
        // of its own and the two sides taking turns, so that a busy spell of
        // the machine or a slow processor falls on both alike.  The parse
        // here first counts the statements.
        std::size_t parsed = parse_file(path);
        double secs = 1e9, lsecs = 1e9;
        int status = 0;
        for (int rep = 0; rep < 3; ++rep) {
            double t = parse_in_child(path, parsed);
            if (t < 0) ++errors;
            secs = std::min(secs, t < 0 ? 1e9 : t);
            if (!luac.empty() && status == 0) {
                auto l0 = Clock::now();
                status = std::system(cmd.c_str());
                lsecs = std::min(lsecs, seconds_since(l0));
            }
        }
        std::remove(path.c_str());
        if (parsed != g.statements) ++errors;
        per_mb[step] = secs / (static_cast<double>(g.nyra.size()) / 1e6);
        std::printf("  %9zu bytes %7zu statements: %.3f s, %.0f statements/s, %.2f MB/s\n", g.nyra.size(),
                    parsed, secs, static_cast<double>(parsed) / secs,
                    static_cast<double>(g.nyra.size()) / secs / 1e6);
        if (!luac.empty()) {
            std::remove(lpath.c_str());
            if (status != 0) {
                std::printf("            luac -p failed on the Lua file (status %d)\n", status);
            } else {
                std::printf("            luac -p on %zu bytes: %.3f s; ratio parse / luac = %.2f\n", g.lua.size(),
                            lsecs, secs / lsecs);
            }
        }
    }
    std::printf("  time per MB, large / small: %.2f (1.00 is linear)\n", per_mb[1] / per_mb[0]);

    struct rusage use {};
    getrusage(RUSAGE_SELF, &use);
    std::printf("  peak memory of the process so far: %.1f MB (the generated texts included); "
                "most held by the parser's areas: %.2f MB\n",
                static_cast<double>(use.ru_maxrss) / 1024, static_cast<double>(MaxNyraMemWords) * 4 / 1e6);
    return errors;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t first = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    init_interface_areas();
    resettables();
    make_constants();
    initfiles();
    printdirect = 1;
    echo = 1;
    std::size_t errors = 0;
    wsservices.output_printline = [](const char*, int) {};
    std::string luac = find_luac();
    if (luac.empty()) std::printf("luac not found: the comparison with luac -p is skipped\n");

    errors += compare("mixed statements", generate, first, luac);
    errors += compare("nested arithmetic", generate_nested, first, luac);

    // One statement naming many distinct names: the name table's cost.
    for (std::size_t names : {first / 50, first / 8}) {
        std::string list = "[n0";
        for (std::size_t i = 1; i < names; ++i) list += ", n" + std::to_string(i);
        list += "];\n";
        std::string path = write_temp(list);
        auto t0 = Clock::now();
        std::size_t parsed = parse_file(path);
        double secs = seconds_since(t0);
        std::remove(path.c_str());
        if (parsed != 1) ++errors;
        std::printf("one list of %7zu distinct names (%zu bytes): %.3f s, %.0f ns per name\n", names,
                    list.size(), secs, secs * 1e9 / static_cast<double>(names));
    }
    if (errors != 0) {
        std::printf("statement counts differ from the generated files\n");
        return 1;
    }
    return 0;
}
