#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SMInfoCheckMgr.h"
#include "SecTestEnv.h"
#include "ZETOAESCipher.h"
#include "ZETOCheckAccess.h"
#include "ZetoKeyStore.h"
#include "ZetoSecErrors.h"
#include "ZetoSecurityToken.h"
#include "ZetoServiceSeal.h"

namespace {

std::vector<std::string> Fields(const std::string& token) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    size_t p = token.find(':', start);
    f.push_back(token.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return f;
    start = p + 1;
  }
}

std::string Join(const std::vector<std::string>& f) {
  std::string s;
  for (size_t i = 0; i < f.size(); ++i) s += (i ? ":" : "") + f[i];
  return s;
}

}  // namespace

using TokenTest = SecTest;

TEST_F(TokenTest, IssuedTokenIsValidAndNamesItsUserAndTerminal) {
  uint32_t uid = AddUser("alice");
  std::string token;
  ASSERT_EQ(0, ZETOsm::IssueToken(uid, "10.1.2.3", 3600, token));
  EXPECT_EQ(0, ZETOCheckAccess::isValidToken(token, false));
  EXPECT_EQ(0, ZETOCheckAccess::isValidToken(token, true));
  unsigned int got = 0;
  ASSERT_EQ(0, ZETOCheckAccess::getUserIDfromToken(token, got));
  EXPECT_EQ(uid, got);

  ZETOsm::SecurityToken octets(token.size());
  for (size_t i = 0; i < token.size(); ++i) octets[i] = static_cast<unsigned char>(token[i]);
  ZETOsm::StandSecurityToken parsed(octets);
  EXPECT_TRUE(parsed.isValid());
  EXPECT_EQ("10.1.2.3", parsed.getTerminalID());
  EXPECT_EQ(uid, parsed.getUserID());
  // A token carried in a zero-padded buffer reads the same.
  ZETOsm::SecurityToken padded(token + std::string(8, '\0'));
  EXPECT_EQ("10.1.2.3", ZETOsm::StandSecurityToken(padded).getTerminalID());

  EXPECT_TRUE(ZETOsm::SMInfoCheckMgr::verifyTokenACL(token, "10.1.2.3"));
  EXPECT_FALSE(ZETOsm::SMInfoCheckMgr::Instance()->verifyTokenACL(token, "10.1.2.4"));
}

TEST_F(TokenTest, ExpiredTokenFails) {
  uint32_t uid = AddUser("alice");
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::string expired, future;
  ASSERT_EQ(0, ZETOsm::IssueToken(uid, "127.0.0.1", 3600, expired, now - 7200));
  ASSERT_EQ(0, ZETOsm::IssueToken(uid, "127.0.0.1", 3600, future, now + 7200));
  for (const std::string& t : {expired, future}) {
    EXPECT_EQ(ZETO_SEC_ERR_TOKEN_EXPIRED, ZETOCheckAccess::isValidToken(t, false));
    unsigned int got = 77;
    EXPECT_NE(0, ZETOCheckAccess::getUserIDfromToken(t, got));
    EXPECT_EQ(77u, got) << "user id untouched on failure";
    EXPECT_FALSE(ZETOsm::SMInfoCheckMgr::verifyTokenACL(t, "127.0.0.1"));
    std::vector<int> results;
    EXPECT_NE(0, ZETOCheckAccess::checkAccess(t, 0, {{201, 1, 0, 1}}, results));
  }
  // The terminal of an expired token is still known (for audit records).
  EXPECT_EQ("127.0.0.1", ZETOsm::StandSecurityToken(expired).getTerminalID());
  EXPECT_TRUE(ZETOsm::StandSecurityToken(expired).isExpired());
}

TEST_F(TokenTest, TamperedTokenFails) {
  uint32_t uid = AddUser("alice");
  AddUser("mallory");
  std::string token;
  ASSERT_EQ(0, ZETOsm::IssueToken(uid, "10.0.0.1", 3600, token));
  const std::vector<std::string> f = Fields(token);
  ASSERT_EQ(8u, f.size());

  struct Case {
    const char* what;
    size_t field;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"user", 2, std::to_string(uid + 1)},
      {"terminal", 3, "10.0.0.2"},
      {"issued", 4, f[4] + "0"},
      {"expiry", 5, std::to_string(std::stoll(f[5]) + 86400)},
      {"nonce", 6, std::string(16, '0')},
      {"mac", 7, std::string(64, 'a')},
      {"key id", 1, "00000000"},
      {"version", 0, "ZT2"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> g = f;
    g[c.field] = c.value;
    const std::string bad = Join(g);
    EXPECT_NE(0, ZETOCheckAccess::isValidToken(bad, false)) << c.what;
    unsigned int got = 0;
    EXPECT_NE(0, ZETOCheckAccess::getUserIDfromToken(bad, got)) << c.what;
    EXPECT_EQ("", ZETOsm::StandSecurityToken(bad).getTerminalID()) << c.what;
  }
  for (const std::string& bad : {std::string(), token.substr(0, token.size() - 1), token + "0", token + ":x",
                                 std::string("ZT1:::::::"), std::string(1000, ':'), std::string("garbage")}) {
    EXPECT_NE(0, ZETOCheckAccess::isValidToken(bad, false)) << bad;
    EXPECT_FALSE(ZETOsm::SMInfoCheckMgr::verifyTokenACL(bad, "10.0.0.1"));
  }
}

