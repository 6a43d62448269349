// Language modules: the German ("DT") and French ("FR") translations, shared libraries
// installed beside the program and chosen by DefaultLanguage.
#pragma once

#include <string>

#include "ui/framework/language_table.h"

// Where the modules are looked for: the program's own directory unless set (tests set it).
void SetLanguageModuleDirectory(const std::string& dir);
std::string LanguageModuleDirectory();

// The module file for a DefaultLanguage value ("DT" -> "dedurevad_dt.so", "FR" ->
// "dedurevad_fr.so", compared with case), or nullptr for any other value.
const char* LanguageModuleFileName(const char* defaultLanguage);

// Loads the module chosen by defaultLanguage and makes it the source of all later texts.
// Returns 1 when a module was loaded, 0 when the value names none, -1 when the module could
// not be loaded: then the message of string 119 with the module's file name (caption 120,
// warning icon, OK) has been shown and the program's own texts stay in use.
int ChooseLanguageModule(const char* defaultLanguage);
// Reads DefaultLanguage of section Config in dedurevad.ini (at most 79 characters) and
// chooses the module by it.
int ChooseLanguageModuleFromSettings();

// The loaded module's table, or nullptr when the program's own texts are in use.
const LanguageTable* ActiveLanguageTable();
// Back to the program's own texts (tests; the module stays mapped until the process ends).
void UnloadLanguageModule();
