// The table a language module exports: translated strings by id and translated dialog texts.
// Plain C data, so that a module is a shared library with nothing but this table in it.
#pragma once

#include "core/program_strings.h"

extern "C" {

struct LanguageDialogText {
  int dialogId;        // dialog template id
  const char* source;  // the program's own text of a control or caption, exactly
  const char* text;    // the translation, UTF-8
};

struct LanguageTable {
  int version;  // kLanguageTableVersion
  const char* name;
  const LanguageString* strings;
  int stringCount;
  const LanguageDialogText* dialogTexts;
  int dialogTextCount;
};

// The one symbol a language module exports.
typedef const LanguageTable* (*LanguageTableFn)();
}

constexpr int kLanguageTableVersion = 1;
constexpr const char* kLanguageTableSymbol = "DedurevadLanguageTable";
