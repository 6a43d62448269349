// Language modules: DefaultLanguage "DT" and "FR" load the translations beside the program,
// any other value (also "dt") keeps the program's own texts, a missing module gives string 119
// with its file name and the program's own texts.
#include "ui/framework/language_module.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cstring>
#include <vector>

#include "core/ini_keys.h"
#include "core/program_strings.h"
#include "tests/unit/ui/ui_test_support.h"
#include "ui/framework/string_table.h"
#include "ui/master_dlg.h"
#include "ui/master_templates.h"
#include "ui/settings/settings_templates.h"

namespace {

// Each test gets a fresh fixture: SetUp points module lookup at the build's module directory, and
// TearDown unloads any module and clears the directory, so the next test starts with the program's
// own texts and no table active.
class LanguageModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLanguageModuleDirectory(DEDUREVAD_MODULE_DIR); }
  void TearDown() override {
    UnloadLanguageModule();
    SetLanguageModuleDirectory("");
  }
  // The value goes under the DefaultLanguage key of the config section in the program's ini file,
  // where ChooseLanguageModuleFromSettings reads it back.
  void SetLanguage(const char* value) {
    WriteIni(kDedurevadIni, kSectionConfig, kKeyDefaultLanguage, value);
  }
  // Members are built in declared order, so the temporary Windows directory exists before the
  // recorder, and both outlive every call in the test body; the recorder collects message box
  // requests so tests can check them.
  TempWindowsDir dir_;
  MessageBoxRecorder boxes_;
};

TEST_F(LanguageModuleTest, GermanModuleGivesGermanTexts) {
  SetLanguage("DT");
  // The return value tells the outcome: 1 when a module was loaded, 0 when the program's own texts
  // stay, -1 when the module file could not be loaded.
  EXPECT_EQ(ChooseLanguageModuleFromSettings(), 1);
  EXPECT_TRUE(boxes_.requests().empty());
  // String 120 is "Error" without a module (see OtherValuesKeepTheProgramsTexts), so "Fehler"
  // proves the lookup went through the German table.
  EXPECT_EQ(LoadStringText(120), "Fehler");
  EXPECT_TRUE(LoadStringText(104).startsWith("Wollen Sie die Master/Slave-Steuerung"));
  // The window is created only after the module is active, so its title and control texts are
  // taken from the German table.
  CMasterDlg window;
  window.Create();
  EXPECT_EQ(window.windowTitle(), "Zeqon Master / Slave Steuerung");
  EXPECT_EQ(window.GetDlgItemText(IDC_EXIT), "Beenden");
  EXPECT_EQ(window.GetDlgItemText(IDC_ROLE_CAPTION), "Dieser Server ist:");
  window.AfterControllerStart(true);
  window.show();
  // mkpath creates the screenshot directory with any missing parents; save would fail into a
  // directory that does not exist.
  QDir().mkpath(DEDUREVAD_SCREENSHOT_DIR);
  EXPECT_TRUE(window.grab().save(QString(DEDUREVAD_SCREENSHOT_DIR) + "/main_window_dt.png"));
}

TEST_F(LanguageModuleTest, FrenchModuleGivesFrenchTexts) {
  SetLanguage("FR");
  EXPECT_EQ(ChooseLanguageModuleFromSettings(), 1);
  EXPECT_EQ(LoadStringText(105), "Date");
  EXPECT_EQ(LoadStringText(132), QString::fromUtf8("MAÎTRE"));
  // Dialog texts are looked up by dialog id and source text, so the English "Exit" of the main
  // dialog maps to "Quitter".
  EXPECT_EQ(DialogText(IDD_MASTER_DIALOG, "Exit"), "Quitter");
}

TEST_F(LanguageModuleTest, OtherValuesKeepTheProgramsTexts) {
  // The match is exact: lower case, an empty value, a near spelling, an inner space and an unknown
  // code all give 0.
  for (const char* value : {"dt", "fr", "", "De", "D T", "EN"}) {
    SetLanguage(value);
    EXPECT_EQ(ChooseLanguageModuleFromSettings(), 0) << value;
    EXPECT_EQ(ActiveLanguageTable(), nullptr) << value;
    EXPECT_EQ(LoadStringText(120), "Error") << value;
  }
  // None of these values raises a message box; only a known code whose module is missing does.
  EXPECT_TRUE(boxes_.requests().empty());
  CMasterDlg window;
  window.Create();
  EXPECT_EQ(window.GetDlgItemText(IDC_EXIT), "Exit");
  EXPECT_EQ(window.windowTitle(), "Zeqon Master / Slave Controller");
}

