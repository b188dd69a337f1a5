// Uploads to a real sshd on a loopback port with its own keys and configuration.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FTPSession.h"
#include "TestSupport.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

void Write(const std::string& p, const std::string& text) { std::ofstream(p) << text; }

bool RunTool(const std::vector<std::string>& argv) {
  tolva_test::ChildProcess c;
  return c.Start(argv) && c.Wait(30000) == 0;
}

class Sftp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new tolva_test::TempDir();
    const std::string d = s_dir->Path();
    ASSERT_TRUE(RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", d + "/host_key"}));
    ASSERT_TRUE(RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", d + "/client_key"}));
    ASSERT_TRUE(RunTool({"cp", d + "/client_key.pub", d + "/authorized_keys"}));
    ::mkdir("/run/sshd", 0755);  // privilege separation directory sshd insists on
    s_port = tolva_test::FreePort();
    Write(d + "/sshd_config", "Port " + std::to_string(s_port) +
                                  "\nListenAddress 127.0.0.1\nHostKey " + d + "/host_key\nPidFile " + d +
                                  "/sshd.pid\nAuthorizedKeysFile " + d +
                                  "/authorized_keys\nStrictModes no\nUsePAM no\nPasswordAuthentication yes\n"
                                  "PubkeyAuthentication yes\nPermitRootLogin yes\nSubsystem sftp internal-sftp\n"
                                  "LogLevel ERROR\n");
    s_sshd = new tolva_test::ChildProcess();
    ASSERT_TRUE(s_sshd->Start({"/usr/sbin/sshd", "-D", "-e", "-f", d + "/sshd_config"}, {}, d + "/sshd.log"));
    ASSERT_TRUE(tolva_test::WaitForPort(s_port, 10000)) << Slurp(d + "/sshd.log");
    s_clientKey = Slurp(d + "/client_key");
    std::istringstream pub(Slurp(d + "/host_key.pub"));
    std::string type;
    pub >> type >> s_hostKey;
    struct passwd* pw = getpwuid(getuid());
    s_user = pw ? pw->pw_name : "root";
  }
  static void TearDownTestSuite() {
    s_sshd->Signal(SIGTERM);
    if (s_sshd->Wait(5000) < 0) s_sshd->Kill();
    delete s_sshd;
    delete s_dir;
  }

  // A local tree: t/a.txt, t/sub/b.txt, t/empty/.
  std::string Tree(const tolva_test::TempDir& dir) {
    std::string t = dir.Path() + "/t";
    ::mkdir(t.c_str(), 0755);
    ::mkdir((t + "/sub").c_str(), 0755);
    ::mkdir((t + "/empty").c_str(), 0755);
    Write(t + "/a.txt", "alpha");
    Write(t + "/sub/b.txt", std::string(100000, 'b'));
    return t;
  }

  Plinth::FTPSession KeySession(bool verify, const std::string& key) {
    return Plinth::FTPSession("127.0.0.1", s_port, s_user, "", verify, key, s_clientKey, "");
  }

  static tolva_test::TempDir* s_dir;
  static tolva_test::ChildProcess* s_sshd;
  static int s_port;
  static std::string s_clientKey, s_hostKey, s_user;
};

tolva_test::TempDir* Sftp::s_dir = nullptr;
tolva_test::ChildProcess* Sftp::s_sshd = nullptr;
int Sftp::s_port = 0;
std::string Sftp::s_clientKey, Sftp::s_hostKey, Sftp::s_user;

class Progress : public Plinth::FTPProgressCallBack {
 public:
  void OnProgessChange(int p) override { seen.push_back(p); }
  std::vector<int> seen;
};

TEST_F(Sftp, KeyLoginUploadsATree) {
  tolva_test::TempDir local, remote;
  std::string t = Tree(local);
  Plinth::FTPSession s("127.0.0.1", s_port, s_user, "", true, s_hostKey, s_clientKey, "");
  std::vector<std::string> failed;
  Progress p;
  ASSERT_EQ(0, s.Put(t + "/", remote.Path(), failed, p));  // a trailing "/" keeps the name
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ("alpha", Slurp(remote.Path() + "/t/a.txt"));
  EXPECT_EQ(std::string(100000, 'b'), Slurp(remote.Path() + "/t/sub/b.txt"));
  EXPECT_TRUE(Exists(remote.Path() + "/t/empty"));
  ASSERT_GE(p.seen.size(), 3u);
  EXPECT_EQ(0, p.seen.front());
  EXPECT_EQ(10, p.seen[1]);
  EXPECT_EQ(100, p.seen.back());

  // A single file goes into the remote directory, which is created first.
  std::vector<std::string> none;
  ASSERT_EQ(0, s.Put(t + "/a.txt", remote.Path() + "/single", none));
  EXPECT_EQ("alpha", Slurp(remote.Path() + "/single/a.txt"));
}

