// A group of three controllers, each on a host of its own: a network namespace with a veth
// pair to a bridge in a hub namespace, all made (and removed) by the test. Each watches the
// other two. One is cut off by dropping its traffic: its veth is set down inside its namespace,
// and the others hold fixed neighbour entries for it, so that nothing answers or refuses their
// connects (no address resolution failing, no reset), as when a cable is pulled. The others
// record the loss with the four connection lines, and acknowledge it again once it is back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/free_port.h"
#include "tests/support/group_member.h"
#include "tests/support/outside_programs.h"
#include "tests/support/tcp_client.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMembers = 3;
// Names of the test's own namespaces and links begin with this, followed by the test's pid.
constexpr const char* kPrefix = "dwg";

// Runs a command line through the shell; its exit status (output to the test's stderr).
int Run(const std::string& command) {
  int status = system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Namespaces of earlier runs of this test whose process is gone (a run that was killed).
void RemoveLeftovers() {
  const std::regex ours(std::string("^") + kPrefix + "([0-9]+)[a-z][0-9a-z]*$");
  std::string list = CommandOutput("ip netns list");
  for (size_t start = 0, end; start < list.size(); start = end + 1) {
    end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    name = name.substr(0, name.find(' '));
    std::smatch m;
    if (std::regex_match(name, m, ours) && kill(std::stoi(m[1]), 0) != 0)
      Run("ip netns delete " + name);
  }
}

// The hub with its bridge, and one namespace per member with a veth to the bridge. Removed
// with everything in it when the object goes, whatever happened in between.
class TestNetwork {
 public:
  TestNetwork() : tag_(kPrefix + std::to_string(getpid())) {}
  ~TestNetwork() {
    for (const std::string& ns : made_) Run("ip netns delete " + ns);
  }
  std::string Hub() const { return tag_ + "h"; }
  std::string Host(int i) const { return tag_ + "m" + std::to_string(i); }
  std::string Veth(int i) const { return tag_ + "v" + std::to_string(i); }
  std::string Address(int i) const { return "192.0.2." + std::to_string(11 + i); }

  // false with a reason when namespaces cannot be made here.
  bool Build(std::string* why) {
    RemoveLeftovers();
    if (!Make(Hub()) || !Ok("ip -n " + Hub() + " link add br0 type bridge") ||
        !Ok("ip -n " + Hub() + " link set br0 up")) {
      *why = "cannot make network namespaces with a bridge";
      return false;
    }
    for (int i = 0; i < kMembers; ++i) {
      const std::string ns = Host(i), hubSide = "p" + std::to_string(i);
      if (!Make(ns) ||
          !Ok("ip -n " + Hub() + " link add " + hubSide + " type veth peer name " + Veth(i) +
              " netns " + ns) ||
          !Ok("ip -n " + Hub() + " link set " + hubSide + " master br0 up") ||
          !Ok("ip -n " + ns + " addr add " + Address(i) + "/24 dev " + Veth(i)) ||
          !Ok("ip -n " + ns + " link set " + Veth(i) + " up") ||
          !Ok("ip -n " + ns + " link set lo up")) {
        *why = "cannot link namespace " + ns;
        return false;
      }
    }
    // Fixed neighbour entries: a host that is cut off is not found missing by address
    // resolution, its packets are simply lost.
    for (int i = 0; i < kMembers; ++i) {
      const std::string hw =
          CommandOutput("ip netns exec " + Host(i) + " cat /sys/class/net/" + Veth(i) + "/address");
      for (int j = 0; j < kMembers; ++j)
        if (j != i && !Ok("ip -n " + Host(j) + " neigh replace " + Address(i) + " lladdr " +
                          hw.substr(0, hw.find('\n')) + " dev " + Veth(j) + " nud permanent")) {
          *why = "cannot set neighbour entries";
          return false;
        }
    }
    return true;
  }
  // Drops every packet to and from member i, or lets them through again.
  bool Cut(int i, bool cut) {
    return Ok("ip -n " + Host(i) + " link set " + Veth(i) + (cut ? " down" : " up"));
  }

 private:
  bool Ok(const std::string& command) { return Run(command) == 0; }
  bool Make(const std::string& ns) {
    if (!Ok("ip netns add " + ns)) return false;
    made_.push_back(ns);
    return true;
  }
  std::string tag_;
  std::vector<std::string> made_;
};

TEST(NamespaceGroupE2eTest, DroppedMemberIsLostWithinASweepAndBackAtTheNextReachableOnesNever) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: network namespaces cannot be made here";
  TestNetwork net;
  std::string why;
  if (!net.Build(&why)) GTEST_SKIP() << why;

  const char* const names[kMembers] = {"NSA", "NSB", "NSC"};
  const int port = FreePort();  // each member on a host of its own: one port for all
  std::vector<std::unique_ptr<GroupMember>> m;
  for (int i = 0; i < kMembers; ++i) {
    m.push_back(std::make_unique<GroupMember>(names[i]));
    m[i]->UsePort(port);
  }
  for (int i = 0; i < kMembers; ++i)
    for (int j = 0, n = 1; j < kMembers; ++j)
      if (j != i) m[i]->Watch(n++, net.Address(j), *m[j]);
  std::string ip = CommandOutput("command -v ip");
  ip = ip.substr(0, ip.find('\n'));
  for (int i = 0; i < kMembers; ++i) {
    ASSERT_TRUE(m[i]->Start({ip, "netns", "exec", net.Host(i)})) << names[i];
    m[i]->SweepWithoutPause();
  }
  // Entry n of member i, for member j.
  auto entry = [](int i, int j) { return j < i ? j + 1 : j; };
  auto status = [&](int i, int j) { return m[i]->Host("HostStatus", entry(i, j)); };
  auto all = [&](const char* want) {
    for (int i = 0; i < kMembers; ++i)
      for (int j = 0; j < kMembers; ++j)
        if (i != j && status(i, j) != want) return false;
    return true;
  };
  ASSERT_TRUE(WaitUntil([&] { return all("1"); }, 20s)) << m[0]->Log() << m[2]->Log();

  // C is cut off. A sweep of the others is under way; its poll of C, or the next one, makes
  // three attempts of up to 21 s each, one second apart.
  const auto cut = Clock::now();
  ASSERT_TRUE(net.Cut(2, true));
  const std::string head =
      "Failed to connect socket to host " + net.Address(2) + " on port " + std::to_string(port);
  auto lostBy = [&](int i) { return m[i]->Count(head + " [final]") >= 1; };
  ASSERT_TRUE(WaitUntil([&] { return lostBy(0) && lostBy(1); }, 75s)) << m[0]->Log() << m[1]->Log();
  // One sweep of at most a second plus three connects with their bound and the two pauses.
  EXPECT_LT(Clock::now() - cut, 3 * 21s + 2s + 5s);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    // The status follows the last line, after the close.
    EXPECT_TRUE(WaitUntil([&] { return status(i, 2) == "2"; }, 5s));
    const std::vector<std::string> log = m[i]->LogLines();
    int at = 0;
    for (const char* attempt : {" [first]", " [0]", " [1]", " [final]"}) {
      while (at < static_cast<int>(log.size()) && log[at].find(head + attempt) == std::string::npos)
        ++at;
      ASSERT_LT(at, static_cast<int>(log.size())) << attempt;
    }
  }

  // Back again: the next attempt of the sweep under way gets through.
  const auto back = Clock::now();
  ASSERT_TRUE(net.Cut(2, false));
  ASSERT_TRUE(WaitUntil([&] { return status(0, 2) == "1" && status(1, 2) == "1"; }, 30s))
      << m[0]->Log();
  EXPECT_LT(Clock::now() - back, 21s + 5s);

  for (int i = 0; i < kMembers; ++i) EXPECT_EQ(m[i]->Stop(), 0) << names[i];
  // A and B never counted each other lost.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(m[i]->Host("HostLossCnt", entry(i, 1 - i)), "0") << names[i];
    EXPECT_EQ(m[i]->Count("Failed to connect socket to host " + net.Address(1 - i)), 0);
    EXPECT_EQ(m[i]->Count("Failed to read socket"), 0) << m[i]->Log();
  }
}

}  // namespace
