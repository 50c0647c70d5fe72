#include "cli/Output.h"

#include <charconv>
#include <cmath>
#include <unistd.h>

FILE* TakeResultStream()
{
    std::fflush(stdout);
    const int original = dup(STDOUT_FILENO);
    if (original < 0)
        return stdout;
    dup2(STDERR_FILENO, STDOUT_FILENO);
    FILE* results = fdopen(original, "w");
    return results ? results : stdout;
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string JsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}