TEST_F(Sftp, LinksAreFollowedButADirectoryIsListedOnce) {
  tolva_test::TempDir local, remote, elsewhere;
  std::string t = Tree(local);
  Write(elsewhere.Path() + "/c.txt", "gamma");
  ASSERT_EQ(0, ::symlink(elsewhere.Path().c_str(), (t + "/ext").c_str()));
  ASSERT_EQ(0, ::symlink("a.txt", (t + "/link.txt").c_str()));
  ASSERT_EQ(0, ::symlink("..", (t + "/sub/up").c_str()));  // a loop back to the top
  std::vector<std::string> failed;
  ASSERT_EQ(0, KeySession(true, s_hostKey).Put(t, remote.Path(), failed));
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ("alpha", Slurp(remote.Path() + "/t/link.txt"));
  EXPECT_EQ("gamma", Slurp(remote.Path() + "/t/ext/c.txt"));
  EXPECT_EQ(std::string(100000, 'b'), Slurp(remote.Path() + "/t/sub/b.txt"));
  EXPECT_FALSE(Exists(remote.Path() + "/t/sub/up")) << "the loop was followed";
}

TEST_F(Sftp, ServerKeyChecking) {
  tolva_test::TempDir local, remote;
  std::string t = Tree(local);
  std::vector<std::string> failed;
  EXPECT_EQ(0x45312D02, KeySession(true, "AAAAC3NzaC1lZDI1NTE5AAAAIOtherKey").Put(t, remote.Path(), failed));
  EXPECT_FALSE(Exists(remote.Path() + "/t"));
  EXPECT_EQ(0, KeySession(false, "anything").Put(t, remote.Path(), failed));
  EXPECT_TRUE(Exists(remote.Path() + "/t/a.txt"));
}

TEST_F(Sftp, PartialAndTotalFailures) {
  tolva_test::TempDir local, remote;
  std::string t = local.Path() + "/t";
  ::mkdir(t.c_str(), 0755);
  for (const char* f : {"a.txt", "b.txt", "c.txt"}) Write(t + "/" + f, f);
  // The remote place of c.txt is a directory, so that upload fails.
  ::mkdir((remote.Path() + "/t").c_str(), 0755);
  ::mkdir((remote.Path() + "/t/c.txt").c_str(), 0755);
  std::vector<std::string> failed;
  EXPECT_EQ(0x42008121, KeySession(true, s_hostKey).Put(t, remote.Path(), failed));
  ASSERT_EQ(1u, failed.size());
  EXPECT_EQ(t + "/c.txt", failed[0]);
  EXPECT_EQ("a.txt", Slurp(remote.Path() + "/t/a.txt"));

  failed.clear();
  EXPECT_EQ(-1, KeySession(true, s_hostKey).Put(t, remote.Path() + "/missing/deeper", failed));
  EXPECT_EQ(3u, failed.size());

  failed.clear();
  EXPECT_EQ(-1, KeySession(true, s_hostKey).Put("relative", remote.Path(), failed));
}

TEST_F(Sftp, LoginAndConnectionFailures) {
  tolva_test::TempDir local, remote;
  std::string t = Tree(local);
  std::vector<std::string> failed;
  Plinth::FTPSession wrongPassword("127.0.0.1", s_port, s_user, "not-the-password", true, s_hostKey, "", "");
  EXPECT_EQ(0x42000055, wrongPassword.Put(t, remote.Path(), failed));
  Plinth::FTPSession nobody("127.0.0.1", tolva_test::FreePort(), s_user, "", false, "", s_clientKey, "");
  EXPECT_EQ(0x42000052, nobody.Put(t, remote.Path(), failed));
  EXPECT_FALSE(Exists(remote.Path() + "/t"));
}

}  // namespace
