// Reading and writing initialization files (sections in brackets, one key=value per line), for
// the viewer's own config.cfg and the camera's blackbox.cfg.
//
// Every line the program does not change is kept as it was: comments, blank lines, unknown keys,
// spacing and line endings. Sections and keys match without regard to (ASCII) case; the first of
// duplicate keys counts.
#pragma once

// Copies the value of key in section into buffer (at most size - 1 characters and a NUL, cut
// when longer) and returns the number of characters copied. When the file, the section or the
// key is missing, copies defaultValue instead. Surrounding spaces, and one pair of enclosing
// quotes, are not part of a value.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                            int size, const char* path);

// Sets key in section to value. An existing key keeps its line with the new value; a missing key
// goes after the last line of its section, a missing section to the end of the file, and a
// missing file is created. The file is replaced whole (written beside it, flushed to disk and
// renamed over it), so a failure leaves the old file untouched. Returns false on failure.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path);
