// The AllowedClients setting: the IPv4 addresses and networks that may use the request port.
// The parser and the matcher are pure functions, shared by the settings reader, the request
// server and the operator's tools; ReadAllowedClients reads the key and reports on stderr.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One allowed network. Addresses are in host byte order (10.1.2.3 is 0x0a010203).
struct AllowedNetwork {
  uint32_t network = 0;  // the entry's address with every bit beyond the prefix cleared
  int prefix = 32;       // 0 to 32; 32 is a single address, 0 every address
};

// An entry of the text that is not an address or network: it is left out of the list.
struct RejectedEntry {
  std::string text;    // the entry as written (at most kMaxRejectedText characters, then "...")
  std::string reason;  // why, in a few words ("prefix length above 32")
};
constexpr size_t kMaxRejectedText = 64;

// The list in force.
struct AllowedClientList {
  // false: the text named no entry at all (empty, or only separators): every client is served.
  // true: only clients within networks are served; networks may be empty (nobody is), since an
  // entry that could not be read must never let in more than the entries that could.
  bool restricted = false;
  std::vector<AllowedNetwork> networks;  // in the order written; duplicates kept
  std::vector<RejectedEntry> rejected;   // in the order written
};

// Parses the value of AllowedClients. Entries are separated by commas, blanks or tabs (any
// number of them); each entry is an address "a.b.c.d" or a network "a.b.c.d/n": four decimal
// parts 0 to 255 and a prefix length 0 to 32, written without signs or leading zeros (so that
// "010.0.0.1" is not read as octal by one tool and as decimal by another). A network with bits
// set beyond its prefix ("192.168.10.5/24") stands for its network (192.168.10.0/24). Anything
// else (host names, IPv6, "10.0.0", "10.0.0.0/33", "garbage") is rejected with its reason and
// ignored. text may be null (no entry).
AllowedClientList ParseAllowedClients(const char* text);

// True when address (host byte order) may be served: the list is not restricted, or one of its
// networks holds the address.
bool IsAllowedClient(const AllowedClientList& list, uint32_t address);

// "a.b.c.d" for an address in host byte order.
std::string Ipv4Text(uint32_t address);
// The list in force as operators read it: "10.0.0.0/8, 127.0.0.1" (a /32 as a plain address);
// "" when it is not restricted, "none" when it is but no entry could be read.
std::string AllowedClientsText(const AllowedClientList& list);

// Reads AllowedClients of [Config] in dedurevad.ini (never written back) and parses it; a value
// that fills its whole buffer may have been cut, so its last entry is rejected rather than read
// as a different address. Writes one warning line to stderr per rejected entry, and the list in
// force when it is restricted, or when before (the list in force until now) was.
AllowedClientList ReadAllowedClients(const AllowedClientList& before);
