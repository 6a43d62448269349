// The AllowedClients setting: parsing the list of addresses and networks, matching a client
// against it, and reading it from dedurevad.ini with its warnings on stderr.
#include "core/allowed_clients.h"

#include <cstdio>
#include <string_view>

#include "core/ini_keys.h"
#include "platform/ini/profile.h"

namespace {

// One reason shared by every malformed entry, such as "1.2.3", "1..2.3.4" or "a.b.c.d".
constexpr const char* kNotAnEntry = "not an IPv4 address or network (a.b.c.d or a.b.c.d/n)";

// Commas and whitespace both separate entries, and a run of separators gives no empty entry.
bool IsSeparator(char c) {
  return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads a decimal number without sign or leading zero, not above max.
// nullptr on success, else the reason.
const char* ReadNumber(std::string_view digits, unsigned max, const char* tooBig, unsigned* value) {
  if (digits.empty()) return kNotAnEntry;
  for (char c : digits)
    if (c < '0' || c > '9') return kNotAnEntry;
  // Comes after the digit check, so "0x10" is not an entry while "010" is refused as ambiguous;
  // "0" alone passes.
  if (digits.size() > 1 && digits[0] == '0') return "leading zero (octal or decimal?)";
  // More than three digits counts as too big before any arithmetic, so a long run of digits cannot
  // overflow v.
  if (digits.size() > 3) return tooBig;
  unsigned v = 0;
  for (char c : digits) v = v * 10 + static_cast<unsigned>(c - '0');
  if (v > max) return tooBig;
  *value = v;
  return nullptr;
}

// One entry "a.b.c.d" or "a.b.c.d/n". nullptr on success, else the reason.
const char* ReadEntry(std::string_view entry, AllowedNetwork* out) {
  const size_t slash = entry.find('/');
  std::string_view address = entry.substr(0, slash);
  uint32_t a = 0;
  int parts = 0;
  for (;;) {
    const size_t dot = address.find('.');
    unsigned part = 0;
    if (const char* why = ReadNumber(address.substr(0, dot), 255, "address part above 255", &part))
      return why;
    a = a << 8 | part;
    ++parts;
    if (dot == std::string_view::npos) break;
    if (parts == 4) return kNotAnEntry;
    address.remove_prefix(dot + 1);
  }
  if (parts != 4) return kNotAnEntry;
  unsigned prefix = 32;
  if (slash != std::string_view::npos) {
    if (const char* why =
            ReadNumber(entry.substr(slash + 1), 32, "prefix length above 32", &prefix))
      return why;
  }
  out->prefix = static_cast<int>(prefix);
  out->network = a & (prefix == 0 ? 0u : ~0u << (32 - prefix));
  return nullptr;
}

// An entry as it may be shown: cut to kMaxRejectedText, control characters as '?'.
std::string Shown(std::string_view entry) {
  std::string text(entry.substr(0, kMaxRejectedText));
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  if (entry.size() > kMaxRejectedText) text += "...";
  return text;
}

}  // namespace

AllowedClientList ParseAllowedClients(const char* text) {
  AllowedClientList list;
  std::string_view rest = text ? text : "";
  for (;;) {
    size_t begin = 0;
    while (begin < rest.size() && IsSeparator(rest[begin])) ++begin;
    if (begin == rest.size()) break;
    size_t end = begin;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view entry = rest.substr(begin, end - begin);
    // Any entry, even a rejected one, makes the list restrictive: a value made only of bad entries
    // refuses every client.
    list.restricted = true;
    AllowedNetwork network;
    if (const char* why = ReadEntry(entry, &network))
      list.rejected.push_back({Shown(entry), why});
    else
      list.networks.push_back(network);
    rest.remove_prefix(end);
  }
  return list;
}

bool IsAllowedClient(const AllowedClientList& list, uint32_t address) {
  if (!list.restricted) return true;
  for (const AllowedNetwork& n : list.networks) {
    uint32_t mask = n.prefix == 0 ? 0u : ~0u << (32 - n.prefix);
    // The stored network already has its host bits cleared, so only the client address needs
    // masking.
    if ((address & mask) == n.network) return true;
  }
  return false;
}

std::string Ipv4Text(uint32_t address) {
  char text[16];
  snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xff,
           (address >> 8) & 0xff, address & 0xff);
  return text;
}

std::string AllowedClientsText(const AllowedClientList& list) {
  if (!list.restricted) return "";
  if (list.networks.empty()) return "none";
  std::string text;
  for (const AllowedNetwork& n : list.networks) {
    if (!text.empty()) text += ", ";
    text += Ipv4Text(n.network);
    if (n.prefix != 32) text += "/" + std::to_string(n.prefix);
  }
  return text;
}

AllowedClientList ReadAllowedClients(const AllowedClientList& before) {
  char value[kAllowedClientsMaxLength + 1];
  int length = ReadProfileString(kSectionConfig, kKeyAllowedClients, kDefaultAllowedClients, value,
                                 sizeof value, kDedurevadIni);
  std::string cut;
  if (length == kAllowedClientsMaxLength) {
    // Possibly cut in the middle of its last entry: "10.0.0.12" must not become "10.0.0.1".
    int from = length;
    while (from > 0 && !IsSeparator(value[from - 1])) --from;
    cut.assign(value + from, static_cast<size_t>(length - from));
    value[from] = '\0';
  }
  AllowedClientList list = ParseAllowedClients(value);
  if (!cut.empty()) {
    // Restrictive even when the cut tail was the only entry, so a value that is too long does not
    // allow every client.
    list.restricted = true;
    list.rejected.push_back({Shown(cut), "cut: the value is longer than " +
                                             std::to_string(kAllowedClientsMaxLength) +
                                             " characters"});
  }
  for (const RejectedEntry& r : list.rejected)
    fprintf(stderr, "dedurevad: warning: %s in %s: \"%s\" ignored: %s\n", kKeyAllowedClients,
            kDedurevadIni, r.text.c_str(), r.reason.c_str());
  // before only decides whether a change to no restriction is announced.
  if (list.restricted)
    fprintf(stderr, "dedurevad: allowed clients (%s): %s; every other client is refused\n",
            kKeyAllowedClients, AllowedClientsText(list).c_str());
  else if (before.restricted)
    fprintf(stderr, "dedurevad: allowed clients (%s): every client\n", kKeyAllowedClients);
  return list;
}
