// INI profile strings on plain files: parsed on every call, written by replacing the whole
// file atomically so that a reader never sees half a file.
#include "platform/ini/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths/paths.h"
#include "platform/sys/env.h"
#include "platform/sys/unique_fd.h"

namespace {

std::mutex g_writeMutex;

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// One line of the file as the profile services see it.
struct Line {
  std::string_view text;  // without the line end
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
};

Line ParseLine(std::string_view text) {
  Line line;
  line.text = text;
  std::string_view t = Trim(text);
  if (!t.empty() && t[0] == '[') {
    size_t close = t.find(']');
    if (close != std::string_view::npos) {
      line.kind = Line::kSection;
      line.name = Trim(t.substr(1, close - 1));
    }
    return line;
  }
  if (!t.empty() && t[0] == ';') return line;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return line;
  line.kind = Line::kKey;
  line.name = Trim(t.substr(0, eq));
  line.value = Trim(t.substr(eq + 1));
  return line;
}

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t nl = content.find('\n', start);
    size_t end = nl == std::string::npos ? content.size() : nl;
    std::string_view text(content.data() + start, end - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    lines.push_back(ParseLine(text));
    start = nl == std::string::npos ? content.size() : nl + 1;
  }
  return lines;
}

// Index of the first line of the first section called name, or -1.
int FindSection(const std::vector<Line>& lines, const char* section) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == Line::kSection && EqualNoCase(lines[i].name, section))
      return static_cast<int>(i);
  return -1;
}

// One past the last line that belongs to the section starting at header.
size_t SectionEnd(const std::vector<Line>& lines, int header) {
  size_t i = static_cast<size_t>(header) + 1;
  while (i < lines.size() && lines[i].kind != Line::kSection) ++i;
  return i;
}

int FindKey(const std::vector<Line>& lines, int header, const char* key) {
  size_t end = SectionEnd(lines, header);
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
    if (lines[i].kind == Line::kKey && EqualNoCase(lines[i].name, key)) return static_cast<int>(i);
  return -1;
}

// The value of section/key, or false when the file, section or key is missing.
bool LookUp(const char* section, const char* key, const char* file, std::string* value) {
  if (!section || !key) return false;
  std::string content;
  if (GetEnv()->ReadFile(ProfileFilePath(file), &content) != FileRead::kRead) return false;
  std::vector<Line> lines = SplitLines(content);
  int header = FindSection(lines, section);
  if (header < 0) return false;
  int at = FindKey(lines, header, key);
  if (at < 0) return false;
  std::string_view v = lines[static_cast<size_t>(at)].value;
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  value->assign(v);
  return true;
}

// Writes content to a temporary file beside path, with the mode and owner of the file it
// replaces, and renames it over path: a reader sees the old or the new text, never a part.
bool ReplaceFile(const std::string& path, const std::string& content) {
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  UniqueFd file(mkostemp(name.data(), O_CLOEXEC));
  if (!file.IsOpen()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    fchmod(file.Get(), st.st_mode & 07777);
    if (fchown(file.Get(), st.st_uid, st.st_gid) != 0) {
      // Only root may give the file to another owner; the writer's own file keeps its owner.
    }
  } else {
    fchmod(file.Get(), 0644);
  }
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(file.Get(), content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == content.size();
  ok = file.Reset() == 0 && ok;
  if (ok && rename(name.data(), path.c_str()) == 0) return true;
  unlink(name.data());
  return false;
}

// Serialises writers of this process and of other processes on the file's directory.
class DirectoryWriteLock {
 public:
  explicit DirectoryWriteLock(const std::string& path) : lock_(g_writeMutex) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
    directory_.Reset(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory_.IsOpen()) flock(directory_.Get(), LOCK_EX);
  }
  // Closing the directory releases the lock.

 private:
  std::lock_guard<std::mutex> lock_;
  UniqueFd directory_;
};

}  // namespace

int ReadProfileString(const char* section, const char* key, const char* def, char* buf, size_t size,
                      const char* file) {
  if (!buf || size == 0) return 0;
  std::string value;
  if (!LookUp(section, key, file, &value)) value = def ? def : "";
  size_t n = value.size() < size - 1 ? value.size() : size - 1;
  memcpy(buf, value.data(), n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

int ReadProfileInt(const char* section, const char* key, int def, const char* file) {
  std::string value;
  if (!LookUp(section, key, file, &value)) return def;
  const char* p = value.c_str();
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long long n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    if (n > 0xFFFFFFFFLL) n = 0xFFFFFFFFLL;  // saturate instead of overflowing
  }
  // The profile services return the number as a 32-bit value; larger numbers wrap around.
  return static_cast<int>(static_cast<unsigned int>(negative ? -n : n));
}

bool WriteProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (!section) return false;
  std::string path = ProfileFilePath(file);
  DirectoryWriteLock lock(path);
  std::string content;
  FileRead found = GetEnv()->ReadFile(path, &content);
  // A file that exists but cannot be read is left as it is: writing it from nothing would
  // lose every other line.
  if (found == FileRead::kUnreadable) return false;
  bool exists = found == FileRead::kRead;
  const char* eol = (!exists || content.find("\r\n") != std::string::npos ||
                     content.find('\n') == std::string::npos)
                        ? "\r\n"
                        : "\n";
  std::vector<Line> lines = SplitLines(content);
  std::vector<std::string> out;
  out.reserve(lines.size() + 3);
  for (const Line& l : lines) out.emplace_back(l.text);

  int header = FindSection(lines, section);
  std::string keyLine = key && value ? std::string(key) + "=" + value : std::string();
  if (!key) {  // delete the whole section
    if (header < 0) return true;
    out.erase(out.begin() + header, out.begin() + static_cast<long>(SectionEnd(lines, header)));
  } else if (header < 0) {
    if (!value) return true;
    if (!out.empty() && !out.back().empty()) out.emplace_back();
    out.push_back("[" + std::string(section) + "]");
    out.push_back(keyLine);
  } else {
    int at = FindKey(lines, header, key);
    if (at >= 0 && value) {
      std::string_view old = lines[static_cast<size_t>(at)].text;
      size_t eq = old.find('=');
      out[static_cast<size_t>(at)] = std::string(Trim(old.substr(0, eq))) + "=" + value;
    } else if (at >= 0) {
      out.erase(out.begin() + at);
    } else if (value) {
      // New key after the last non-blank line of the section.
      size_t end = SectionEnd(lines, header);
      while (end > static_cast<size_t>(header) + 1 && Trim(lines[end - 1].text).empty()) --end;
      out.insert(out.begin() + static_cast<long>(end), keyLine);
    }
  }
  std::string text;
  for (const std::string& l : out) text += l + eol;
  return ReplaceFile(path, text);
}

bool WriteProfileInt(const char* section, const char* key, int value, const char* file) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return WriteProfileString(section, key, text, file);
}
