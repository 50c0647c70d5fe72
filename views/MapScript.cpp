/*
 * Builds script source text: a float literal, a double-quoted string literal, and a call wrapped
 * in try/catch. String escaping keeps quotes, control bytes, line separators and '<' from ending
 * the literal or a surrounding script element early.
 */
#include "views/MapScript.h"

#include <charconv>
#include <cmath>
#include <cstdio>

bool FormatScriptFloat(float fValue, std::string* pstrOut)
{
    // NaN and infinities have no literal; false is returned and *pstrOut is left as it was.
    if (!std::isfinite(fValue))
        return false;
    char buf[64];
    // Widening to double is exact; to_chars never looks at the locale.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(fValue));
    if (ec != std::errc())
        return false;
    pstrOut->assign(buf, end);
    return true;
}

std::string FormatScriptString(std::string_view strText)
{
    std::string out;
    out.reserve(strText.size() + 2);
    out += '"';
    for (size_t i = 0; i < strText.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(strText[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': out += "\\x3c"; break; // never closes a surrounding <script> element
        default:
            if (c < 0x20 || c == 0x7f) {
                char esc[8];
                // Example: byte 0x01 becomes \x01.
                std::snprintf(esc, sizeof esc, "\\x%02x", c);
                out += esc;
            } else if (c == 0xe2 && i + 2 < strText.size() && static_cast<unsigned char>(strText[i + 1]) == 0x80
                       && (static_cast<unsigned char>(strText[i + 2]) == 0xa8
                           || static_cast<unsigned char>(strText[i + 2]) == 0xa9)) {
                // Line and paragraph separators end a line in older script engines.
                out += static_cast<unsigned char>(strText[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
                i += 2;
            } else {
                // Other bytes, including the rest of UTF-8, are copied unchanged.
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string FormatScriptCall(std::string_view strFunction, std::string_view strArguments)
{
    // The arguments are inserted verbatim, so they must already be formatted by the helpers above.
    // Any exception the call throws is swallowed, and the trailing newline ends each statement.
    std::string out = "try{";
    out += strFunction;
    out += '(';
    out += strArguments;
    out += ")}catch(e){}\n";
    return out;
}
