// A language module (dedurevad_dt.so, dedurevad_fr.so): the string table and dialog texts of one
// language, picked from the translations at build time (LANGUAGE_FRENCH 0: German, 1: French).
#include "ui/framework/language_table.h"

#if LANGUAGE_FRENCH
#define PICK(german, french) french
#else
#define PICK(german, french) german
#endif

namespace {

#define LANGUAGE_STRINGS
#define STRING(id, german, french) {id, PICK(german, french)},
const LanguageString kStrings[] = {
#include "ui/resources/translations.inc"
};
#undef STRING
#undef LANGUAGE_STRINGS

#define LANGUAGE_DIALOGS
#define DIALOG(dialog, source, german, french) {dialog, source, PICK(german, french)},
const LanguageDialogText kDialogTexts[] = {
#include "ui/resources/translations.inc"
};
#undef DIALOG
#undef LANGUAGE_DIALOGS

const LanguageTable kTable = {kLanguageTableVersion,
                              LANGUAGE_NAME,
                              kStrings,
                              sizeof kStrings / sizeof kStrings[0],
                              kDialogTexts,
                              sizeof kDialogTexts / sizeof kDialogTexts[0]};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LanguageTable* DedurevadLanguageTable() {
  return &kTable;
}
