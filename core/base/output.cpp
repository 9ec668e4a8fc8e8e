#include "output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

TextOutput textoutput;

namespace {

void emit(const char* text, std::size_t length) {
    while (length > kOutputPiece - 1) {
        textoutput.write(textoutput.state, text, kOutputPiece - 1);
        text += kOutputPiece - 1;
        length -= kOutputPiece - 1;
    }
    textoutput.write(textoutput.state, text, length);
}

}  // namespace

void iprintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list again;
    va_copy(again, ap);
    char buffer[kOutputPiece];
    int n = std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof buffer) {
        va_end(again);
        emit(buffer, static_cast<std::size_t>(n));
        return;
    }
    if (n > 0) {
        // Longer than the formatting buffer: format it whole, pass it on in parts.
        std::string text(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        va_end(again);
        // The output may unwind (a failed write): the arguments are done with.
        emit(text.data(), static_cast<std::size_t>(n));
        return;
    }
    va_end(again);
}

void iflush() { textoutput.flush(textoutput.state); }

void Printn(const char* text, std::size_t length) {
    // Pieces of 2000 bytes, each one formatted piece.
    constexpr std::size_t kChunk = 2000;
    while (length > 0) {
        std::size_t k = length < kChunk ? length : kChunk;
        iprintf("%.*s", static_cast<int>(k), text);
        text += k;
        length -= k;
    }
}

void Printf1(const char* text) { Printn(text, std::char_traits<char>::length(text)); }
