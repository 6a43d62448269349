/*
 * Exports through DedurevadLanguageTable a table with one string, id 102, and no dialog texts.
 */
#include "ui/framework/language_table.h"
static const LanguageString kStrings[] = {{102, "x"}};
static const LanguageTable kTable = {kLanguageTableVersion, "x", kStrings, 1, nullptr, 0};
extern "C" __attribute__((visibility("default"))) const LanguageTable* DedurevadLanguageTable() { return &kTable; }
