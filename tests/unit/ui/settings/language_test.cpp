// The settings dialogs in the German and French language modules: every text of the five
// dialogs has its translation, and a dialog opened with a module shows the translated texts.
#include <QAbstractButton>
#include <QGroupBox>
#include <cstring>

#include "tests/unit/ui/settings/settings_test_support.h"
#include "ui/framework/language_module.h"
#include "ui/framework/list_ctrl.h"
#include "ui/settings/redundancy_dlg.h"
#include "ui/settings/server_list_page.h"
#include "ui/settings/settings_templates.h"

namespace {

// The five dialog templates whose caption and every non-empty control text must have a translation
// in both the German and the French module.
constexpr int kDialogs[] = {IDD_SETTINGS, IDD_SERVER_PAGE, IDD_SERVER_LIST_PAGE, IDD_ADD_SERVER,
                            IDD_REDUNDANCY};

// SetUp points module lookup at the build's language module directory. TearDown unloads whatever
// module a test chose, so no module stays active into the next test.
class SettingsLanguageTest : public SettingsUiTest {
 protected:
  void SetUp() override {
    SettingsUiTest::SetUp();
    SetLanguageModuleDirectory(DEDUREVAD_LANGUAGE_MODULE_DIR);
  }
  void TearDown() override {
    UnloadLanguageModule();
    SettingsUiTest::TearDown();
  }
  // A linear scan over all dialogTextCount entries. A source counts as translated only when an
  // entry has the same dialog id, an exactly equal source text and a non-empty translation, so an
  // entry with an empty text fails the check.
  static bool Translated(const LanguageTable* table, int dialog, const char* source) {
    for (int i = 0; i < table->dialogTextCount; ++i) {
      const LanguageDialogText& t = table->dialogTexts[i];
      if (t.dialogId == dialog && strcmp(t.source, source) == 0 && t.text[0]) return true;
    }
    return false;
  }
};

TEST_F(SettingsLanguageTest, EveryDialogTextHasItsTranslation) {
  for (const char* language : {"DT", "FR"}) {
    ASSERT_EQ(ChooseLanguageModule(language), 1) << language;
    const LanguageTable* table = ActiveLanguageTable();
    ASSERT_NE(table, nullptr);
    for (int id : kDialogs) {
      const DialogTemplate* t = SettingsTemplate(id);
      ASSERT_NE(t, nullptr) << id;
      // A template without a caption (null) has no caption to check.
      if (t->caption) {
        EXPECT_TRUE(Translated(table, id, t->caption)) << language << " " << id;
      }
      for (int i = 0; i < t->controlCount; ++i) {
        const char* text = t->controls[i].text;
        // Controls with a null or empty text have nothing to translate and are skipped.
        if (text && text[0]) {
          EXPECT_TRUE(Translated(table, id, text)) << language << " " << id << " " << text;
        }
      }
    }
    // The status text of the local server's row is not a template control text, so it is checked
    // on its own under the list page's dialog id.
    EXPECT_TRUE(Translated(table, IDD_SERVER_LIST_PAGE, "Local Server")) << language;
    // Unloaded before the next language is chosen, so each pass measures only its own module.
    UnloadLanguageModule();
  }
}

TEST_F(SettingsLanguageTest, GermanDialogsShowGermanTexts) {
  ASSERT_EQ(ChooseLanguageModule("DT"), 1);
  CRedundancyDlg dlg;
  dlg.Create();
  EXPECT_EQ(dlg.windowTitle(), "Master / Slave Konfiguration");
  EXPECT_EQ(dlg.Item<QAbstractButton>(IDCANCEL)->text(), "Abbrechen");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_FIRST_ALARM_LABEL), "Erster Alarm:");

  // Slot 1 is the local server's row and shows the local status text; BETA has no host entry and
  // shows the no-watchdog text.
  Slot(1, "SERVER1", "10.0.0.1");
  Slot(2, "BETA", "10.0.0.2");
  QWidget host;
  CServerListPage page;  // destroyed before its host
  page.CreateChild(&host);
  CListCtrl* list = page.ServerList();
  EXPECT_EQ(list->headerItem()->text(0), "Server-Name");
  EXPECT_EQ(list->headerItem()->text(1), "Standort");
  ASSERT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(list->GetItemText(0, 3), "Lokaler Server");
  EXPECT_EQ(list->GetItemText(1, 3), "Kein Watchdog");
}

}  // namespace
