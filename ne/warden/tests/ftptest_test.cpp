// The FTP server test of 4193210 against pyftpdlib (Debian's, hence
// /usr/bin/python3) on a loopback port, and SFTP against sshd (key login) and
// an asyncssh server with a password of its own (password login). The
// passwords travel RSA-encrypted with the system key pair, which this
// process fetches from a device access process serving 4193199 as the
// management centre (3001), its key made by openssl in the secure settings.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <thread>

#include "Appender.h"
#include "AutoPassword.h"
#include "BootTestSupport.h"
#include "FtpServerTest.h"
#include "LogEvent.h"
#include "LogFactory.h"
#include "LogProcess.h"
#include "Logger.h"
#include "PlinthProcess.h"
#include "SecureSetting.h"
#include "SysConfReader.h"
#include "TRsaAlgorithm.h"
#include "TestSupport.h"
#include "WardenRsaKey.h"
#include "WardenSecurity.h"
#include "ZETOAESCipher.h"
#include "ZETOCommonUtils.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"

namespace {

bool WaitFor(const std::string& f) {
  for (int i = 0; i < 800 && !tolva_test::FileExists(f); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return tolva_test::FileExists(f);
}

bool PortOpen(int port) {
  std::string out;
  return tolva_test::RunToEnd({"/usr/bin/python3", "-c",
                               "import socket;socket.create_connection(('127.0.0.1'," + std::to_string(port) + "),1)"},
                              {}, "/dev/null", 5000, out) == 0;
}

struct World {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  tolva_test::ChildProcess keySource, ftpd;
  int ftpPort = 0;
  std::string root;
  bool ok = false;
  World() {
    if (!nats.Start()) return;
    const std::string conf = nats.WriteDeployFile();
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) return;
    const std::string keys = dir.File("keys/tolva.key");
    ZetoKeyStore::Instance().SetPath(keys);
    ZETOSetting::SecureSetting::Instance()->SetPath(dir.File("secure.conf"));
    const std::string pem = dir.File("key.pem");
    std::string out;
    if (tolva_test::RunToEnd({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                              "-aes-256-cbc", "-pass", "pass:pw", "-out", pem},
                             {}, dir.File("openssl.out"), 60000, out) != 0)
      return;
    std::string cipher;
    ZETOAESCipher::encryptEx("pw", cipher, 19);
    ZETOSetting::SecureSetting::Instance()->SetParam(Warden::kRsaKeyPassPath, "privateKeyPassword=" + cipher);
    ZETOSetting::SecureSetting::Instance()->SetParam(Warden::kRsaPemPath,
                                                     ZETOCommonUtils::base64Encode(tolva_test::ReadFile(pem)));
    if (!keySource.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "svctestboot"},
                         {"APP_CONF_FILE=" + conf, "APP_ROOT=" + dir.Path(), "SVCBOOT_PROC=3001",
                          "SVCBOOT_MODULES=warden", "SVCBOOT_READY=" + dir.File("3001.ready"),
                          "TOLVA_KEY_FILE=" + keys, "TOLVA_SECURE_SETTINGS=" + dir.File("secure.conf"),
                          "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                         dir.File("3001.out")) ||
        !WaitFor(dir.File("3001.ready")))
      return;
    if (!InitProcessEnv(3003, nullptr, false, 0, nullptr, true)) return;
    root = dir.File("ftproot");
    std::filesystem::create_directories(root + "/present");
    ftpPort = tolva_test::FreePort();
    if (!ftpd.Start({"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(ftpPort), "-w", "-d", root,
                     "-u", "tester", "-P", "s3cret pw"},
                    {}, dir.File("ftpd.out")))
      return;
    for (int i = 0; i < 200 && !PortOpen(ftpPort); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ok = PortOpen(ftpPort);
  }
  ~World() {
    for (tolva_test::ChildProcess* p : {&ftpd, &keySource})
      if (p->Pid() > 0) {
        p->Signal(SIGTERM);
        p->Wait(10000);
      }
  }
};

World& TheWorld() {
  static World w;
  return w;
}

std::string Rsa(const std::string& plain) {
  AutoPassword in, out;
  in.Set(plain.data(), static_cast<uint32_t>(plain.size()));
  EXPECT_EQ(0, TRsaAlgorithm::encrypt(in, out));
  return std::string(out.GetData(), out.GetLength());
}

long long RunTest(const std::string& user, const std::string& password, const std::string& path, int port,
               const std::string& ossType = "", const std::string& home = "") {
  asn_security::AsnTestFtpReq req;
  asn_security::AsnFtpInfo& f = *req.ftpInfo;
  f.ip.Set("127.0.0.1");
  f.port.Set(port);
  f.name.Set(user);
  f.password.Set(Rsa(password));
  f.path.Set(path);
  f.ossType.Set(ossType);
  if (!home.empty()) f.homePath.GetOrCreate()->Set(home);
  asn_security::AsnTestFtpRsp rsp;
  Warden::OnAsnCmd_4193210(&req, &rsp, nullptr);
  return rsp.result.Value();
}

TEST(FtpServerTest, AgainstPyftpdlib) {
  World& w = TheWorld();
  ASSERT_TRUE(w.ok) << tolva_test::ReadFile(w.dir.File("3001.out")) << tolva_test::ReadFile(w.dir.File("ftpd.out"));
  // Blanks and tabs around the path go, those inside stay.
  EXPECT_EQ(0, RunTest("tester", "s3cret pw", "  new dir\t", w.ftpPort));
  EXPECT_TRUE(std::filesystem::is_directory(w.root + "/new dir"));
  EXPECT_EQ(Warden::kFtpLoginFailed, RunTest("tester", "wrong", "present", w.ftpPort));
  EXPECT_EQ(Warden::kFtpConnectFailed, RunTest("tester", "s3cret pw", "present", tolva_test::FreePort()));
  EXPECT_EQ(Warden::kFtpDirMissing, RunTest("tester", "s3cret pw", "absent", w.ftpPort, "kolnad.not_mkdir"));
  EXPECT_FALSE(std::filesystem::exists(w.root + "/absent"));
  // The management host's own server: the local test file must be listed.
  EXPECT_EQ(0, RunTest("tester", "s3cret pw", "present", w.ftpPort, "0", w.root));
  EXPECT_FALSE(std::filesystem::exists(w.root + "/present/testftp.temp"));
  // A home path the server does not serve: the file is not listed.
  std::filesystem::create_directories(w.dir.File("elsewhere/present"));
  EXPECT_EQ(Warden::kFtpDirMissing, RunTest("tester", "s3cret pw", "present", w.ftpPort, "0", w.dir.File("elsewhere")));
  // One that cannot be written.
  EXPECT_EQ(Warden::kFtpMkdirFailed, RunTest("tester", "s3cret pw", "present", w.ftpPort, "0", w.dir.File("nowhere")));
}

// A server that lists names with their directory's path: the local test
// file is found all the same.
TEST(FtpServerTest, AServerListingPathPrefixedNames) {
  World& w = TheWorld();
  ASSERT_TRUE(w.ok);
  const char* source = std::getenv("TOLVA_SOURCE_DIR");
  ASSERT_NE(nullptr, source);
  const std::string root = w.dir.File("prefixed");
  std::filesystem::create_directories(root + "/present");
  const int port = tolva_test::FreePort();
  tolva_test::ChildProcess ftpd;
  ASSERT_TRUE(ftpd.Start({"/usr/bin/python3", std::string(source) + "/ne/warden/tests/ftpd_prefixed.py",
                          std::to_string(port), root, w.dir.File("prefixed.ready")},
                         {"FTPD_USER=tester", "FTPD_PASSWORD=s3cret pw"}, w.dir.File("prefixed.out")));
  ASSERT_TRUE(WaitFor(w.dir.File("prefixed.ready"))) << tolva_test::ReadFile(w.dir.File("prefixed.out"));
  EXPECT_EQ(0, RunTest("tester", "s3cret pw", "present", port, "0", root));
  EXPECT_FALSE(std::filesystem::exists(root + "/present/testftp.temp"));
  ftpd.Signal(SIGTERM);
  ftpd.Wait(10000);
}

// A server that leaves the listing's data connection silent: the test ends
// on the program's socket time-out, as a failure after the login, instead of
// waiting for the server.
TEST(FtpServerTest, AServerLeavingTheListingSilent) {
  World& w = TheWorld();
  ASSERT_TRUE(w.ok);
  const char* source = std::getenv("TOLVA_SOURCE_DIR");
  ASSERT_NE(nullptr, source);
  const std::string root = w.dir.File("silent");
  std::filesystem::create_directories(root + "/present");
  const int port = tolva_test::FreePort();
  tolva_test::ChildProcess ftpd;
  ASSERT_TRUE(ftpd.Start({"/usr/bin/python3", std::string(source) + "/ne/warden/tests/ftpd_silent_listing.py",
                          std::to_string(port), root, w.dir.File("silent.ready")},
                         {"FTPD_USER=tester", "FTPD_PASSWORD=s3cret pw"}, w.dir.File("silent.out")));
  ASSERT_TRUE(WaitFor(w.dir.File("silent.ready"))) << tolva_test::ReadFile(w.dir.File("silent.out"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Warden::kFtpLoginFailed, RunTest("tester", "s3cret pw", "present", port));
  // Well before the server would give the connection up.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count(), 60);
  ftpd.Signal(SIGTERM);
  ftpd.Wait(10000);
}

// An FTP server that streams COUNT lines (0: without end) as the names of a
// listing (`what` "listing") or as its multi-line welcome ("welcome").
struct LongOutput {
  tolva_test::ChildProcess ftpd;
  int port = tolva_test::FreePort();
  bool ok = false;
  LongOutput(World& w, const std::string& name, const std::string& what, int count) {
    const char* source = std::getenv("TOLVA_SOURCE_DIR");
    if (source == nullptr) return;
    const std::string root = w.dir.File(name);
    std::filesystem::create_directories(root + "/present");
    const std::string ready = w.dir.File(name + ".ready");
    ok = ftpd.Start({"/usr/bin/python3", std::string(source) + "/ne/warden/tests/ftpd_long_output.py",
                     std::to_string(port), root, ready, what, std::to_string(count)},
                    {"FTPD_USER=tester", "FTPD_PASSWORD=s3cret pw"}, w.dir.File(name + ".out")) &&
         WaitFor(ready);
  }
  ~LongOutput() {
    if (ftpd.Pid() > 0) {
      ftpd.Signal(SIGTERM);
      ftpd.Wait(10000);
    }
  }
};

// The listing is read up to 100000 names: one more fails the test as a
// failed listing (after the login).
TEST(FtpServerTest, AListingUpToItsBound) {
  World& w = TheWorld();
  ASSERT_TRUE(w.ok);
  struct Case {
    int names;
    long long code;
  } cases[] = {{99999, 0}, {100000, 0}, {100001, Warden::kFtpLoginFailed}, {250000, Warden::kFtpLoginFailed}};
  for (const Case& c : cases) {
    LongOutput server(w, "listing" + std::to_string(c.names), "listing", c.names);
    ASSERT_TRUE(server.ok) << c.names;
    EXPECT_EQ(c.code, RunTest("tester", "s3cret pw", "present", server.port)) << c.names;
  }
}

// A server that streams names without end: the test stops reading at the
// bound and ends as a failed listing.
TEST(FtpServerTest, AServerStreamingAnEndlessListing) {
  World& w = TheWorld();
  ASSERT_TRUE(w.ok);
  LongOutput server(w, "endless", "listing", 0);
  ASSERT_TRUE(server.ok);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Warden::kFtpLoginFailed, RunTest("tester", "s3cret pw", "present", server.port));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count(), 60);
}

// A welcome reply is read up to 1 MiB: a longer one, or one without end,
// fails the connect.
TEST(FtpServerTest, AWelcomeUpToItsBound) {
  World& w = TheWorld();
  ASSERT_TRUE(w.ok);
  struct Case {
    int lines;  // of 18 bytes each
    long long code;
  } cases[] = {{1000, 0}, {58000, 0}, {59000, Warden::kFtpConnectFailed}, {0, Warden::kFtpConnectFailed}};
  for (const Case& c : cases) {
    LongOutput server(w, "welcome" + std::to_string(c.lines), "welcome", c.lines);
    ASSERT_TRUE(server.ok) << c.lines;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.code, RunTest("tester", "s3cret pw", "present", server.port)) << c.lines;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count(), 60);
  }
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A line end in the user or the password is refused before the server hears
// of the test, so no further command reaches it.
TEST(FtpServerTest, LineEndsInTheUserOrThePassword) {
  World& w = TheWorld();
  ASSERT_TRUE(w.ok);
  struct Case {
    const char* user;
    const char* password;
    const char* injected;  // the directory the further command would make
  } cases[] = {{"tester\r\nMKD injected1", "s3cret pw", "injected1"},
               {"tester\nMKD injected2", "s3cret pw", "injected2"},
               {"tester\rMKD injected3", "s3cret pw", "injected3"},
               {"tester", "s3cret pw\r\nMKD injected4", "injected4"},
               {"tester", "s3cret pw\nMKD injected5", "injected5"},
               {"tester", "s3cret pw\rMKD injected6", "injected6"}};
  for (const Case& c : cases) {
    const size_t sessions = Count(tolva_test::ReadFile(w.dir.File("ftpd.out")), "FTP session opened");
    EXPECT_EQ(Warden::kFtpBadValue, RunTest(c.user, c.password, "present", w.ftpPort)) << c.injected;
    EXPECT_FALSE(std::filesystem::exists(w.root + "/" + c.injected)) << c.injected;
    EXPECT_EQ(sessions, Count(tolva_test::ReadFile(w.dir.File("ftpd.out")), "FTP session opened")) << c.injected;
  }
  // The session count above is read from the server's log: it does count.
  const size_t sessions = Count(tolva_test::ReadFile(w.dir.File("ftpd.out")), "FTP session opened");
  EXPECT_EQ(0, RunTest("tester", "s3cret pw", "present", w.ftpPort));
  for (int i = 0; i < 200 && Count(tolva_test::ReadFile(w.dir.File("ftpd.out")), "FTP session opened") == sessions; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(sessions + 1, Count(tolva_test::ReadFile(w.dir.File("ftpd.out")), "FTP session opened"));
}

TEST(FtpServerTest, RefusedValuesAndValuesThatStayData) {
  World& w = TheWorld();
  ASSERT_TRUE(w.ok);
  for (const char* user : {"a:b", "x'y", "p(q)", "u/v", "w?"})
    EXPECT_EQ(Warden::kFtpBadValue, RunTest(user, "s3cret pw", "present", w.ftpPort)) << user;
  EXPECT_EQ(Warden::kFtpBadValue, RunTest("tester", "s3cret pw", "it's", w.ftpPort));
  // Python text in a password is a password, nothing else.
  const std::string marker = w.dir.File("pwned");
  EXPECT_EQ(Warden::kFtpLoginFailed,
            RunTest("tester", "x'''; open('" + marker + "','w'); '''", "present", w.ftpPort));
  EXPECT_FALSE(tolva_test::FileExists(marker));
  // Several tests at once keep their results apart.
  long long a = -1, b = -1;
  std::thread t1([&] { a = RunTest("tester", "s3cret pw", "present", w.ftpPort); });
  std::thread t2([&] { b = RunTest("tester", "wrong", "present", w.ftpPort); });
  t1.join();
  t2.join();
  EXPECT_EQ(0, a);
  EXPECT_EQ(Warden::kFtpLoginFailed, b);
  // No description at all.
  asn_security::AsnTestFtpRsp rsp;
  Warden::OnAsnCmd_4193210(nullptr, &rsp, nullptr);
  EXPECT_EQ(Warden::kFtpNoDescription, rsp.result.Value());
}

// An SSH server the test logs in to.
struct SshPeer {
  tolva_test::TempDir dir;
  tolva_test::ChildProcess proc;
  int port = 0;
  std::string clientKey, hostLine, user;
  bool ok = false;
  ~SshPeer() {
    if (proc.Pid() > 0) {
      proc.Signal(SIGTERM);
      proc.Wait(5000);
    }
  }
};

struct Sshd : SshPeer {
  // With its SFTP subsystem.
  Sshd() {
    const std::string d = dir.Path();
    if (!tolva_test::MakeSshKey(d + "/host_key") || !tolva_test::MakeSshKey(d + "/client_key")) return;
    tolva_test::WriteFile(d + "/authorized_keys", tolva_test::ReadFile(d + "/client_key.pub"));
    port = tolva_test::FreePort();
    if (!tolva_test::StartSshd(proc, d, port, "Subsystem sftp internal-sftp\n")) return;
    clientKey = tolva_test::ReadFile(d + "/client_key");
    hostLine = tolva_test::ReadFile(d + "/host_key.pub");
    user = tolva_test::UserName();
    ok = true;
  }
};

// An sshd without an SFTP subsystem: the login succeeds, the SFTP start is
// refused.
struct SshdWithoutSftp : SshPeer {
  SshdWithoutSftp() {
    const std::string d = dir.Path();
    if (!tolva_test::MakeSshKey(d + "/host_key") || !tolva_test::MakeSshKey(d + "/client_key")) return;
    tolva_test::WriteFile(d + "/authorized_keys", tolva_test::ReadFile(d + "/client_key.pub"));
    port = tolva_test::FreePort();
    if (!tolva_test::StartSshd(proc, d, port, "")) return;
    clientKey = tolva_test::ReadFile(d + "/client_key");
    user = tolva_test::UserName();
    ok = true;
  }
};

// The process log's lines as they are delivered.
class LogLines : public AppenderSkeleton {
 public:
  bool requiresLayout() override { return false; }
  void close() override {}
  void append(const LogEvent* e) override {
    std::lock_guard<std::mutex> l(m_mutex);
    m_lines.push_back(e->m_strMessage);
  }
  // The count of lines once those logged before have come through: a line
  // of its own is logged and waited for.
  size_t Mark() {
    static int next = 0;
    const std::string marker = "log mark " + std::to_string(++next);
    LogProcess::Info(marker, LocationInfo::getLocationUnavailable());
    EXPECT_TRUE(WaitFor(0, marker));
    std::lock_guard<std::mutex> l(m_mutex);
    return m_lines.size();
  }
  std::string Since(size_t mark) {
    std::lock_guard<std::mutex> l(m_mutex);
    std::string all;
    for (size_t n = mark; n < m_lines.size(); ++n) all += m_lines[n] + "\n";
    return all;
  }
  // Waits for a line after the first `mark` that holds the text.
  bool WaitFor(size_t mark, const std::string& text) {
    for (int i = 0; i < 400; ++i) {
      {
        std::lock_guard<std::mutex> l(m_mutex);
        for (size_t n = mark; n < m_lines.size(); ++n)
          if (m_lines[n].find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

LogLines& ProcessLogLines() {
  static LogLines* lines = [] {
    auto* l = new LogLines;  // the logger owns its appenders
    LogFactory::getInstance()->getProcessLog()->addAppender(l);
    return l;
  }();
  return *lines;
}

// An SFTP server that checks a password of its own (no system account has one).
constexpr const char* kSftpPassword = "Sftp#Pw-s3cret";
struct PasswordSftpd : SshPeer {
  PasswordSftpd() {
    const std::string d = dir.Path();
    if (!tolva_test::MakeSshKey(d + "/host_key")) return;
    port = tolva_test::FreePort();
    user = "sftpuser";
    const char* source = std::getenv("TOLVA_SOURCE_DIR");
    if (source == nullptr) return;
    const std::string script = std::string(source) + "/ne/warden/tests/sftpd_password.py";
    if (!proc.Start({"/usr/bin/python3", script, std::to_string(port), d + "/host_key", d + "/ready"},
                    {"SFTPD_USER=" + user, std::string("SFTPD_PASSWORD=") + kSftpPassword, "PYTHONWARNINGS=ignore"},
                    d + "/sftpd.log"))
      return;
    if (!WaitFor(d + "/ready")) return;
    hostLine = tolva_test::ReadFile(d + "/host_key.pub");
    ok = true;
  }
};

long long Sftp(const SshPeer& d, const std::string& path, const std::string& ossType, bool withKey,
               const std::string& fingerprint, const char* authenticate = nullptr, const std::string& home = "",
               const std::string& password = "not-the-password") {
  asn_security::AsnTestFtpReq req;
  asn_security::AsnFtpInfo& f = *req.ftpInfo;
  f.ip.Set("127.0.0.1");
  f.port.Set(d.port);
  f.name.Set(d.user);
  f.password.Set(Rsa(password));
  f.protocal.Set(1);
  f.path.Set(path);
  f.ossType.Set(ossType);
  if (withKey) f.keyContent.GetOrCreate()->Set(Rsa(d.clientKey));
  if (!fingerprint.empty()) f.serverFingerprint.GetOrCreate()->Set(fingerprint);
  if (authenticate != nullptr) f.authenticateServer.GetOrCreate()->Set(authenticate);
  if (!home.empty()) f.homePath.GetOrCreate()->Set(home);
  asn_security::AsnTestFtpRsp rsp;
  Warden::OnAsnCmd_4193210(&req, &rsp, nullptr);
  return rsp.result.Value();
}

TEST(FtpServerTest, AgainstSshd) {
  World& w = TheWorld();
  ASSERT_TRUE(w.ok);
  Sshd d;
  ASSERT_TRUE(d.ok) << tolva_test::ReadFile(d.dir.File("sshd.log"));
  const std::string work = d.dir.File("work");
  EXPECT_EQ(0, Sftp(d, work, "", true, ""));
  EXPECT_TRUE(std::filesystem::is_directory(work));
  EXPECT_EQ(0, Sftp(d, work, "", true, d.hostLine, "true"));
  // Another host key: refused with the key check on, accepted with it off.
  std::string other;
  ASSERT_EQ(0, tolva_test::RunToEnd({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", d.dir.File("other")}, {},
                                    "/dev/null", 30000, other));
  const std::string otherLine = tolva_test::ReadFile(d.dir.File("other.pub"));
  EXPECT_EQ(Warden::kFtpKeyRefused, Sftp(d, work, "", true, otherLine, "true"));
  EXPECT_EQ(0, Sftp(d, work, "", true, otherLine));
  EXPECT_EQ(0, Sftp(d, work, "", true, otherLine, "false"));
  EXPECT_EQ(Warden::kFtpKeyRefused, Sftp(d, work, "", true, "", "true"));
  // A recorded key field without its key type is no OpenSSH line: refused.
  EXPECT_EQ(Warden::kFtpKeyRefused, Sftp(d, work, "", true, Plinth::GetPubKeyFromOPenSSH(d.hostLine), "true"));
  // Password login with a wrong password; a missing directory not to be made.
  EXPECT_EQ(Warden::kFtpLoginFailed, Sftp(d, work, "", false, ""));
  EXPECT_EQ(Warden::kFtpDirMissing, Sftp(d, d.dir.File("absent"), "kolnad.not_mkdir", true, ""));
  EXPECT_FALSE(std::filesystem::exists(d.dir.File("absent")));
  // A key content that does not decrypt.
  asn_security::AsnTestFtpReq req;
  req.ftpInfo->ip.Set("127.0.0.1");
  req.ftpInfo->protocal.Set(1);
  req.ftpInfo->keyContent.GetOrCreate()->Set("zz");
  asn_security::AsnTestFtpRsp rsp;
  Warden::OnAsnCmd_4193210(&req, &rsp, nullptr);
  EXPECT_EQ(Warden::kFtpKeyUndecryptable, rsp.result.Value());
}

// A server that logs the user in but does not start SFTP: a failed connect,
// logged with the library's last error like any other.
TEST(FtpServerTest, SftpRefusedByTheServerAfterTheLogin) {
  World& w = TheWorld();
  ASSERT_TRUE(w.ok);
  SshdWithoutSftp d;
  ASSERT_TRUE(d.ok) << tolva_test::ReadFile(d.dir.File("sshd.log"));
  LogLines& log = ProcessLogLines();
  const size_t mark = log.Mark();
  EXPECT_EQ(Warden::kFtpConnectFailed, Sftp(d, d.dir.File("work"), "", true, ""));
  EXPECT_TRUE(log.WaitFor(mark, "FTPConfMgr::testFTPFunc: test sftp myError=")) << log.Since(mark);
  EXPECT_FALSE(std::filesystem::exists(d.dir.File("work")));
}

TEST(FtpServerTest, SftpLevelsAndErrors) {
  struct Level {
    int process, sftp;
  } levels[] = {{1, 4}, {2, 4}, {3, 3}, {4, 3}, {5, 2}, {6, 1}, {7, 3}, {0, 3}};
  for (const Level& l : levels) EXPECT_EQ(l.sftp, Warden::MapSftpLogLevel(l.process)) << l.process;
  struct Error {
    int lib;
    const char* authenticate;
    unsigned int code;
  } errors[] = {{0x40000D, "true", Warden::kFtpLoginFailed},
                {0x40000D, "", Warden::kFtpLoginFailed},
                {0x400014, "true", Warden::kFtpKeyRefused},
                {0x400014, "false", Warden::kFtpLoginFailed},
                {0x400014, "", Warden::kFtpLoginFailed},
                {1, "true", Warden::kFtpConnectFailed},
                {0, "", Warden::kFtpConnectFailed}};
  for (const Error& e : errors) {
    Warden::FtpTestInfo info;
    info.strAuthServer = e.authenticate;
    EXPECT_EQ(e.code, Warden::MapSftpError(e.lib, info)) << e.lib << " " << e.authenticate;
  }
}

TEST(FtpServerTest, SftpPasswordLogin) {
  World& w = TheWorld();
  ASSERT_TRUE(w.ok);
  PasswordSftpd d;
  ASSERT_TRUE(d.ok) << tolva_test::ReadFile(d.dir.File("sftpd.log"));
  const std::string work = d.dir.File("work");
  EXPECT_EQ(0, Sftp(d, work, "", false, "", nullptr, "", kSftpPassword));
  EXPECT_TRUE(std::filesystem::is_directory(work));
  // The host key checked as given; then a wrong password, then another host key.
  EXPECT_EQ(0, Sftp(d, work, "", false, d.hostLine, "true", "", kSftpPassword));
  EXPECT_EQ(Warden::kFtpLoginFailed, Sftp(d, work, "", false, ""));
  std::string other;
  ASSERT_EQ(0, tolva_test::RunToEnd({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", d.dir.File("other")}, {},
                                    "/dev/null", 30000, other));
  EXPECT_EQ(Warden::kFtpKeyRefused,
            Sftp(d, work, "", false, tolva_test::ReadFile(d.dir.File("other.pub")), "true", "", kSftpPassword));
}

}  // namespace
