// The program's own string table: the English texts of string ids 101 to 157.
// Id 135 has no text of its own; loading it gives an empty string.
#pragma once

#include "ui/framework/language_table.h"

extern const LanguageString kProgramStrings[];
extern const int kProgramStringCount;
