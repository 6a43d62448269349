// The profile calls of the settings readers (the start-up reading, the outcome check's and the
// watchdog's keys, the host table): each key read can be observed and each write-back held
// back, so that check-config runs the controller's own readers and writes nothing.
#pragma once

#include <cstddef>
#include <string>

// Told of every key the readers read and of what a start would write or make. While an
// observer is set, nothing is written back and no directory is made.
class SettingsObserver {
 public:
  virtual ~SettingsObserver() = default;
  // One key read: present is false when the key (or its file) is missing; value is the text
  // found, or the value the default gives.
  virtual void KeyRead(const char* file, const char* section, const char* key, bool present,
                       const std::string& value) = 0;
  // The reader replaced the value and a start writes value into the file.
  virtual void WouldWriteBack(const char* file, const char* section, const char* key,
                              const std::string& value) = 0;
  // A start makes this directory (one level).
  virtual void WouldMakeDirectory(const std::string& dir) = 0;
};

// Process-wide; only check-config sets one (before it reads, never while workers run).
void SetSettingsObserver(SettingsObserver* observer);
SettingsObserver* CurrentSettingsObserver();

// ReadProfileString / ReadProfileInt / WriteProfile* of the profile layer, with the same
// arguments and results, reporting to the observer; the writes do nothing while one is set.
int ReadSettingString(const char* section, const char* key, const char* def, char* buf, size_t size,
                      const char* file);
int ReadSettingInt(const char* section, const char* key, int def, const char* file);
void WriteBackSettingString(const char* section, const char* key, const char* value,
                            const char* file);
void WriteBackSettingInt(const char* section, const char* key, int value, const char* file);
