#include "lexer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "errors.h"
#include "grammar.h"
#include "settings.h"
#include "textio.h"

extern int yychar;  // the parser's look-ahead token

int lenint = 0;
std::int64_t eexpon = 0;
int yyeof = 0;

namespace {

// Thrown by the line reader at the end of a read file; yylex turns it into
// the end-of-input token.
struct EndOfInput {};

// Longest text of a NAME node and most digits of an integer node: the node
// length must fit the 17 bits of the header.
constexpr std::size_t kMaxNameText = 4 * (LENGTHMASK - 3) + 3;
constexpr std::size_t kMaxDigits = 4 * (LENGTHMASK - 1);
// Longest neutral operator kept; further characters are read and dropped.
constexpr std::size_t kMaxNeutral = 498;
constexpr std::int64_t kMaxExponent = 1000000000000000;
// The long-line rule keeps this many characters when a line is continued.
constexpr int kKeptOnContinue = 20;
// A line read gets at least this much room however long the prompt is, so
// that a continued line always makes progress.
constexpr int kMinLineRoom = 2 * kKeptOnContinue + 1;

// Set by newch when the current character came from the escape \n.
bool escaped_newline = false;

// Character classes, one table look-up per character.
enum : unsigned char { CL_LETTER = 1, CL_DIGIT = 2, CL_UNDERSCORE = 4, CL_BLANK = 8 };
constexpr std::array<unsigned char, 256> kClass = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = CL_LETTER;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = CL_LETTER;
    for (int c = '0'; c <= '9'; ++c) t[c] = CL_DIGIT;
    t['_'] = CL_UNDERSCORE;
    t[' '] = CL_BLANK;
    for (int c = '\t'; c <= '\r'; ++c) t[c] = CL_BLANK;
    return t;
}();
bool in_class(int c, unsigned char mask) {
    return static_cast<unsigned>(c) < kClass.size() && (kClass[static_cast<unsigned>(c)] & mask) != 0;
}
bool is_letter(int c) { return in_class(c, CL_LETTER); }
bool is_digit(int c) { return in_class(c, CL_DIGIT); }
bool is_namech(int c) { return in_class(c, CL_LETTER | CL_DIGIT | CL_UNDERSCORE); }
bool is_blank(int c) { return in_class(c, CL_BLANK); }

}  // namespace