TEST_F(TokenTest, TokenOfAnotherKeyFails) {
  uint32_t uid = AddUser("alice");
  UseKeyFile("other/tolva.key");
  std::string foreign;
  ASSERT_EQ(0, ZETOsm::IssueToken(uid, "10.0.0.1", 3600, foreign));
  UseKeyFile("keys/tolva.key");
  EXPECT_EQ(ZETO_SEC_ERR_TOKEN_SIGNATURE, ZETOCheckAccess::isValidToken(foreign, false));

  // Same key id but other key bytes (a forged key file).
  std::string keyId;
  ASSERT_EQ(0, ZetoKeyStore::Instance().CurrentKeyId(keyId));
  tolva_test::WriteFile(m_dir.File("forged.key"),
                        "version=1\ncurrent=" + keyId + "\nkey." + keyId + "=" + std::string(64, '7') + "\n");
  chmod(m_dir.File("forged.key").c_str(), 0600);
  UseKeyFile("forged.key");
  std::string forged;
  ASSERT_EQ(0, ZETOsm::IssueToken(uid, "10.0.0.1", 3600, forged));
  UseKeyFile("keys/tolva.key");
  EXPECT_EQ(ZETO_SEC_ERR_TOKEN_SIGNATURE, ZETOCheckAccess::isValidToken(forged, false));

  // A token stays valid after a key rotation until it expires.
  std::string before, newId;
  ASSERT_EQ(0, ZETOsm::IssueToken(uid, "10.0.0.1", 3600, before));
  ASSERT_EQ(0, ZetoKeyStore::Instance().Rotate(newId));
  EXPECT_EQ(0, ZETOCheckAccess::isValidToken(before, true));
}

TEST_F(TokenTest, StrictCheckNeedsAnEnabledUser) {
  uint32_t uid = AddUser("alice");
  std::string token, ghost;
  ASSERT_EQ(0, ZETOsm::IssueToken(uid, "10.0.0.1", 3600, token));
  ASSERT_EQ(0, ZETOsm::IssueToken(4242, "10.0.0.1", 3600, ghost));
  EXPECT_EQ(0, ZETOCheckAccess::isValidToken(ghost, false));
  EXPECT_EQ(ZETO_SEC_ERR_USER_UNKNOWN, ZETOCheckAccess::isValidToken(ghost, true));
  ASSERT_EQ(0, Store().SetUserEnabled(uid, false));
  EXPECT_EQ(ZETO_SEC_ERR_USER_UNKNOWN, ZETOCheckAccess::isValidToken(token, true));
}

TEST_F(TokenTest, IssueRefusesBadArguments) {
  std::string token;
  EXPECT_EQ(ZETO_SEC_ERR_PARAM, ZETOsm::IssueToken(0, "10.0.0.1", 60, token));
  EXPECT_EQ(ZETO_SEC_ERR_PARAM, ZETOsm::IssueToken(1, "10.0.0", 60, token));
  EXPECT_EQ(ZETO_SEC_ERR_PARAM, ZETOsm::IssueToken(1, "10.0.0.1:1", 60, token));
  EXPECT_EQ(ZETO_SEC_ERR_PARAM, ZETOsm::IssueToken(1, "10.0.0.1", 0, token));
  // Lifetimes whose expiry overflows the time.
  const int64_t now = 1800000000;
  for (int64_t lifetime : {INT64_MAX, INT64_MAX - now + 1}) {
    EXPECT_EQ(ZETO_SEC_ERR_PARAM, ZETOsm::IssueToken(1, "10.0.0.1", lifetime, token, now)) << lifetime;
  }
  // The longest lifetime that fits gives a token that verifies.
  ASSERT_EQ(0, ZETOsm::IssueToken(1, "10.0.0.1", INT64_MAX - now, token, now));
  ZETOsm::TokenClaims claims;
  EXPECT_EQ(0, ZETOsm::VerifyToken(token, claims, true, now + 1));
  EXPECT_EQ(INT64_MAX, claims.expiresAt);
}

