/*
 * Provides the CLI's output helpers: a result stream kept apart from standard output, JSON
 * encoding of strings and numbers, and the final flush check. TakeResultStream must run before
 * anything else writes to stdout, since afterwards descriptor 1 points at stderr. JsonString uses
 * Utf8SequenceLength to decide, byte by byte, which text is copied through and which is escaped.
 */
#include "cli/Output.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

FILE* TakeResultStream()
{
    // Flushing first sends anything already buffered to the real standard output before descriptor
    // 1 is rerouted.
    std::fflush(stdout);
    const int original = dup(STDOUT_FILENO);
    if (original < 0)
        return stdout;
    // From here every write to descriptor 1, stdout included, lands on stderr. If dup or fdopen
    // fails, results stay on stdout.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    FILE* results = fdopen(original, "w");
    return results ? results : stdout;
}

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (1 to 4), or 0 when the byte there does not
// start one: no overlong forms, no surrogates, nothing above U+10FFFF.
size_t Utf8SequenceLength(const std::string& text, size_t i, unsigned* codePoint)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned c = byte(i);
    size_t length = 0;
    unsigned cp = 0, min = 0;
    // Lead bytes 0x80–0xC1 and 0xF5–0xFF fall to the final else and are rejected at once.
    if (c < 0x80)
        length = 1, cp = c;
    else if (c >= 0xC2 && c <= 0xDF)
        length = 2, cp = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        length = 3, cp = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        length = 4, cp = c & 0x07, min = 0x10000;
    else
        return 0;
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Example: E0 80 80 decodes to 0, below the 0x800 minimum for three bytes, so it is rejected
    // as overlong; ED A0 80 gives 0xD800, a surrogate.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *codePoint = cp;
    return length;
}

void AppendEscape(std::string& out, unsigned value)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", value);
    out += escaped;
}

} // namespace

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        unsigned cp = 0;
        const size_t length = Utf8SequenceLength(text, i, &cp);
        if (length == 0) {
            // A byte that is not UTF-8: U+DC00 plus the byte, a lone surrogate no text can hold,
            // so the bytes come back exactly (Python: surrogateescape).
            AppendEscape(out, 0xDC00u + static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // DEL and the C1 range 0x80–0x9F are escaped as well as the C0 controls below 0x20.
            if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
                AppendEscape(out, cp); // control characters
            else
                out.append(text, i, length);
        }
        i += length;
    }
    return out + "\"";
}

std::string JsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    char text[32];
    // to_chars with no format gives the shortest text that reads back to the same double; 32 bytes
    // holds any such text.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool Finish(FILE* out)
{
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(stderr, "qt350-cli: could not write the results: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}