namespace {

// Characters a line read may take: the line and the prompt share 80 columns.
int line_room() {
    int room = 81 - static_cast<int>(std::strlen(prompt));
    return std::max(room, kMinLineRoom);
}

void set_nextch2(int u) {
    nextch2 = icharno[u] + 1 < ibuffl[u] ? static_cast<unsigned char>(ibuff[u][icharno[u] + 1]) : -2;
}

// The length of what igets put at text; a NUL inside the line is kept as
// the last position, so that delivering it reports the invalid input.
int read_length(const char* text, int size) {
    int n = static_cast<int>(std::strlen(text));
    bool complete = n > 0 && text[n - 1] == '\n';
    bool file_end = InputFile != nullptr && std::feof(InputFile);
    if (!complete && n < size - 1 && !file_end) return n + 1;
    return n;
}

void echo_line(const char* text) {
    if (!shouldecho()) return;
    std::size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n')
        iprintf("%s%s", prompt, text);
    else
        iprintf("%s%s\n", prompt, text);
}

void count_line(int u) {
    if (ibuffl[u] > 0 && ibuff[u][ibuffl[u] - 1] == '\n') ++yyline[u];
}

// A comment line and its continuations, starting with the part in the
// buffer; each part is echoed and dropped.
void skip_comment(int u, int room) {
    for (;;) {
        char* part = ibuff[u];
        if (shouldecho()) iprintf(part[0] == '#' ? "%s" : "#%s", part);
        std::size_t n = std::strlen(part);
        bool complete = n > 0 && part[n - 1] == '\n';
        if (complete) {
            ++yyline[u];
            if (n < 2 || part[n - 2] != '\\') return;
        }
        if (igets(part, room) == nullptr) return;
    }
}

// Reads the next line of the current unit into its buffer: the prompt when
// the user is to type it, the help rewrite, the line count, comment lines
// dropped, the echo.
void read_new_line(int u) {
    for (;;) {
        if (r_unit0 == 0 && w_unit == nullptr && !optquiet && !icharwaiting()) {
            iprintprompt(prompt);
            iflush();
        }
        int room = line_room();
        char* line = ibuff[u];
        // At the end the buffer keeps the last line, for an error report.
        if (igets(line, room) == nullptr) throw EndOfInput{};
        int n = read_length(line, room);
        if (n == static_cast<int>(std::strlen(line)) && firstnonblank(line) == '?') {
            converthelp(line);
            n = static_cast<int>(std::strlen(line));
        }
        ibuffl[u] = n;
        if (line[0] == '#') {
            skip_comment(u, room);
            ibuffl[u] = static_cast<int>(std::strlen(line));
            icharno[u] = ibuffl[u] - 1;
            continue;
        }
        count_line(u);
        echo_line(line);
        icharno[u] = -1;
        return;
    }
}

// A line longer than its buffer goes on in place: the last characters stay
// in front, for error reports, and the rest is read after them.
void continue_line(int u) {
    char* buf = ibuff[u];
    if (icharno[u] >= kKeptOnContinue) {
        int shift = ibuffl[u] - kKeptOnContinue;
        std::memmove(buf, buf + shift, kKeptOnContinue);
        icharno[u] -= shift;
        ibuffl[u] = kKeptOnContinue;
    }
    char* rest = buf + ibuffl[u];
    int room = line_room() - ibuffl[u];
    if (igets(rest, room) == nullptr) {
        // The last line of a file without a final newline ends here.
        std::strcpy(rest, "\n");
        ibuffl[u] += 1;
    } else {
        ibuffl[u] += read_length(rest, room);
    }
    count_line(u);
    echo_line(rest);
}

bool line_goes_on(int u) { return ibuffl[u] > 0 && ibuff[u][ibuffl[u] - 1] != '\n'; }

// Makes sure the character k places after the current one is in the buffer
// when the line goes on that far; false when the line ends before it.
bool have_ahead(int u, int k) {
    while (icharno[u] + k >= ibuffl[u]) {
        if (!line_goes_on(u) || ibuff[u][ibuffl[u] - 1] == '\0') return false;
        continue_line(u);
    }
    return true;
}

// The parts of a line longer than its buffer that are still unread, read
// and dropped (echoed and counted as they would have been), so that after
// an error no later part of the line is taken for statements of its own.
void drop_rest_of_line(int u) {
    if (!line_goes_on(u) || ibuff[u][ibuffl[u] - 1] == '\0') return;
    const int room = line_room();
    for (;;) {
        char* part = ibuff[u];
        if (igets(part, room) == nullptr) return;
        echo_line(part);
        const std::size_t n = std::strlen(part);
        if (n > 0 && part[n - 1] == '\n') {
            ++yyline[u];
            return;
        }
        // A short part without a newline: the end of the input, or a NUL.
        if (static_cast<int>(n) < room - 1) return;
    }
}

}  // namespace

void inputtoolarge() {
    // Drop the rest of the line as after a syntax error, so that the next
    // parse starts afresh.
    int u = r_unit0;
    drop_rest_of_line(u);
    std::strcpy(ibuff[u], ";\n");
    ibuffl[u] = 2;
    icharno[u] = -1;
    nextch2 = ';';
    yyeof = 0;
    userror("expression too large");
}

