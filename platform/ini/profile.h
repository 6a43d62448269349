// INI profile strings with the Windows semantics: one key per call, never cached, section and
// key names without regard to case, writes that keep every other line and replace the file
// atomically. A bare file name lies in the Windows directory (see paths.h).
#pragma once

#include <cstddef>

// Copies the value (blanks trimmed, one pair of surrounding quotes removed) or def into buf,
// cut to size - 1 characters and terminated. Returns the number of characters copied.
int ReadProfileString(const char* section, const char* key, const char* def, char* buf,
                      size_t size, const char* file);
// The decimal number at the start of the value (sign allowed, 0 when there is none),
// or def when the key or the file is missing.
int ReadProfileInt(const char* section, const char* key, int def, const char* file);
// Writes one key (adding the section or key when missing). value nullptr deletes the key,
// key nullptr deletes the whole section. Returns false when the file could not be written; a
// file that exists but cannot be read is then left exactly as it was.
bool WriteProfileString(const char* section, const char* key, const char* value, const char* file);
// Writes an integer as decimal text.
bool WriteProfileInt(const char* section, const char* key, int value, const char* file);
