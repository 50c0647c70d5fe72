// Where the command-line tool writes its results.
//
// The reader prints its diagnostics on standard output, as the viewer does. The tool moves those
// to standard error so that its own output (JSON, chunk lists, GPX) stays clean.
#pragma once

#include <cstdio>
#include <string>

// Redirects file descriptor 1 to standard error and returns a stream on the original standard
// output. Call once at start-up.
FILE* TakeResultStream();

// Text as a JSON string literal (quotes included): UTF-8 as it is, control characters escaped,
// and each byte that is not valid UTF-8 as \uDCXX (U+DC00 plus the byte), which no valid text
// holds, so the bytes can be recovered exactly.
std::string JsonString(const std::string& text);
// A double in JSON: shortest text that reads back to the same value; null for NaN or infinity.
std::string JsonNumber(double value);

// Flushes the results; false (with a message on standard error) when they could not be written.
bool Finish(FILE* out);