namespace {

int escape_value(int c) {
    switch (c) {
        case 'a': return 7;
        case 'b': return 8;
        case 'e': return 27;
        case 'f': return 12;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        case 'v': return 11;
        default: return c;
    }
}

// The character after currch, escapes processed, without moving on.  Only
// an escaped newline (which is dropped anyway) is consumed on the way.
int peekch_slow() {
    for (;;) {
        int u = r_unit0;
        if (!have_ahead(u, 1)) {
            // Only after an escaped newline: the line goes on below.
            read_new_line(u);
            continue;
        }
        int c = static_cast<unsigned char>(ibuff[u][icharno[u] + 1]);
        if (c != '\\') return c;
        if (!have_ahead(u, 2)) return c;
        int c2 = static_cast<unsigned char>(ibuff[u][icharno[u] + 2]);
        if (c2 != '\n') return escape_value(c2);
        newch2();
        newch2();
    }
}

// Most characters are plain ones already in the line buffer.
inline int peekch() {
    const int u = r_unit0;
    const int i = icharno[u] + 1;
    if (i < ibuffl[u]) {
        int c = static_cast<unsigned char>(ibuff[u][i]);
        if (c != '\\') return c;
    }
    return peekch_slow();
}

// Moves on over the characters of class mask that follow currch, appending
// them to text: straight through the line buffer, and one at a time through
// newch where a line goes on or an escape comes.
void take_run(std::string& text, unsigned char mask) {
    for (;;) {
        const int u = r_unit0;
        const char* b = ibuff[u];
        const int n = ibuffl[u];
        const int i = icharno[u] + 1;
        int j = i;
        while (j < n && (kClass[static_cast<unsigned char>(b[j])] & mask) != 0) ++j;
        if (j > i) {
            text.append(b + i, static_cast<std::size_t>(j - i));
            icharno[u] = j - 1;
            nextch2 = j < n ? static_cast<unsigned char>(b[j]) : -2;
            currch = static_cast<unsigned char>(b[j - 1]);
            escaped_newline = false;
        }
        if (j < n && b[j] != '\\') return;
        if (!in_class(peekch(), mask)) return;
        text += static_cast<char>(newch());
    }
}

// ------------------------------------------------------------------ tokens

struct Keyword {
    const char* text;
    int token;
};

constexpr Keyword keyword[] = {
    {"and", T_AND},       {"by", T_BY},           {"description", T_DESCRIPTION},
    {"do", T_DO},         {"done", T_STOP},       {"elif", T_ELIF},
    {"else", T_ELSE},     {"end", T_END},         {"fi", T_FI},
    {"for", T_FOR},       {"from", T_FROM},       {"global", T_GLOBAL},
    {"if", T_IF},         {"in", T_IN},           {"intersect", T_INTERSECT},
    {"local", T_LOCAL},   {"minus", T_MINUS},     {"mod", T_MOD},
    {"not", T_NOT},       {"od", T_OD},           {"option", T_OPTION},
    {"options", T_OPTION}, {"or", T_OR},          {"proc", T_PROC},
    {"quit", T_STOP},     {"read", T_READ},       {"save", T_SAVE},
    {"stop", T_STOP},     {"then", T_THEN},       {"to", T_TO},
    {"union", T_MINUS},   {"while", T_WHILE},
};

constexpr std::size_t kLongestKeyword = [] {
    std::size_t n = 0;
    for (const Keyword& k : keyword) n = std::max(n, std::char_traits<char>::length(k.text));
    return n;
}();

int keyword_token(const std::string& word) {
    // Most names are no keyword by their length or first letter alone.
    if (word.size() < 2 || word.size() > kLongestKeyword || word[0] < keyword[0].text[0] ||
        word[0] > std::end(keyword)[-1].text[0])
        return 0;
    const Keyword* first = std::begin(keyword);
    const Keyword* last = std::end(keyword);
    const Keyword* k = std::lower_bound(first, last, word, [](const Keyword& kw, const std::string& w) {
        return std::strcmp(kw.text, w.c_str()) < 0;
    });
    return k != last && word == k->text ? k->token : 0;
}

DAG install(const std::string& text) {
    if (text.size() > kMaxNameText) inputtoolarge();
    return naminstall(text.c_str());
}

// An integer node from decimal digits (leading zeros allowed).
DAG integer_of(const std::string& digits) {
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return New2(INTPOS, 0);
    std::size_t n = digits.size() - first;
    if (n > kMaxDigits) inputtoolarge();
    Word words = static_cast<Word>((n + 3) / 4);
    DAG p = Newl2(words + 1, INTPOS);
    std::size_t end = digits.size();
    for (Word w = 1; w <= words; ++w) {
        std::size_t start = end >= first + 4 ? end - 4 : first;
        Word v = 0;
        for (std::size_t i = start; i < end; ++i) v = v * 10 + static_cast<Word>(digits[i] - '0');
        p[w] = v;
        end = start;
    }
    return p;
}

// The decimal digits of an integer node.
std::string digits_of(const Word* i) {
    Word len = length_of(i);
    std::string s = std::to_string(i[len - 1]);
    char group[8];
    for (Word w = len - 2; w >= 1; --w) {
        std::snprintf(group, sizeof group, "%04u", static_cast<unsigned>(i[w] % 10000));
        s += group;
    }
    return s;
}

int lex_number() {
    std::string digits(1, static_cast<char>(currch));
    take_run(digits, CL_DIGIT);
    lenint = static_cast<int>(digits.size());
    eexpon = 0;
    bool has_exponent = false;
    int c = peekch();
    if (c == 'e' || c == 'E') {
        newch();
        has_exponent = true;
        bool negative = false;
        c = peekch();
        if (c == '+' || c == '-') {
            negative = newch() == '-';
        }
        std::int64_t e = 0;
        while (is_digit(peekch())) {
            // Exponents are kept far below the range of the arithmetic.
            if (e >= kMaxExponent / 10) inputtoolarge();
            e = e * 10 + (newch() - '0');
        }
        eexpon = negative ? -e : e;
    }
    if (!has_exponent && digits.find_first_not_of('0') == std::string::npos) {
        yylval.d = cons0;
        return T_INTEGER;
    }
    yylval.d = integer_of(digits);
    return has_exponent ? T_INTEXP : T_INTEGER;
}

int lex_name() {
    std::string text(1, static_cast<char>(currch));
    take_run(text, CL_LETTER | CL_DIGIT | CL_UNDERSCORE);
    yylval.d = install(text);
    int k = keyword_token(text);
    return k != 0 ? k : T_NAME;
}

int lex_backquoted() {
    std::string text;
    for (;;) {
        int c = newch();
        if (c == '`') {
            if (peekch() != '`') break;
            newch();
        } else if (c == '\n' && !escaped_newline) {
            iprintf("%s%s\n", "Warning, string contains newline ", "character. Close strings with ` quote.");
        }
        text += static_cast<char>(c);
        if (text.size() > kMaxNameText) inputtoolarge();
    }
    yylval.d = install(text);
    return T_NAME;
}

bool ends_neutral(int c) {
    if (is_namech(c) || is_blank(c)) return true;
    return std::strchr(";:'[`]{(})#&|", c) != nullptr;
}

int lex_neutral() {
    std::string text = "&";
    int c = peekch();
    if (is_letter(c) || c == '_') {
        while (is_namech(peekch())) {
            newch();
            if (text.size() < kMaxNeutral) text += static_cast<char>(currch);
        }
        yylval.d = install(text);
        return T_NEUTRAL;
    }
    while (!ends_neutral(peekch())) {
        newch();
        if (text.size() < kMaxNeutral) text += static_cast<char>(currch);
    }
    if (text == "&") {
        iprintf("Invalid neutral operator: %s\n", text.c_str());
        return ' ';
    }
    yylval.d = install(text);
    return text == "&*" ? T_ANDSTAR : T_NEUTRAL;
}

int single(int token) {
    yylval.op = currch;
    return token;
}

int lex() {
    for (;;) {
        newch();
        if (is_blank(currch)) continue;
        if (currch == '#') {
            while (newch() != '\n') {
            }
            continue;
        }
        break;
    }
    int c = currch;
    if (is_digit(c)) return lex_number();
    if (is_letter(c) || c == '_') return lex_name();
    switch (c) {
        case '"': {
            int n = 0;
            while (n < 2 && peekch() == '"') {
                newch();
                ++n;
            }
            yylval.d = ininame[NM_DITTO1 + n];
            return T_NAME;
        }
        case '&': return lex_neutral();
        case '`': return lex_backquoted();
        case ':':
            if (peekch() == '=') {
                newch();
                return T_ASSIGN;
            }
            return single(T_COLON);
        case '.':
            if (peekch() != '.') return single(T_DOT);
            while (peekch() == '.') newch();
            return T_DOTS;
        case '<':
            if (peekch() == '=') {
                newch();
                yylval.op = static_cast<int>(LESSEQ);
                return T_RELOP;
            }
            if (peekch() == '>') {
                newch();
                yylval.op = static_cast<int>(INEQUAT);
                return T_RELOP;
            }
            return single(T_LT);
        case '>':
            if (peekch() == '=') {
                newch();
                yylval.op = -static_cast<int>(LESSEQ);
                return T_RELOP;
            }
            return single(T_GT);
        case '-':
            if (peekch() == '>') {
                newch();
                return T_ARROW;
            }
            return single(T_MINUSSIGN);
        case '*':
            if (peekch() == '*') {
                newch();
                yylval.op = '^';
                return T_CARET;
            }
            if (peekch() == ')') {
                newch();
                return single(T_RBRACE);
            }
            return single(T_STAR);
        case '@':
            if (peekch() == '@') {
                newch();
                yylval.d = ininame[NM_ATAT];
                return T_ATAT;
            }
            yylval.d = ininame[NM_AT];
            return T_INTERSECT;
        case '(':
            if (peekch() == '*') {
                newch();
                return single(T_LBRACE);
            }
            if (peekch() == '|') {
                newch();
                return single(T_LBRACK);
            }
            return single(T_LPAREN);
        case '|':
            if (peekch() == ')') {
                newch();
                return single(T_RBRACK);
            }
            return single(T_BAR);
        case ',': return single(T_COMMA);
        case '/': return single(T_SLASH);
        case '$': return single(T_DOLLAR);
        case '=': return single(T_EQUALS);
        case '!': return single(T_BANG);
        case '%': return single(T_PERCENT);
        case '{': return single(T_LBRACE);
        case '[': return single(T_LBRACK);
        case '+': return single(T_PLUS);
        case '^': return single(T_CARET);
        case '\'': return single(T_QUOTE);
        case '}': return single(T_RBRACE);
        case ']': return single(T_RBRACK);
        case ')': return single(T_RPAREN);
        case ';': return single(T_SEMI);
        default: return c;
    }
}

}  // namespace