TEST_F(LanguageModuleTest, MissingModuleShowsItsFileNameAndGoesOn) {
  TempWindowsDir empty;  // no modules in it (and now the Windows directory)
  SetLanguageModuleDirectory(empty.path());
  for (const char* value : {"DT", "FR"}) {
    SetLanguage(value);
    // Both known codes fail here, because the module directory and the Windows directory are both
    // the empty temporary one.
    EXPECT_EQ(ChooseLanguageModuleFromSettings(), -1);
    ASSERT_FALSE(boxes_.requests().empty());
    const MessageBoxRequest& box = boxes_.requests().back();
    // The text carries the file name that LanguageModuleFileName gives for the code, so each
    // failing code names its own file.
    EXPECT_EQ(box.text,
              QString("Failed to load resource DLL %1 !").arg(LanguageModuleFileName(value)));
    EXPECT_EQ(box.caption, "Error");
    // The masks split the type into its icon bits and its button bits: a warning icon with a
    // single OK button.
    EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(box.type & MB_TYPEMASK, MB_OK);
    // After the failure, string 102 still gives the English title, so the program carries on with
    // its own texts.
    EXPECT_EQ(LoadStringText(102), "Zeqon Master / Slave Controller");
  }
  // Exactly one box per failing code, so a failure reports only once.
  EXPECT_EQ(boxes_.requests().size(), 2u);
}

TEST_F(LanguageModuleTest, EveryStringAndDialogTextIsTranslated) {
  for (const char* value : {"DT", "FR"}) {
    // Unloading first makes sure the French pass checks the French table and not the German one
    // left from the first pass.
    UnloadLanguageModule();
    ASSERT_EQ(ChooseLanguageModule(value), 1);
    const LanguageTable* table = ActiveLanguageTable();
    // Each program string id must appear somewhere in the table's strings; found stays true once
    // any entry matches.
    for (int i = 0; i < kProgramStringCount; ++i) {
      bool found = false;
      for (int j = 0; j < table->stringCount; ++j)
        found = found || table->strings[j].id == kProgramStrings[i].id;
      EXPECT_TRUE(found) << value << " lacks string " << kProgramStrings[i].id;
    }
    // Registering the settings templates lets FindDialogTemplate return them; the master and About
    // templates are globals and go into the list directly.
    RegisterSettingsTemplates();
    std::vector<const DialogTemplate*> dialogs = {&kMasterDialogTemplate, &kAboutDialogTemplate};
    for (int id : {129, 134, 135, 136, 201}) {
      const DialogTemplate* t = FindDialogTemplate(id);
      ASSERT_NE(t, nullptr) << id;
      dialogs.push_back(t);
    }
    for (const DialogTemplate* t : dialogs) {
      std::vector<const char*> texts;
      // A dialog without a caption adds nothing; control texts go in even when null and are
      // filtered out below.
      if (t->caption) texts.push_back(t->caption);
      for (int i = 0; i < t->controlCount; ++i) texts.push_back(t->controls[i].text);
      for (const char* text : texts) {
        // The light names "Server1" to "Server9" are names, not words.
        bool lightName = strncmp(text ? text : "", "Server", 6) == 0 && strlen(text) == 7;
        // The null guard on strncmp also keeps strlen away from a null text; "Server5" has seven
        // characters and is skipped, while "Server10" would have eight and would be checked.
        if (!text || !*text || lightName) continue;
        bool found = false;
        // A text counts only if an entry has both the same dialog id and the same source text, so
        // a text shared by two dialogs needs one entry for each.
        for (int j = 0; j < table->dialogTextCount; ++j)
          found = found || (table->dialogTexts[j].dialogId == t->id &&
                            strcmp(table->dialogTexts[j].source, text) == 0);
        EXPECT_TRUE(found) << value << " lacks \"" << text << "\" of dialog " << t->id;
      }
    }
  }
}

}  // namespace
