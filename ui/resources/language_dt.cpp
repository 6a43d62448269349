// The German language module ("DT"): dedurevad_dt.so, the string table and dialog texts.
#include "ui/framework/language_table.h"

namespace {

#define LANGUAGE_STRINGS
// Each STRING row of the included list becomes {id, german text}; the French column is dropped.
#define STRING(id, german, french) {id, german},
const LanguageString kStrings[] = {
#include "ui/resources/translations.inc"
};
#undef STRING
#undef LANGUAGE_STRINGS

#define LANGUAGE_DIALOGS
// Each DIALOG row keeps its dialog id, the source text and the German text.
#define DIALOG(dialog, source, german, french) {dialog, source, german},
const LanguageDialogText kDialogTexts[] = {
#include "ui/resources/translations.inc"
};
#undef DIALOG
#undef LANGUAGE_DIALOGS

// The counts come from sizeof, so they follow the length of the included list.
const LanguageTable kTable = {kLanguageTableVersion,
                              "Deutsch",
                              kStrings,
                              sizeof kStrings / sizeof kStrings[0],
                              kDialogTexts,
                              sizeof kDialogTexts / sizeof kDialogTexts[0]};

}  // namespace

// Unmangled and exported so a loader can look the function up by name.
extern "C" __attribute__((visibility("default"))) const LanguageTable* DedurevadLanguageTable() {
  return &kTable;
}
