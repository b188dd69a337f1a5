/*
 * Runs the tolva-token program as a child process and then checks, through the security library
 * linked into the test, that what the program stored can be used. The two sides share no memory:
 * they meet in the key file, the deployment file, the security store and the files of the
 * fixture's folder. Commands build on one another, so keys and users are made before the tokens,
 * rights and administrators that need them. The library's key store is a singleton that outlives a
 * single check, so Forget usually comes before a check that must work from the file as the tool
 * left it. The rotation test leaves that call out after the rotation, since noticing the new key
 * is what it tests.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SecTestEnv.h"
#include "SecureSetting.h"
#include "ZETOAESCipher.h"
#include "TestSupport.h"
#include "ZETOCheckAccess.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"

namespace {

// The outcome of one finished run. The output holds standard error as well as standard output,
// since tests look in it for messages the tool prints to standard error.
struct ToolRun {
  int status;
  std::string output;
};

}  // namespace

class ToolTest : public SecBackendTest {
 protected:
  // The global options go in front of the caller's arguments because the tool stops reading
  // options at the first argument that does not begin with two dashes. What follows is the command
  // and its own arguments.
  ToolRun Tool(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-token"), "--key-file", KeyFile(), "--conf",
                                     ConfFile()};
    argv.insert(argv.end(), args.begin(), args.end());
    // A fresh number for each run keeps the earlier outputs on disk, so a test can search them
    // afterwards.
    const std::string out = m_dir.File("tool-" + std::to_string(++m_runs) + ".out");
    tolva_test::ChildProcess p;
    // A fatal ASSERT returns without a value and so cannot stand in a function that returns a
    // ToolRun; callers assert on the status instead.
    EXPECT_TRUE(p.Start(argv, env, out));
    int status = p.Wait(30000);
    return ToolRun{status, tolva_test::ReadFile(out)};
  }
  // Counts the runs of the current test, so the outputs so far are tool-1.out up to tool-N.out
  // with N equal to this value.
  int m_runs = 0;
};

TEST_P(ToolTest, IssuesTokensThatTheLibraryAccepts) {
  ToolRun r = Tool({"init-keys"});
  ASSERT_EQ(0, r.status) << r.output;
  struct stat st;
  ASSERT_EQ(0, stat(KeyFile().c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  // init-keys again keeps the key.
  std::string keyBefore = tolva_test::ReadFile(KeyFile());
  ASSERT_EQ(0, Tool({"init-keys"}).status);
  EXPECT_EQ(keyBefore, tolva_test::ReadFile(KeyFile()));

  r = Tool({"add-user", "dave", "--id", "17"});
  ASSERT_EQ(0, r.status) << r.output;
  // The four numbers are matched by position in the checkAccess call below; -1 in the third place
  // stands for any value.
  ASSERT_EQ(0, Tool({"grant", "dave", "201", "5", "-1", "100"}).status);
  ASSERT_EQ(0, Tool({"add-device", "17", "55"}).status);
  r = Tool({"issue", "dave", "--ip", "10.20.30.40", "--ttl", "600"});
  ASSERT_EQ(0, r.status) << r.output;
  // The token is the first line of output; the end of line must come off, as it is no part of the
  // token.
  std::string token = r.output.substr(0, r.output.find('\n'));

  // The keys were written by another process, so this process drops what it holds before it
  // verifies the token.
  ZetoKeyStore::Instance().Forget();
  EXPECT_EQ(0, ZETOCheckAccess::isValidToken(token, true));
  unsigned int uid = 0;
  ASSERT_EQ(0, ZETOCheckAccess::getUserIDfromToken(token, uid));
  EXPECT_EQ(17u, uid);
  EXPECT_EQ("10.20.30.40", ZETOsm::StandSecurityToken(token).getTerminalID());
  std::vector<int> results;
  // Both requests differ from the grant 201, 5, -1, 100 in the third number, which -1 covers. The
  // first also has command 100 and gets 1; the second asks for 101 and gets 0.
  ASSERT_EQ(0, ZETOCheckAccess::checkAccess(token, 0, {{201, 5, 3, 100}, {201, 5, 3, 101}}, results));
  EXPECT_EQ(std::vector<int>({1, 0}), results);

  // The tool prints no key.
  const std::string keyText = tolva_test::ReadFile(KeyFile());
  // Takes 64 characters starting 13 past the first "key.", that is 9 past the end of that prefix.
  // The offsets follow the layout of the key file and must change with it.
  const std::string master = keyText.substr(keyText.find("key.") + 13, 64);
  for (int i = 1; i <= m_runs; ++i)
    EXPECT_EQ(std::string::npos, tolva_test::ReadFile(m_dir.File("tool-" + std::to_string(i) + ".out")).find(master));

  // Refusals.
  EXPECT_NE(0, Tool({"issue", "nobody"}).status);
  // The tool hands the address on unchecked, so this refusal comes from IssueToken.
  EXPECT_NE(0, Tool({"issue", "dave", "--ip", "not-an-ip"}).status);
  EXPECT_NE(0, Tool({"add-user", "dave"}).status);
  // The user is found first; then "x" fails ParseNumber and the tool ends with its usage status,
  // 2.
  EXPECT_NE(0, Tool({"grant", "dave", "x", "5", "0", "1"}).status);
  EXPECT_NE(0, Tool({"frobnicate"}).status);
}

// init-tls: the trust root and what it signs, made once; what is there is
// kept, a missing pair is signed by the same authority, and without the
// authority's key nothing new can be signed.
TEST_P(ToolTest, MakesTheTrustRootOnceAndKeepsWhatIsThere) {
  // The client identity's password is enciphered under the install key, which the library needs
  // below to decipher it.
  ASSERT_EQ(0, Tool({"init-keys"}).status);
  // The closing slash matters because file names are appended to this string directly.
  const std::string ssl = m_dir.File("ssl") + "/";
  const std::vector<std::string> env = {"SSL_ROOT=" + ssl};
  ToolRun r = Tool({"init-tls", "mcenter", "ir"}, env);
  ASSERT_EQ(0, r.status) << r.output;
  // The order is relied on below: first[0] is the authority's certificate, first[2] the trust
  // file, first[4] the manifest and first[5] the mcenter certificate.
  const std::vector<std::string> files = {"ca/ca.crt", "ca/ca.key", "internal/trust.cer", "internal/server.p12",
                                          "internal/manifest.json", "server/mcenter.crt", "server/mcenter.key",
                                          "server/ir.crt", "server/ir.key"};
  std::vector<std::string> first;
  for (const std::string& f : files) {
    struct stat st;
    ASSERT_EQ(0, stat((ssl + f).c_str(), &st)) << f;
    EXPECT_EQ(0600u, st.st_mode & 0777) << f;
    first.push_back(tolva_test::ReadFile(ssl + f));
  }
  EXPECT_EQ(first[0], first[2]) << "the trust file is the authority's certificate";
  EXPECT_EQ(std::string::npos, r.output.find("PRIVATE KEY")) << r.output;
  auto verifies = [&](const std::string& cert) {
    std::string o;
    return tolva_test::RunToEnd({"openssl", "verify", "-CAfile", ssl + "ca/ca.crt", ssl + cert}, {},
                                m_dir.File("verify.out"), 30000, o) == 0;
  };
  EXPECT_TRUE(verifies("server/mcenter.crt"));
  // The client identity opens with the enciphered password of the manifest.
  const std::string manifest = first[4];
  // The searched text is 12 characters long, so this is the position of the password's first
  // character; the text ends before the next quote.
  const size_t at = manifest.find("\"keyPass\": \"") + 12;
  std::string password;
  ZetoKeyStore::Instance().Forget();
  ASSERT_EQ(0, ZETOAESCipher::decryptEx(manifest.substr(at, manifest.find('"', at) - at), password,
                                        ZETOAESCipher::ALGID_AES256_GCM));
  EXPECT_EQ(std::string::npos, manifest.find(password));
  std::string o;
  // The password goes through the environment, which keeps it off the command line. Status 0 shows
  // that it opens the file.
  EXPECT_EQ(0, tolva_test::RunToEnd({"openssl", "pkcs12", "-in", ssl + "internal/server.p12", "-nokeys", "-passin",
                                     "env:P12_PASS"},
                                    {"P12_PASS=" + password}, m_dir.File("p12.out"), 30000, o))
      << o;

  // Again: every file kept.
  r = Tool({"init-tls", "mcenter", "ir"}, env);
  ASSERT_EQ(0, r.status) << r.output;
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(first[i], tolva_test::ReadFile(ssl + files[i])) << files[i];
  // A server's pair removed: made anew under the same authority.
  ASSERT_EQ(0, std::remove((ssl + "server/mcenter.key").c_str()));
  ASSERT_EQ(0, Tool({"init-tls", "mcenter"}, env).status);
  // Only the key was removed, yet the certificate must change too: the old one carries the public
  // half of the lost key and would not match a new one.
  EXPECT_NE(first[5], tolva_test::ReadFile(ssl + "server/mcenter.crt"));
  EXPECT_EQ(first[0], tolva_test::ReadFile(ssl + "ca/ca.crt"));
  EXPECT_TRUE(verifies("server/mcenter.crt"));
  // Refused: a name that is no file name; a pair to sign without the
  // authority's key.
  EXPECT_NE(0, Tool({"init-tls", "../mcenter"}, env).status);
  ASSERT_EQ(0, std::remove((ssl + "ca/ca.key").c_str()));
  r = Tool({"init-tls", "other"}, env);
  EXPECT_NE(0, r.status) << r.output;
  struct stat st;
  // A refused run must not leave a certificate behind either.
  EXPECT_NE(0, stat((ssl + "server/other.crt").c_str(), &st));
}

TEST_P(ToolTest, StoresASecureSettingReadFromStandardInput) {
  const std::string settings = m_dir.File("keys/secure-settings.conf");
  tolva_test::ChildProcess p;
  // The value travels on a pipe, never on a command line.
  ASSERT_TRUE(p.Start({"/bin/sh", "-c",
                       "printf '%s\\n' 'pem-pass-XYZ' | \"$0\" --key-file \"$1\" "
                       "--secure-settings \"$2\" set-secure /zeto/common/rsakey/keypass",
                       tolva_test::BinaryPath("tolva-token"), KeyFile(), settings},
                      {}, m_dir.File("set.out")));
  // The status of a shell pipeline is that of its last command, here the tool.
  ASSERT_EQ(0, p.Wait(30000)) << tolva_test::ReadFile(m_dir.File("set.out"));
  EXPECT_EQ(std::string::npos, tolva_test::ReadFile(settings).find("pem-pass-XYZ"));
  std::string value;
  // No path is set here, so this also shows that the library's own settings path is the file the
  // tool was given.
  ASSERT_EQ(0, ZETOSetting::SecureSetting::Instance()->GetParam("/zeto/common/rsakey/keypass", value));
  EXPECT_EQ("pem-pass-XYZ", value);
}

// set-db-password: the password read from standard input, enciphered under
// the install key into the entry's first object, wherever the entry stands
// and whatever it holds; every other byte of the file as it was, the file
// 0600. An entry the file does not have is refused and nothing is written.
TEST_P(ToolTest, StoresADatabasePasswordEncipheredInItsEntry) {
  ASSERT_EQ(0, Tool({"init-keys"}).status);
  // The tool with the password on a pipe.
  auto SetDb = [&](const std::string& conf, const std::string& entry) {
    tolva_test::ChildProcess p;
    EXPECT_TRUE(p.Start({"/bin/sh", "-c",
                         "printf '%s\\n' 'db-pass-Q1' | \"$0\" --key-file \"$1\" --conf \"$2\" set-db-password \"$3\"",
                         tolva_test::BinaryPath("tolva-token"), KeyFile(), conf, entry},
                        {}, m_dir.File("setdb.out")));
    const int status = p.Wait(30000);
    return ToolRun{status, tolva_test::ReadFile(m_dir.File("setdb.out"))};
  };
  struct Case {
    const char* what;
    const char* entry;  // the database entry given to the tool
    std::string before, after;  // the file; in `after`, @ stands for the enciphered text
  };
  const Case kCases[] = {
      {"an array's first object, its password replaced", "*",
       "{\n  \"databases\": {\n    \"*\": [ { \"type\": \"postgresql\", \"password\": \"\", \"user\": \"u\" },\n"
       "             { \"password\": \"\" } ] },\n  \"web\": { \"port\": 1 }\n}\n",
       "{\n  \"databases\": {\n    \"*\": [ { \"type\": \"postgresql\", \"password\": \"@\", \"user\": \"u\" },\n"
       "             { \"password\": \"\" } ] },\n  \"web\": { \"port\": 1 }\n}\n"},
      {"a named object without a password", "MCDB",
       "{ \"databases\": { \"*\": [ {} ], \"MCDB\": {\"type\": \"postgresql\"} } }",
       "{ \"databases\": { \"*\": [ {} ], \"MCDB\": { \"password\": \"@\",\"type\": \"postgresql\"} } }"},
      {"an empty object", "MCDB", "{\"databases\":{\"MCDB\":[{}]}}", "{\"databases\":{\"MCDB\":[{ \"password\": \"@\" }]}}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string conf = m_dir.File("db-deploy.json");
    tolva_test::WriteFile(conf, c.before);
    const ToolRun set = SetDb(conf, c.entry);
    ASSERT_EQ(0, set.status) << set.output;
    const std::string text = tolva_test::ReadFile(conf);
    // Finds the opening quote of the enciphered text by the prefix it starts with. With that quote
    // at 10 and the closing one at 30, the text is the 19 characters from 11.
    const size_t at = text.find("\"Z19$");
    ASSERT_NE(std::string::npos, at) << text;
    const std::string stored = text.substr(at + 1, text.find('"', at + 1) - at - 1);
    std::string expected = c.after;
    // The enciphered text is taken from the result and put in place of @, so the comparison covers
    // the rest of the file byte for byte. It would accept any text in that place, hence the
    // deciphering that follows.
    expected.replace(expected.find('@'), 1, stored);
    EXPECT_EQ(expected, text);
    std::string plain;
    ZetoKeyStore::Instance().Forget();
    ASSERT_EQ(0, ZETOAESCipher::decryptEx(stored, plain, ZETOAESCipher::ALGID_AES256_GCM));
    EXPECT_EQ("db-pass-Q1", plain);
    struct stat st;
    ASSERT_EQ(0, stat(conf.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
  }
  // No such entry: refused, the file unchanged.
  const std::string conf = m_dir.File("db-deploy.json");
  tolva_test::WriteFile(conf, "{ \"databases\": { \"*\": [ {} ] } }");
  const ToolRun r = SetDb(conf, "OTHERDB");
  // Status 1 is a refusal by the command itself; a usage error would give 2.
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("no \"databases\" entry \"OTHERDB\"")) << r.output;
  EXPECT_EQ("{ \"databases\": { \"*\": [ {} ] } }", tolva_test::ReadFile(conf));
}

TEST_P(ToolTest, PutsUsersAmongTheAdministrators) {
  ASSERT_EQ(0, Tool({"add-user", "ann", "--id", "21"}).status);
  ASSERT_EQ(0, Tool({"add-user", "bob", "--id", "22"}).status);
  ToolRun r = Tool({"add-admin", "ann"});
  ASSERT_EQ(0, r.status) << r.output;
  // Adding again (by id) changes nothing, as for rights and devices.
  EXPECT_EQ(0, Tool({"add-admin", "21"}).status);
  EXPECT_TRUE(ZetoCommonDBUtility::isInAdmins(21));
  EXPECT_FALSE(ZetoCommonDBUtility::isInAdmins(22));
  EXPECT_FALSE(ZetoCommonDBUtility::isInAdmins(0));
  EXPECT_FALSE(ZetoCommonDBUtility::isInAdmins(99));
  // A disabled administrator is no administrator.
  ASSERT_EQ(0, ZetoGetSecStore().SetUserEnabled(21, false));
  EXPECT_FALSE(ZetoCommonDBUtility::isInAdmins(21));
  // Enabled again before the removal, so that the next check fails her for the removal and not for
  // being disabled.
  ASSERT_EQ(0, ZetoGetSecStore().SetUserEnabled(21, true));
  ASSERT_EQ(0, Tool({"remove-admin", "ann"}).status);
  EXPECT_FALSE(ZetoCommonDBUtility::isInAdmins(21));
  // Unlike adding twice, removing a user who is no longer an administrator is an error.
  EXPECT_NE(0, Tool({"remove-admin", "ann"}).status);
  EXPECT_NE(0, Tool({"add-admin", "nobody"}).status);
  EXPECT_NE(0, Tool({"add-admin"}).status);
}

TEST_P(ToolTest, ProcessesCreatingTheKeyFileAtOnceAgreeOnOneKey) {
  std::vector<std::unique_ptr<tolva_test::ChildProcess>> procs;
  for (int i = 0; i < 4; ++i) {
    procs.emplace_back(new tolva_test::ChildProcess);
    // All four are started before the first is waited for, so that their attempts to create the
    // file can overlap.
    ASSERT_TRUE(procs.back()->Start({tolva_test::BinaryPath("tolva-token"), "--key-file", KeyFile(), "init-keys"}, {},
                                    m_dir.File("init-" + std::to_string(i) + ".out")));
  }
  std::string first;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(0, procs[i]->Wait(30000));
    std::string out = tolva_test::ReadFile(m_dir.File("init-" + std::to_string(i) + ".out"));
    std::string id = out.substr(out.rfind(' ') + 1);
    if (i == 0) first = id;
    EXPECT_EQ(first, id);
  }
  ZetoKeyStore::Instance().Forget();
  // A process that added its own key instead of taking the one already there would leave more than
  // one id.
  EXPECT_EQ(1u, ZetoKeyStore::Instance().KeyIds().size());
}

// A process that has just read the key file still takes a token signed
// under a key that another process (the tool) added right after.
TEST_P(ToolTest, TokensUnderAKeyRotatedElsewhereVerifyAtOnce) {
  ASSERT_EQ(0, Tool({"add-user", "eve", "--id", "31"}).status);
  ZetoKeyStore::Instance().Forget();
  std::string before;
  // Makes this process read the key file before the tool rotates the key, so that it holds the
  // older state when the token arrives.
  ASSERT_EQ(0, ZetoKeyStore::Instance().CurrentKeyId(before));
  ToolRun r = Tool({"rotate-key"});
  ASSERT_EQ(0, r.status) << r.output;
  r = Tool({"issue", "eve"});
  ASSERT_EQ(0, r.status) << r.output;
  const std::string token = r.output.substr(0, r.output.find('\n'));
  // There is no Forget before this call: the library itself has to find the key it has not yet
  // seen.
  EXPECT_EQ(0, ZETOCheckAccess::isValidToken(token, true));
  std::string after;
  ASSERT_EQ(0, ZetoKeyStore::Instance().CurrentKeyId(after));
  EXPECT_NE(before, after);
}

// TEST_P bodies do not run until the suite is instantiated with parameters, so this line must
// stay.
SEC_BOTH_BACKENDS(ToolTest);
