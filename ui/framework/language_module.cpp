// Loading of a language module with dlopen from the program's directory, and the failure
// message when it cannot be loaded.
#include "ui/framework/language_module.h"

#include <dlfcn.h>

#include <QStringList>
#include <atomic>
#include <cstring>

#include "core/ini_keys.h"
#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "ui/framework/message_box.h"
#include "ui/framework/string_table.h"

namespace {

std::string g_moduleDirectory;
// The pointer is atomic so that a thread reading texts sees either no table or a complete one.
std::atomic<const LanguageTable*> g_activeTable{nullptr};

// Opens the module and checks its table; nullptr when either fails.
const LanguageTable* OpenModule(const std::string& path) {
  // RTLD_NOW resolves all symbols at open, so a module with unresolved symbols fails here and not
  // later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  auto fn = reinterpret_cast<LanguageTableFn>(dlsym(handle, kLanguageTableSymbol));
  const LanguageTable* table = fn ? fn() : nullptr;
  // A table of another version is rejected and its library is closed again.
  if (!table || table->version != kLanguageTableVersion) {
    dlclose(handle);
    return nullptr;
  }
  return table;  // the handle stays open for the life of the process
}

}  // namespace

void SetLanguageModuleDirectory(const std::string& dir) {
  g_moduleDirectory = dir;
}

std::string LanguageModuleDirectory() {
  // An empty directory, the initial state, means the program's directory.
  return g_moduleDirectory.empty() ? ProgramDirectory() : g_moduleDirectory;
}

const char* LanguageModuleFileName(const char* defaultLanguage) {
  if (!defaultLanguage) return nullptr;
  if (strcmp(defaultLanguage, "DT") == 0) return "dedurevad_dt.so";
  if (strcmp(defaultLanguage, "FR") == 0) return "dedurevad_fr.so";
  return nullptr;
}

int ChooseLanguageModule(const char* defaultLanguage) {
  const char* file = LanguageModuleFileName(defaultLanguage);
  // A value that names no module leaves the active table as it was.
  if (!file) return 0;
  const LanguageTable* table = OpenModule(JoinPath(LanguageModuleDirectory(), file));
  if (!table) {
    QString text = FormatMessageText(LoadStringText(119), QStringList{QString::fromUtf8(file)});
    ShowMessageBox(nullptr, text, LoadStringText(120), MB_OK | MB_ICONWARNING);
    // After a failed load, the active table is left unchanged.
    return -1;
  }
  g_activeTable = table;
  return 1;
}

int ChooseLanguageModuleFromSettings() {
  // An absent key reads as an empty string, which names no module, so the result is 0.
  char language[80];
  ReadProfileString(kSectionConfig, kKeyDefaultLanguage, "", language, sizeof language,
                    kDedurevadIni);
  return ChooseLanguageModule(language);
}

const LanguageTable* ActiveLanguageTable() {
  return g_activeTable.load();
}

void UnloadLanguageModule() {
  // The library is not closed, so tables handed out earlier stay valid.
  g_activeTable = nullptr;
}
