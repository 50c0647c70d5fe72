#pragma once
// Builds the script text of the map page's calls. Kept apart from the view so the exact text
// can be checked without a browser.

#include <string>
#include <string_view>

// The float's exact value as a script number (shortest text that reads back as the same
// double, so the page receives precisely the single-precision value, as a 4-byte argument
// would arrive), in the C locale. False for NaN and infinities: such a call must be skipped.
bool FormatScriptFloat(float fValue, std::string* pstrOut);

// A double-quoted script string literal holding the UTF-8 text.
std::string FormatScriptString(std::string_view strText);

// One call statement "name(a,b,...)" wrapped so that a script error inside it neither shows
// anything nor stops the calls that follow.
std::string FormatScriptCall(std::string_view strFunction, std::string_view strArguments);
