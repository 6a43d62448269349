// The serial line settings text parser: key=value words or the comma-separated older form,
// each value checked, nothing changed unless the whole text reads.
#include "lib/comm_settings.h"

#include <strings.h>

#include <cstring>

namespace {

constexpr int kMaxBaud = 4000000;
constexpr int kWordSize = 32;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Digits only, 1 to kMaxBaud; the two-digit short forms of the old mode command are widened.
int ReadBaud(const char* word, int* baud) {
  if (*word == '\0' || strlen(word) > 7) return 0;
  long value = 0;
  for (const char* p = word; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
  }
  static const int kShort[][2] = {{11, 110},  {15, 150},  {30, 300},  {60, 600},  {12, 1200},
                                  {24, 2400}, {48, 4800}, {96, 9600}, {19, 19200}};
  for (const auto& entry : kShort) {
    if (value == entry[0]) value = entry[1];
  }
  if (value < 1 || value > kMaxBaud) return 0;
  *baud = static_cast<int>(value);
  return 1;
}

int ReadParity(const char* word, int* parity) {
  if (word[0] == '\0' || word[1] != '\0') return 0;
  switch (word[0]) {
    case 'n':
    case 'N':
      *parity = kParityNone;
      return 1;
    case 'o':
    case 'O':
      *parity = kParityOdd;
      return 1;
    case 'e':
    case 'E':
      *parity = kParityEven;
      return 1;
    case 'm':
    case 'M':
      *parity = kParityMark;
      return 1;
    case 's':
    case 'S':
      *parity = kParitySpace;
      return 1;
    default:
      return 0;
  }
}

int ReadDataBits(const char* word, int* dataBits) {
  if (word[0] < '5' || word[0] > '8' || word[1] != '\0') return 0;
  *dataBits = word[0] - '0';
  return 1;
}

int ReadStopBits(const char* word, int* stopBits) {
  if (strcmp(word, "1") == 0)
    *stopBits = kStopOne;
  else if (strcmp(word, "1.5") == 0)
    *stopBits = kStopOneAndHalf;
  else if (strcmp(word, "2") == 0)
    *stopBits = kStopTwo;
  else
    return 0;
  return 1;
}

bool IsOneOf(const char* word, const char* const* choices) {
  for (; *choices != nullptr; ++choices) {
    if (strcasecmp(word, *choices) == 0) return true;
  }
  return false;
}

// Copies the next word ended by one of the stop characters (or the end) into out, cut never:
// a word longer than the buffer fails. Returns the position after the word, or null.
const char* TakeWord(const char* p, const char* stops, char* out) {
  int n = 0;
  while (*p != '\0' && strchr(stops, *p) == nullptr) {
    if (n == kWordSize - 1) return nullptr;
    out[n++] = *p++;
  }
  out[n] = '\0';
  return p;
}

// Trims blanks at the end of a word in place.
void TrimEnd(char* word) {
  size_t n = strlen(word);
  while (n > 0 && IsBlank(word[n - 1])) word[--n] = '\0';
}

struct Parsed {
  CommSettings values;
  int stopGiven;
};

int ReadKeyValue(const char* key, const char* value, Parsed* out) {
  static const char* const kOnOff[] = {"on", "off", nullptr};
  static const char* const kDtr[] = {"on", "off", "hs", nullptr};
  static const char* const kRts[] = {"on", "off", "hs", "tg", nullptr};
  if (strcasecmp(key, "baud") == 0) return ReadBaud(value, &out->values.baud);
  if (strcasecmp(key, "parity") == 0) return ReadParity(value, &out->values.parity);
  if (strcasecmp(key, "data") == 0) return ReadDataBits(value, &out->values.dataBits);
  if (strcasecmp(key, "stop") == 0) {
    out->stopGiven = 1;
    return ReadStopBits(value, &out->values.stopBits);
  }
  if (strcasecmp(key, "dtr") == 0) return IsOneOf(value, kDtr);
  if (strcasecmp(key, "rts") == 0) return IsOneOf(value, kRts);
  static const char* const kFlags[] = {"to", "xon", "odsr", "octs", "idsr", nullptr};
  if (IsOneOf(key, kFlags)) return IsOneOf(value, kOnOff);
  return 0;
}

// "baud=9600 parity=N data=8 stop=1": words separated by blanks, each key=value.
int ReadKeyForm(const char* p, Parsed* out) {
  char key[kWordSize];
  char value[kWordSize];
  int words = 0;
  for (p = SkipBlanks(p); *p != '\0'; p = SkipBlanks(p)) {
    p = TakeWord(p, "= \t\r\n", key);
    if (p == nullptr || *p != '=' || key[0] == '\0') return 0;
    p = TakeWord(p + 1, " \t\r\n", value);
    if (p == nullptr || !ReadKeyValue(key, value, out)) return 0;
    ++words;
  }
  return words > 0;
}

// "9600,n,8,1[,x|p]": up to five comma-separated fields, empty fields keep their value.
int ReadCommaForm(const char* p, Parsed* out) {
  char field[kWordSize];
  for (int index = 0; index < 5; ++index) {
    p = TakeWord(SkipBlanks(p), ",", field);
    if (p == nullptr) return 0;
    TrimEnd(field);
    if (index == 0 && field[0] == '\0') return 0;
    if (field[0] != '\0') {
      int ok = 0;
      switch (index) {
        case 0:
          ok = ReadBaud(field, &out->values.baud);
          break;
        case 1:
          ok = ReadParity(field, &out->values.parity);
          break;
        case 2:
          ok = ReadDataBits(field, &out->values.dataBits);
          break;
        case 3:
          out->stopGiven = 1;
          ok = ReadStopBits(field, &out->values.stopBits);
          break;
        default:
          ok = (field[1] == '\0' && strchr("xXpP", field[0]) != nullptr);
          break;
      }
      if (!ok) return 0;
    }
    if (*p == '\0') return 1;
    ++p;  // the comma
  }
  return 0;  // more than five fields
}

// Skips a leading device name such as "COM1:" and the blanks after it.
const char* SkipDeviceName(const char* p) {
  p = SkipBlanks(p);
  if (strncasecmp(p, "com", 3) != 0) return p;
  const char* q = p + 3;
  if (*q < '0' || *q > '9') return p;
  while (*q >= '0' && *q <= '9') ++q;
  if (*q != ':') return p;
  return SkipBlanks(q + 1);
}

}  // namespace

int ParseCommSettings(const char* text, CommSettings* settings) {
  if (text == nullptr || settings == nullptr) return 0;
  Parsed parsed = {*settings, 0};
  const char* p = SkipDeviceName(text);
  if (*p == '\0') return 0;
  int ok = strchr(p, '=') != nullptr ? ReadKeyForm(p, &parsed) : ReadCommaForm(p, &parsed);
  if (!ok) return 0;
  if (parsed.values.baud == 110 && !parsed.stopGiven) parsed.values.stopBits = kStopTwo;
  *settings = parsed.values;
  return 1;
}
