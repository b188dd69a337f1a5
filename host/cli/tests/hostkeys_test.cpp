// The known-hosts store, read back by ssh-keygen as an independent reader.
#include <gtest/gtest.h>

#include <sstream>

#include "CliHostKeys.h"
#include "CliSimPeer.h"
#include "TestSupport.h"

namespace {

using ZetoCli::KnownHostsStore;

struct PubKey {
  std::string type, b64;
};

// A .pub file holds "type base64 comment" on one line. Extraction splits on white space, so the
// first two words fill the struct and the comment is left unread.
PubKey Pub(const std::string& keyPath) {
  std::istringstream in(tolva_test::ReadFile(keyPath + ".pub"));
  PubKey k;
  in >> k.type >> k.b64;
  return k;
}

TEST(KnownHosts, FirstSeenChangedAndReplaced) {
  tolva_test::TempDir dir;
  const PubKey a = Pub(tolva_test::MakeSshHostKey(dir.Path(), "a"));
  const PubKey b = Pub(tolva_test::MakeSshHostKey(dir.Path(), "b"));
  ASSERT_FALSE(a.b64.empty());
  const std::string path = dir.File("sub/dir/known_hosts");  // folders are made on first save
  KnownHostsStore store(path);
  // The port is part of the name, so two SSH servers on one address have separate entries. Port 22
  // is left off together with the brackets.
  const std::string host = KnownHostsStore::HostName("127.0.0.1", 2222);
  EXPECT_EQ("[127.0.0.1]:2222", host);
  EXPECT_EQ("10.0.0.1", KnownHostsStore::HostName("10.0.0.1", 22));

  EXPECT_EQ(KnownHostsStore::Match::Unknown, store.Check(host, a.type, a.b64)) << "no file yet";
  ASSERT_EQ(0, store.Save(host, a.type, a.b64));
  // Lines it did not write, and other hosts' lines, survive every save.
  std::string text = tolva_test::ReadFile(path);
  // Puts three lines ahead of the saved one: a comment, a hashed entry, and a line that names port
  // 2223 and this host together with key b. The host now has two lines with different keys, a and
  // b.
  tolva_test::WriteFile(path, "# operator note\n|1|hashed= ssh-ed25519 AAAA\n[127.0.0.1]:2223," + host + " " + b.type +
                                  " " + b.b64 + "\n" + text);
  EXPECT_EQ(KnownHostsStore::Match::Known, store.Check(host, a.type, a.b64)) << "one of the host's lines matches";
  EXPECT_EQ(KnownHostsStore::Match::Unknown, store.Check("[127.0.0.1]:2224", a.type, a.b64));
  // Port 2223 is named on the shared line with key b, so key a is a change there. Port 2224 above
  // has no line at all and stays unknown.
  EXPECT_EQ(KnownHostsStore::Match::Changed, store.Check("[127.0.0.1]:2223", a.type, a.b64));
  EXPECT_EQ(KnownHostsStore::Match::Changed, store.Check(host, "ssh-rsa", "AAAAother"))
      << "a key of another type counts as a change";

  // Saving b has to drop the host's line with key a, while the shared line already carries b and
  // must stay for port 2223.
  ASSERT_EQ(0, store.Save(host, b.type, b.b64));
  EXPECT_EQ(KnownHostsStore::Match::Known, store.Check(host, b.type, b.b64));
  EXPECT_EQ(KnownHostsStore::Match::Changed, store.Check(host, a.type, a.b64)) << "the old key is gone";
  EXPECT_EQ(KnownHostsStore::Match::Known, store.Check("[127.0.0.1]:2223", b.type, b.b64)) << "the shared line kept";
  text = tolva_test::ReadFile(path);
  EXPECT_NE(std::string::npos, text.find("# operator note\n"));
  EXPECT_NE(std::string::npos, text.find("|1|hashed= ssh-ed25519 AAAA\n"));

  // ssh-keygen finds the saved key under the host's name.
  std::string out;
  ASSERT_EQ(0, tolva_test::RunToEnd({"ssh-keygen", "-F", host, "-f", path}, {}, dir.File("kg.log"), 30000, out));
  EXPECT_NE(std::string::npos, out.find(b.b64)) << out;
}

TEST(KnownHosts, PolicyNames) {
  ZetoCli::HostKeyPolicy p;
  EXPECT_TRUE(ZetoCli::ParseHostKeyPolicy("save-new", p));
  EXPECT_EQ(ZetoCli::HostKeyPolicy::SaveNew, p);
  EXPECT_TRUE(ZetoCli::ParseHostKeyPolicy("refuse-new", p));
  EXPECT_EQ(ZetoCli::HostKeyPolicy::RefuseNew, p);
  EXPECT_TRUE(ZetoCli::ParseHostKeyPolicy("accept-all", p));
  EXPECT_EQ(ZetoCli::HostKeyPolicy::AcceptAll, p);
  EXPECT_FALSE(ZetoCli::ParseHostKeyPolicy("yes", p));
  // A refused name still writes the output: p held AcceptAll from the call before and is SaveNew
  // now. Callers have to look at the return value to tell a bad name from the default.
  EXPECT_EQ(ZetoCli::HostKeyPolicy::SaveNew, p);
  EXPECT_TRUE(ZetoCli::ParseHostKeyPolicy("", p)) << "no setting: the default";
  EXPECT_EQ(ZetoCli::HostKeyPolicy::SaveNew, p);
}

}  // namespace