// ------------------------------------------------------------ line input

int newch2() {
    int u = r_unit0;
    if (icharno[u] + 1 >= ibuffl[u]) {
        if (line_goes_on(u))
            continue_line(u);
        else
            read_new_line(u);
        u = r_unit0;
    }
    int c = static_cast<unsigned char>(ibuff[u][++icharno[u]]);
    if (c == '\0') {
        ibuffl[u] = 0;
        icharno[u] = -1;
        closeinput();
        userror("invalid characters in input");
    }
    set_nextch2(u);
    return c;
}

int newch() {
    // A plain character of the line buffer: no escape, no new line to read.
    const int u = r_unit0;
    const int i = icharno[u] + 1;
    if (i < ibuffl[u]) {
        int c = static_cast<unsigned char>(ibuff[u][i]);
        if (c != '\\' && c != '\0') {
            icharno[u] = i;
            nextch2 = i + 1 < ibuffl[u] ? static_cast<unsigned char>(ibuff[u][i + 1]) : -2;
            escaped_newline = false;
            currch = c;
            return c;
        }
    }
    escaped_newline = false;
    for (;;) {
        int c = newch2();
        if (c == '\\') {
            int c2 = newch2();
            if (c2 == '\n') continue;
            if (c2 == 'n') escaped_newline = true;
            c = escape_value(c2);
        }
        currch = c;
        return c;
    }
}

