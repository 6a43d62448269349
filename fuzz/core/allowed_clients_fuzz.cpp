// Fuzzes the AllowedClients parser: every entry of the text is either one network or one
// rejection, in order, and the whole list is never more than its entries read one by one; what
// the list in force says parses back to the same networks; rejected texts are cut and clean.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/allowed_clients.h"

namespace {
void Check(bool condition) {
  if (!condition) abort();
}

bool IsSeparator(char c) {
  return strchr(",\t\r\n\v\f ", c) != nullptr && c != '\0';
}

std::vector<std::string> Entries(const std::string& text) {
  std::vector<std::string> entries;
  std::string entry;
  for (char c : text) {
    if (IsSeparator(c)) {
      if (!entry.empty()) entries.push_back(entry);
      entry.clear();
    } else {
      entry += c;
    }
  }
  if (!entry.empty()) entries.push_back(entry);
  return entries;
}

bool Same(const AllowedNetwork& a, const AllowedNetwork& b) {
  return a.network == b.network && a.prefix == b.prefix;
}

uint32_t Mask(int prefix) {
  return prefix == 0 ? 0u : ~0u << (32 - prefix);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text as the settings hand it over: up to its first NUL, at most one value's length.
  std::string text(reinterpret_cast<const char*>(data), size < 8192 ? size : 8192);
  text = text.c_str();
  const AllowedClientList list = ParseAllowedClients(text.c_str());
  const std::vector<std::string> entries = Entries(text);
  Check(list.restricted == !entries.empty());
  Check(list.networks.size() + list.rejected.size() == entries.size());

  size_t n = 0, r = 0;
  for (const std::string& entry : entries) {
    const AllowedClientList one = ParseAllowedClients(entry.c_str());
    Check(one.restricted);
    Check(one.networks.size() + one.rejected.size() == 1);
    if (one.networks.size() == 1) {
      Check(n < list.networks.size() && Same(one.networks[0], list.networks[n++]));
    } else {
      Check(r < list.rejected.size() && list.rejected[r].reason == one.rejected[0].reason);
      Check(list.rejected[r++].text == one.rejected[0].text);
    }
  }

  for (const AllowedNetwork& net : list.networks) {
    Check(net.prefix >= 0 && net.prefix <= 32);
    Check((net.network & ~Mask(net.prefix)) == 0);
    // The first and the last address of the network are in; the list lets in nothing more than
    // its networks.
    Check(IsAllowedClient(list, net.network));
    Check(IsAllowedClient(list, net.network | ~Mask(net.prefix)));
  }
  const uint32_t probe =
      size >= 4 ? static_cast<uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3]
                : 0x7f000001;
  bool inside = !list.restricted;
  for (const AllowedNetwork& net : list.networks)
    inside |= (probe & Mask(net.prefix)) == net.network;
  Check(IsAllowedClient(list, probe) == inside);

  for (const RejectedEntry& rejected : list.rejected) {
    Check(rejected.text.size() <= kMaxRejectedText + 3);
    for (char c : rejected.text) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    Check(!rejected.reason.empty());
  }

  // What the list in force says parses back to the same networks.
  const AllowedClientList again = ParseAllowedClients(AllowedClientsText(list).c_str());
  if (!list.networks.empty()) {
    Check(again.rejected.empty());
    Check(again.networks.size() == list.networks.size());
    for (size_t i = 0; i < list.networks.size(); ++i)
      Check(Same(again.networks[i], list.networks[i]));
  } else {
    Check(again.restricted == list.restricted);
  }
  return 0;
}
