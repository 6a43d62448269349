// The settings readers' profile calls with their observer.
#include "core/settings_access.h"

#include <atomic>
#include <string>

#include "platform/ini/profile.h"

namespace {
// SetSettingsObserver stores into this atomic, and every reader loads from it, so no lock is
// taken. The observer is not owned here.
std::atomic<SettingsObserver*> g_observer{nullptr};

// A default no value can equal: tells a missing key from an empty one.
constexpr const char* kMissing = "\x01missing\x01";

// Whether the key is in the file, and its text (cut to size - 1 as the reader cuts it).
bool Probe(const char* section, const char* key, const char* file, size_t size, std::string* text) {
  // The buffer is at least 16 bytes so that kMissing always fits uncut. A cut sentinel would not
  // compare equal, and a missing key would then look present.
  std::string buf(size < 16 ? 16 : size, '\0');
  ReadProfileString(section, key, kMissing, buf.data(), buf.size(), file);
  // Copying up to the first NUL drops the zero padding left in the buffer.
  text->assign(buf.c_str());
  return *text != kMissing;
}
}  // namespace

void SetSettingsObserver(SettingsObserver* observer) {
  g_observer = observer;
}

SettingsObserver* CurrentSettingsObserver() {
  return g_observer.load();
}

int ReadSettingString(const char* section, const char* key, const char* def, char* buf, size_t size,
                      const char* file) {
  // The real read comes first and uses the caller's default. The probe reads the same key a second
  // time, only to learn whether it is present. The observer is shown buf, which is the value the
  // caller actually gets.
  int length = ReadProfileString(section, key, def, buf, size, file);
  if (SettingsObserver* o = g_observer.load()) {
    std::string text;
    bool present = Probe(section, key, file, size, &text);
    o->KeyRead(file, section, key, present, buf);
  }
  return length;
}

int ReadSettingInt(const char* section, const char* key, int def, const char* file) {
  int value = ReadProfileInt(section, key, def, file);
  if (SettingsObserver* o = g_observer.load()) {
    std::string text;
    // Example: a missing key with def 7 reports present false and "7". A present key whose text is
    // not exactly the parsed number is reported with that text appended.
    bool present = Probe(section, key, file, 256, &text);
    std::string shown = std::to_string(value);
    if (present && text != shown) shown += " (\"" + text + "\" in the file)";
    o->KeyRead(file, section, key, present, shown);
  }
  return value;
}

void WriteBackSettingString(const char* section, const char* key, const char* value,
                            const char* file) {
  // While an observer is set, a write-back is only reported and the file stays untouched.
  if (SettingsObserver* o = g_observer.load())
    o->WouldWriteBack(file, section, key, value);
  else
    WriteProfileString(section, key, value, file);
}

void WriteBackSettingInt(const char* section, const char* key, int value, const char* file) {
  // The value is passed to the observer as decimal text.
  if (SettingsObserver* o = g_observer.load())
    o->WouldWriteBack(file, section, key, std::to_string(value));
  else
    WriteProfileInt(section, key, value, file);
}