void closeinput() {
    Rclose();
    set_nextch2(r_unit0);
    // The end reached was the closed file's; the unit read now has not
    // ended, so that its errors are syntax errors and errorbreak applies.
    yyeof = 0;
}

int yylex() {
    try {
        return lex();
    } catch (const EndOfInput&) {
        yyeof = 1;
        return T_ENDINPUT;
    }
}

int shouldecho() {
    if (optquiet || echo == 0) return 0;
    bool file = r_unit0 > 0;
    bool worksheet_both = !file && w_unit == nullptr;
    switch (echo) {
        case 1: return !file && !worksheet_both ? 1 : 0;
        case 2: return worksheet_both ? 0 : 1;
        case 3: return file ? 1 : 0;
        case 4: return 1;
        default: return 0;
    }
}

int firstnonblank(const char* text) {
    while (*text != '\0' && static_cast<unsigned char>(*text) <= 32) ++text;
    return static_cast<unsigned char>(*text);
}

void converthelp(char* line) {
    char* q = line;
    while (*q != '\0' && static_cast<unsigned char>(*q) <= 32) ++q;
    // q[0] is the "?"; count the question marks that choose the word.
    const char* word = "help";
    std::size_t marks = 1;
    if (q[1] == '?') {
        if (q[2] != '?') {
            word = "usage";
            marks = 2;
        } else if (q[3] != '\0') {
            word = "example";
            marks = 3;
        } else {
            word = "usage";
            marks = 3;
        }
    }
    std::string text;
    for (const char* p = q + marks; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) > 32) text += *p;

    std::string out;
    if (text == ";" || text == ":") {
        out = std::string(word) + "(`;`);\n";
    } else {
        if (!text.empty() && (text.back() == ';' || text.back() == ':')) text.pop_back();
        std::string unquoted;
        for (char c : text)
            if (c != '`') unquoted += c;
        if (text.empty()) {
            out = std::string(word) + "();\n";
        } else if (text == "'" || text == "`") {
            out = std::string(word) + "(quote);\n";
        } else if (text == ",") {
            out = std::string(word) + "(`,`);\n";
        } else if (!unquoted.empty() && unquoted[0] == '"') {
            out = std::string(word) + "(ditto);\n";
        } else {
            out = std::string(word) + "('`";
            for (char c : text) {
                if (c == ',' || c == '/' || c == '[')
                    out += "`','`";
                else if (c != ']')
                    out += c;
            }
            out += "`');\n";
        }
    }
    // The line buffer has room for the longest rewrite of a line read.
    std::size_t keep = static_cast<std::size_t>(q - line);
    std::size_t n = std::min(out.size(), static_cast<std::size_t>(kLineBufferSize) - 1 - keep);
    std::memcpy(q, out.data(), n);
    q[n] = '\0';
}

