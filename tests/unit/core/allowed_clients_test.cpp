// The AllowedClients list: texts against addresses inside and outside, and entries that are
// rejected without ever widening the list. (Its reading is tested with the other settings.)
#include "core/allowed_clients.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The address is returned in host byte order, which is the order IsAllowedClient is given
// throughout.
uint32_t Address(const char* dotted) {
  in_addr a = {};
  EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
  return ntohl(a.s_addr);
}

struct ListCase {
  const char* text;
  // rejected counts the entries dropped, not the text shown.
  const char* inForce;  // AllowedClientsText: "" open, "none" nobody
  size_t rejected;
  std::vector<const char*> inside;
  std::vector<const char*> outside;
};

// These addresses are probed on both the parsed list and its re-read text to show that both decide
// alike.
const char* const kAnywhere[] = {"0.0.0.0", "127.0.0.1", "10.1.2.3", "192.168.10.7",
                                 "255.255.255.255"};

TEST(AllowedClientsTest, ListTextsAgainstAddressesInsideAndOutside) {
  const ListCase cases[] = {
      {"", "", 0, {"127.0.0.1", "10.1.2.3", "0.0.0.0", "255.255.255.255"}, {}},
      {" ,, \t ,", "", 0, {"127.0.0.1", "203.0.113.9"}, {}},
      {"10.1.2.3", "10.1.2.3", 0, {"10.1.2.3"}, {"10.1.2.2", "10.1.2.4", "127.0.0.1", "3.2.1.10"}},
      {"10.1.2.3/32", "10.1.2.3", 0, {"10.1.2.3"}, {"10.1.2.2", "10.1.2.4"}},
      {"192.168.10.0/24",
       "192.168.10.0/24",
       0,
       {"192.168.10.0", "192.168.10.1", "192.168.10.255"},
       {"192.168.9.255", "192.168.11.0", "127.0.0.1"}},
      {"10.0.0.0/8",
       "10.0.0.0/8",
       0,
       {"10.0.0.0", "10.200.3.4", "10.255.255.255"},
       {"9.255.255.255", "11.0.0.0", "127.0.0.1"}},
      {"0.0.0.0/0", "0.0.0.0/0", 0, {"0.0.0.0", "127.0.0.1", "255.255.255.255"}, {}},
      {"192.168.10.5/24", "192.168.10.0/24", 0, {"192.168.10.99"}, {"192.168.11.5"}},
      {"127.0.0.1", "127.0.0.1", 0, {"127.0.0.1"}, {"127.0.0.2", "127.1.0.1", "10.1.2.3"}},
      {"192.168.10.0/24, 10.1.2.3 127.0.0.1,\t172.16.0.0/12,,",
       "192.168.10.0/24, 10.1.2.3, 127.0.0.1, 172.16.0.0/12",
       0,
       {"192.168.10.20", "10.1.2.3", "127.0.0.1", "172.31.255.255"},
       {"172.32.0.0", "10.1.2.4", "127.0.0.2"}},
      // Entries that cannot be read are ignored; a list of nothing but those lets nobody in.
      {"garbage", "none", 1, {}, {"127.0.0.1", "0.0.0.0", "10.0.0.1"}},
      {"10.0.0.0/33", "none", 1, {}, {"10.0.0.1", "127.0.0.1"}},
      {"10.0.0", "none", 1, {}, {"10.0.0.0", "127.0.0.1"}},
      {"10.0.0.0/8;127.0.0.1", "none", 1, {}, {"10.0.0.1", "127.0.0.1"}},
      {"10.0.0.0/8 garbage 10.0.0.0/33 10.0.0 256.1.1.1 010.0.0.1 10.0.0.1/ /8 ::1 host.example "
       "10.0.0.0/08 1.2.3.4.5 -1.2.3.4 +1.2.3.4 10.0.0.1/-1 1.2.3.4/8/8 1..2.3 0x0a.0.0.1 "
       "4294967295 1.2.3.4/ 12345.1.1.1",
       "10.0.0.0/8",
       20,
       {"10.0.0.1", "10.99.0.0"},
       {"127.0.0.1", "1.2.3.4", "0.0.0.0", "255.255.255.255", "11.0.0.0"}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.text);
    AllowedClientList list = ParseAllowedClients(c.text);
    EXPECT_EQ(AllowedClientsText(list), c.inForce);
    EXPECT_EQ(list.rejected.size(), c.rejected);
    for (const char* a : c.inside) EXPECT_TRUE(IsAllowedClient(list, Address(a))) << a;
    for (const char* a : c.outside) EXPECT_FALSE(IsAllowedClient(list, Address(a))) << a;
    // What the list in force says is what it does.
    AllowedClientList again = ParseAllowedClients(AllowedClientsText(list).c_str());
    // "" and "none" are labels, not entries: read back, "none" would be one rejected entry, so
    // lists without networks are skipped.
    if (list.networks.empty()) continue;
    EXPECT_TRUE(again.rejected.empty());
    for (const char* a : kAnywhere)
      EXPECT_EQ(IsAllowedClient(again, Address(a)), IsAllowedClient(list, Address(a))) << a;
  }
  // A null text gives an open list, just as "" does.
  EXPECT_FALSE(ParseAllowedClients(nullptr).restricted);
}

TEST(AllowedClientsTest, RejectedEntriesAreNamedWithTheirReason) {
  // The string is split after \x01 because a hex escape would swallow the hex digit "e" that
  // follows.
  const std::string text = "10.0.0.0/33 256.1.1.1 010.0.0.1 garbage " + std::string(100, 'x') +
                           " bad\x01"
                           "entry";
  AllowedClientList list = ParseAllowedClients(text.c_str());
  ASSERT_EQ(list.rejected.size(), 6u);
  EXPECT_EQ(list.rejected[0].text, "10.0.0.0/33");
  EXPECT_EQ(list.rejected[0].reason, "prefix length above 32");
  EXPECT_EQ(list.rejected[1].reason, "address part above 255");
  EXPECT_EQ(list.rejected[2].reason, "leading zero (octal or decimal?)");
  EXPECT_EQ(list.rejected[3].text, "garbage");
  EXPECT_EQ(list.rejected[3].reason, "not an IPv4 address or network (a.b.c.d or a.b.c.d/n)");
  // Rejected text longer than kMaxRejectedText is cut to that length and marked with "...".
  EXPECT_EQ(list.rejected[4].text, std::string(kMaxRejectedText, 'x') + "...");
  EXPECT_EQ(list.rejected[5].text, "bad?entry") << "control characters are not shown as they are";
}

}  // namespace