TEST_F(TokenTest, HexFieldsHaveOneTextForm) {
  uint32_t uid = AddUser("alice");
  std::string token;
  ASSERT_EQ(0, ZETOsm::IssueToken(uid, "10.0.0.1", 3600, token));
  ASSERT_EQ(0, ZETOCheckAccess::isValidToken(token, false));
  const std::vector<std::string> f = Fields(token);
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  for (size_t field : {1u, 6u, 7u}) {
    std::vector<std::string> g = f;
    g[field] = upper(g[field]);
    if (g[field] == f[field]) g[field][0] = 'A' + (g[field][0] == 'A');  // digits only: force a letter in
    const std::string other = Join(g);
    SCOPED_TRACE(field);
    ZETOsm::TokenClaims claims;
    EXPECT_EQ(ZETO_SEC_ERR_TOKEN_FORMAT, ZETOsm::VerifyToken(other, claims, false));
    EXPECT_NE(0, ZETOCheckAccess::isValidToken(other, false));
    EXPECT_FALSE(ZETOsm::StandSecurityToken(other).isValid());
  }
}

TEST_F(TokenTest, ConcurrentChecksSurviveKeyRotation) {
  uint32_t uid = AddUser("alice");
  std::string token;
  ASSERT_EQ(0, ZETOsm::IssueToken(uid, "10.0.0.1", 3600, token));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 150; ++i) {
        std::string mine, enc, dec;
        unsigned int got = 0;
        if (ZETOCheckAccess::getUserIDfromToken(token, got) != 0 || got != uid) ++failures;
        if (ZETOsm::IssueToken(uid, "10.0.0.1", 60, mine) != 0 || ZETOCheckAccess::isValidToken(mine, false) != 0)
          ++failures;
        const std::string plain = "t" + std::to_string(t) + "-" + std::to_string(i);
        if (ZETOAESCipher::encryptEx(plain, enc, 19) != 0 || ZETOAESCipher::decryptEx(enc, dec, 19) != 0 ||
            dec != plain)
          ++failures;
      }
    });
  }
  threads.emplace_back([&] {
    for (int r = 0; r < 5; ++r) {
      std::string id;
      if (ZetoKeyStore::Instance().Rotate(id) != 0) ++failures;
    }
  });
  for (auto& th : threads) th.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(6u, ZetoKeyStore::Instance().KeyIds().size());
}

TEST_F(TokenTest, KeyFileLocation) {
  const char* oldKey = std::getenv("TOLVA_KEY_FILE");
  const char* oldRoot = std::getenv("APP_ROOT");
  std::string savedKey = oldKey ? oldKey : "", savedRoot = oldRoot ? oldRoot : "";
  unsetenv("TOLVA_KEY_FILE");
  setenv("APP_ROOT", "/opt/tolva/", 1);
  EXPECT_EQ("/opt/tolva/etc/keys/tolva.key", ZetoKeyStore::DefaultPath());
  setenv("TOLVA_KEY_FILE", "/srv/keys/k", 1);
  EXPECT_EQ("/srv/keys/k", ZetoKeyStore::DefaultPath());
  unsetenv("TOLVA_KEY_FILE");
  unsetenv("APP_ROOT");
  EXPECT_EQ("", ZetoKeyStore::DefaultPath());
  // Without a location nothing is enciphered or signed.
  ZetoKeyStore::Instance().SetPath("");
  std::string out;
  EXPECT_EQ(ZETO_SEC_ERR_KEY_STORE, ZETOAESCipher::encryptEx("x", out, 19));
  EXPECT_EQ(ZETO_SEC_ERR_KEY_STORE, ZETOsm::IssueToken(1, "10.0.0.1", 60, out));
  if (!savedKey.empty()) setenv("TOLVA_KEY_FILE", savedKey.c_str(), 1);
  if (!savedRoot.empty()) setenv("APP_ROOT", savedRoot.c_str(), 1);
}