DAG numcat(DAG a, DAG b) {
    if (a == cons0) return b;
    std::string db = digits_of(b);
    if (static_cast<int>(db.size()) < lenint) db.insert(0, static_cast<std::size_t>(lenint) - db.size(), '0');
    return integer_of(digits_of(a) + db);
}

// --------------------------------------------------------- syntax errors

void yyerror(const char* message) {
    int u = r_unit0;
    const char* line = ibuff[u];
    int n = ibuffl[u];
    // A line still going on beyond the buffer is not counted yet.
    if (u > 0) iprintf("on line %d, ", yyline[u] + (line_goes_on(u) ? 1 : 0));
    iprintf("%s:\n", yyeof ? "unexpected end of file" : message);
    std::string shown;
    bool unprintable = false;
    for (int i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        bool ok = (c >= 32 && c < 127) || c == '\t' || c == '\n';
        if (!ok) unprintable = true;
        shown += ok ? static_cast<char>(c) : ' ';
    }
    if (shown.empty() || shown.back() != '\n') shown += '\n';
    iprintf("%s", shown.c_str());
    std::string marker;
    for (int i = 0; i < icharno[u] && i < n; ++i) marker += line[i] == '\t' ? '\t' : ' ';
    iprintf("%s^\n", marker.c_str());
    if (unprintable) iprintf("Warning, unprintable characters in input\n");
    drop_rest_of_line(u);
    if (errorbreak >= 1 && u > 0 && !yyeof) {
        while (igets(ibuff[u], kLineBufferSize) != nullptr) {
        }
    }
    // The next token is ";", which completes the parser's error rule; when
    // the parser already holds a terminator as its look-ahead, that one
    // completes it and the line is only ended, so that the parse goes on
    // with the next line rather than with an empty statement.
    bool terminator_ahead = yychar == T_SEMI || yychar == T_COLON;
    std::strcpy(ibuff[u], terminator_ahead ? "\n" : ";\n");
    ibuffl[u] = terminator_ahead ? 1 : 2;
    icharno[u] = -1;
    nextch2 = static_cast<unsigned char>(ibuff[u][0]);
    yyeof = 0;
}
