// The program's own string table: the English texts of string ids 101 to 157, the texts the
// window shows when no language module is loaded and the texts of the status document.
// Id 135 has no text of its own; loading it gives an empty string.
#pragma once

extern "C" {
// One string of a string table (the program's own, or a language module's).
struct LanguageString {
  int id;            // string table id (101 to 157)
  const char* text;  // UTF-8
};
}

extern const LanguageString kProgramStrings[];
extern const int kProgramStringCount;

// The program's own text of id; "" for an id without text.
const char* ProgramString(int id);