TEST_F(TokenTest, RandomInputNeverPassesOrCrashes) {
  uint32_t uid = AddUser("alice");
  std::string token, enc;
  ASSERT_EQ(0, ZETOsm::IssueToken(uid, "10.0.0.1", 3600, token));
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("plain", enc, 19));
  std::mt19937 rng(12345);
  static const char kChars[] = "ZT19:$.0123456789abcdef\0\xff";
  const std::string alphabet(kChars, sizeof(kChars) - 1);
  for (int i = 0; i < 3000; ++i) {
    // Mutations of real texts and random texts of the same characters.
    std::string t = (i % 3 == 0) ? token : (i % 3 == 1) ? enc : std::string();
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t pos = t.empty() ? 0 : rng() % (t.size() + 1);
      char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0:
          t.insert(pos, 1, c);
          break;
        case 1:
          if (pos < t.size()) t[pos] = c;
          break;
        default:
          if (pos < t.size()) t.erase(pos, 1);
      }
    }
    std::string out;
    if (t != token) {
      EXPECT_NE(0, ZETOCheckAccess::isValidToken(t, false)) << t;
    }
    // (an empty text is nothing stored, which deciphers to nothing)
    if (t != enc && !t.empty()) {
      EXPECT_NE(0, ZETOAESCipher::decryptEx(t, out, 19)) << t;
    }
    ZETOAESCipher::decryptEx(t, out, 18);
  }
}

// A forked child seals under a session of its own: it would otherwise use
// its parent's key with the parent's counter values, a nonce twice under one
// key. The seal of either verifies.
TEST_F(TokenTest, AForkedChildSealsUnderASessionOfItsOwn) {
  const uint8_t body[] = "a message";
  uint8_t parent[ZETOsm::kMessageSealLen], again[ZETOsm::kMessageSealLen], child[ZETOsm::kMessageSealLen];
  ASSERT_EQ(0, ZETOsm::SealMessage(7, 1, "tolva.p.7.1", body, sizeof body, parent));
  int fds[2];
  ASSERT_EQ(0, ::pipe(fds));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    uint8_t seal[ZETOsm::kMessageSealLen] = {};
    const int rc = ZETOsm::SealMessage(7, 1, "tolva.p.7.1", body, sizeof body, seal);
    const bool sent = rc == 0 && ::write(fds[1], seal, sizeof seal) == static_cast<ssize_t>(sizeof seal);
    ::_exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  ASSERT_EQ(static_cast<ssize_t>(sizeof child), ::read(fds[0], child, sizeof child));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
  ASSERT_EQ(0, status);
  ASSERT_EQ(0, ZETOsm::SealMessage(7, 1, "tolva.p.7.1", body, sizeof body, again));
  // The first 16 bytes are the session's salt.
  EXPECT_NE(0, std::memcmp(parent, child, 16));
  EXPECT_EQ(0, std::memcmp(parent, again, 16));
  ZETOsm::SealClaims claims;
  EXPECT_EQ(0, ZETOsm::OpenMessageSeal("tolva.p.7.1", body, sizeof body, child, claims));
  EXPECT_EQ(0, ZETOsm::OpenMessageSeal("tolva.p.7.1", body, sizeof body, again, claims));
}

// A receiver takes each seal once: seals that come out of order are each
// taken, a second copy of any is refused as stale, and so is one too far
// behind the latest of its sender's session to tell whether it was taken.
TEST_F(TokenTest, ASealIsTakenOnce) {
  const uint8_t body[] = "a message";
  const char* subject = "tolva.p.8.1";
  using Seal = std::array<uint8_t, ZETOsm::kMessageSealLen>;
  auto seal = [&] {
    Seal s{};
    EXPECT_EQ(0, ZETOsm::SealMessage(8, 1, subject, body, sizeof body, s.data()));
    return s;
  };
  ZETOsm::SealClaims claims;
  auto open = [&](const Seal& s) { return ZETOsm::OpenMessageSeal(subject, body, sizeof body, s.data(), claims); };
  const Seal first = seal(), second = seal(), third = seal();
  EXPECT_EQ(0, open(third));
  EXPECT_EQ(0, open(first));
  EXPECT_EQ(ZETO_SEC_ERR_TOKEN_EXPIRED, open(first));
  EXPECT_EQ(ZETO_SEC_ERR_TOKEN_EXPIRED, open(third));
  EXPECT_EQ(0, open(second));
  EXPECT_EQ(ZETO_SEC_ERR_TOKEN_EXPIRED, open(second));
  // A seal that does not verify takes nothing: the true one is taken after it.
  const Seal fourth = seal();
  Seal forged = fourth;
  forged[45] ^= 1;
  EXPECT_EQ(ZETO_SEC_ERR_TOKEN_SIGNATURE, open(forged));
  EXPECT_EQ(0, open(fourth));
  // Far behind: more than the receiver keeps of the session were sealed
  // (and one of the latest taken) since.
  const Seal old = seal();
  Seal latest{};
  for (int i = 0; i < 20000; ++i) latest = seal();
  EXPECT_EQ(0, open(latest));
  EXPECT_EQ(ZETO_SEC_ERR_TOKEN_EXPIRED, open(old));
}
