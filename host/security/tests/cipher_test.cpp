/*
 * Exercises password enciphering end to end: a text is enciphered under the key store's current
 * key, carries its algorithm and key id in front, and is deciphered by looking that id up again.
 * The key store is one shared instance that keeps loaded keys, so tests that edit a loaded file
 * call Forget before the next cipher call. Rotation, import from another install and damaged key
 * files are driven through that store, and the data access layer's decipher hook is run on the
 * same kind of text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "SecTestEnv.h"
#include "ZETOAESCipher.h"
#include "ZetoKeyStore.h"
#include "ZetoSecErrors.h"
#include "udao.h"

namespace {

const int kAlgs[] = {ZETOAESCipher::ALGID_AES128_ECB, ZETOAESCipher::ALGID_AES256_GCM};

// Prefix(19) is Z19$, four characters; with eight of key id and a second $ the head is 13 long,
// which the substr calls below count on.
std::string Prefix(int alg) { return "Z" + std::to_string(alg) + "$"; }

// A failed stat gives 0xFFFF, which no masked mode can equal, so a missing file fails the
// comparison.
unsigned ModeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 0777;
}

// Rewrites a key file so that its one key id keeps its id but gets other key bytes.
void ReplaceKeyBytes(const std::string& path) {
  std::string text = tolva_test::ReadFile(path);
  size_t pos = text.find("key.");
  ASSERT_NE(std::string::npos, pos);
  size_t eq = text.find('=', pos);
  // The first digit after the equals sign becomes another valid hex digit, 0 to 1 and anything
  // else to 0, so the file still parses and just the key differs.
  char& c = text[eq + 1];
  c = c == '0' ? '1' : '0';
  tolva_test::WriteFile(path, text);
  // The store refuses a key file others may read, so the mode is set again after writing; Forget
  // then makes the next call load the changed bytes.
  chmod(path.c_str(), 0600);
  ZetoKeyStore::Instance().Forget();
}

}  // namespace

using CipherTest = SecTest;

TEST_F(CipherTest, RoundTripsEveryAlgorithmAndLength) {
  // The lengths lie around the 16-byte AES block, two of them exactly on it. The explicit length 8
  // keeps the zero byte inside the binary text, where a plain literal would stop at bin.
  const std::vector<std::string> plains = {"",
                                           "a",
                                           "secret-pass-1234",
                                           std::string(16, 'x'),
                                           std::string(1000, 'q'),
                                           std::string("bin\0ary\xff", 8),
                                           "p\xc3\xa4sswort"};
  for (int alg : kAlgs) {
    for (const std::string& plain : plains) {
      std::string enc, dec;
      ASSERT_EQ(0, ZETOAESCipher::encryptEx(plain, enc, alg)) << alg;
      EXPECT_EQ(0u, enc.find(Prefix(alg)));
      EXPECT_EQ(std::string::npos, enc.find_first_not_of("Z0123456789abcdef$"));
      // The empty text is found in any string and a lone a is a valid hex digit, so neither can
      // show a leak.
      if (plain.size() > 2) {
        EXPECT_EQ(std::string::npos, enc.find(plain));
      }
      ASSERT_EQ(0, ZETOAESCipher::decryptEx(enc, dec, alg)) << alg << " " << enc;
      EXPECT_EQ(plain, dec);
    }
  }
  EXPECT_EQ(0600u, ModeOf(KeyFile())) << "key file made on first use";
  EXPECT_EQ(0700u, ModeOf(m_dir.File("keys")));
}

TEST_F(CipherTest, AuthenticatedModeUsesFreshNonceAndWorksInPlace) {
  std::string a, b;
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("same", a, 19));
  // The same text twice must differ, because mode 19 takes a new nonce for each call; mode 18 is
  // left out as it has none.
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("same", b, 19));
  EXPECT_NE(a, b);
  for (int alg : kAlgs) {
    std::string s = "in place";
    // Input and output are the same string, so the calls must not clear the output before they
    // have read the input.
    ASSERT_EQ(0, ZETOAESCipher::encryptEx(s, s, alg));
    ASSERT_EQ(0, ZETOAESCipher::decryptEx(s, s, alg));
    EXPECT_EQ("in place", s);
  }
}

TEST_F(CipherTest, TamperedTextFailsUnderAuthenticatedMode) {
  std::string enc;
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("do not change me", enc, 19));
  // Every character after the algorithm marker: key id, nonce, body, tag.
  for (size_t i = 4; i < enc.size(); ++i) {
    if (enc[i] == '$') continue;
    std::string bad = enc;
    // The swapped-in a or b is still a hex digit, so the text keeps its form: a change in the key
    // id names a key the store lacks, one in the nonce, body or tag breaks the integrity check.
    bad[i] = bad[i] == 'a' ? 'b' : 'a';
    std::string out = "stale";
    EXPECT_NE(0, ZETOAESCipher::decryptEx(bad, out, 19)) << "position " << i;
    EXPECT_TRUE(out.empty());
  }
  // Cut and extended texts.
  std::string out;
  EXPECT_NE(0, ZETOAESCipher::decryptEx(enc.substr(0, enc.size() - 2), out, 19));
  EXPECT_NE(0, ZETOAESCipher::decryptEx(enc + "00", out, 19));
}

TEST_F(CipherTest, WrongKeyFails) {
  std::string enc19, enc18, out;
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("under the first key", enc19, 19));
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("under the first key", enc18, 18));

  // Same key id, other key bytes: the integrity check fails.
  ReplaceKeyBytes(KeyFile());
  // Mode 18 has no tag, so a wrong key under it is not certain to be noticed; enc18 is tried just
  // in the unknown-key case below.
  EXPECT_EQ(ZETO_SEC_ERR_AUTH, ZETOAESCipher::decryptEx(enc19, out, 19));
  EXPECT_TRUE(out.empty());

  // Another install's key file altogether: the key id is unknown.
  UseKeyFile("other/tolva.key");
  EXPECT_EQ(ZETO_SEC_ERR_UNKNOWN_KEY, ZETOAESCipher::decryptEx(enc19, out, 19));
  EXPECT_EQ(ZETO_SEC_ERR_UNKNOWN_KEY, ZETOAESCipher::decryptEx(enc18, out, 18));
}

TEST_F(CipherTest, BadArgumentsGiveCodesNotCrashes) {
  std::string enc18, out;
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("x", enc18, 18));
  // A text of the other algorithm fails, so that callers fall back to 18.
  EXPECT_NE(0, ZETOAESCipher::decryptEx(enc18, out, 19));
  EXPECT_EQ(0, ZETOAESCipher::decryptEx(enc18, out, 18));
  for (int alg : {0, 1, 2, 17, 20, -1}) {
    EXPECT_EQ(ZETO_SEC_ERR_ALGORITHM, ZETOAESCipher::encryptEx("x", out, alg));
    EXPECT_EQ(ZETO_SEC_ERR_ALGORITHM, ZETOAESCipher::decryptEx(enc18, out, alg));
  }
  const std::vector<std::string> garbage = {"Z19$",
                                            "Z19$00000000$",
                                            "Z19$zzzzzzzz$00",
                                            "Z19$00000000$abc",
                                            "Z19$00000000$" + std::string(20, 'g'),
                                            "Z18$00000000$00",
                                            "plain text",
                                            std::string(5000, 'Z')};
  // Each text goes through both algorithms and through keyTransform, which is given no algorithm
  // and has to read it from the text's head.
  for (const std::string& g : garbage) {
    EXPECT_NE(0, ZETOAESCipher::decryptEx(g, out, 19)) << g;
    EXPECT_NE(0, ZETOAESCipher::decryptEx(g, out, 18)) << g;
    EXPECT_NE(0, ZETOAESCipher::keyTransform(g, out)) << g;
  }
  // Nothing stored deciphers to nothing with either algorithm; an unknown
  // algorithm is refused all the same. There is nothing to re-encipher.
  for (int alg : {18, 19}) {
    out = "left over";
    EXPECT_EQ(0, ZETOAESCipher::decryptEx("", out, alg)) << alg;
    EXPECT_EQ("", out) << alg;
  }
  EXPECT_EQ(ZETO_SEC_ERR_ALGORITHM, ZETOAESCipher::decryptEx("", out, 17));
  EXPECT_NE(0, ZETOAESCipher::keyTransform("", out));
}

TEST_F(CipherTest, RotationKeepsOldTextsReadableAndKeyTransformMovesThem) {
  std::string oldId, newId;
  ASSERT_EQ(0, ZetoKeyStore::Instance().CurrentKeyId(oldId));
  std::string t19, t18;
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("db password", t19, 19));
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("db password", t18, 18));
  ASSERT_EQ(0, ZetoKeyStore::Instance().Rotate(newId));
  ASSERT_NE(oldId, newId);
  EXPECT_EQ(0600u, ModeOf(KeyFile()));

  for (const std::string* t : {&t19, &t18}) {
    int alg = (*t)[2] == '9' ? 19 : 18;
    std::string out, moved;
    ASSERT_EQ(0, ZETOAESCipher::decryptEx(*t, out, alg));
    EXPECT_EQ("db password", out);
    ASSERT_EQ(0, ZETOAESCipher::keyTransform(*t, moved));
    EXPECT_EQ(Prefix(alg) + newId + "$", moved.substr(0, 13));
    ASSERT_EQ(0, ZETOAESCipher::decryptEx(moved, out, alg));
    EXPECT_EQ("db password", out);
  }
  // A process that loaded the file before the rotation finds the new key.
  ZetoKeyStore::Instance().Forget();
  // After Forget the ids come from the file, so two of them show that Rotate saved the new key and
  // kept the old one.
  EXPECT_EQ(2u, ZetoKeyStore::Instance().KeyIds().size());
}

TEST_F(CipherTest, TransformCipherTakesTextsOfAnotherInstall) {
  // The exporting install.
  UseKeyFile("export/tolva.key");
  std::string exported;
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("ne login", exported, 19));
  const std::string info = m_dir.File("script/cryptoInfo");
  ASSERT_EQ(0, ZETOAESCipher::WriteCryptoInfo(info));
  const std::string keyText = tolva_test::ReadFile(KeyFile());
  // A key line starts with key. then eight characters of id and an equals sign, 4 + 8 + 1 = 13,
  // followed by 64 hex digits for a 32-byte key.
  const std::string master = keyText.substr(keyText.find("key.") + 13, 64);
  EXPECT_EQ(std::string::npos, tolva_test::ReadFile(info).find(master)) << "crypto information holds no key";
  const std::string exportKeys = KeyFile();

  // The importing install: without the exporter's key the text is refused.
  UseKeyFile("import/tolva.key");
  std::string out;
  EXPECT_NE(0, ZETOAESCipher::TransformCipher(exported, info, out, 19));
  EXPECT_NE(0, ZETOAESCipher::TransformCipher(exported, m_dir.File("missing"), out, 19));
  int added = 0;
  ASSERT_EQ(0, ZetoKeyStore::Instance().ImportKeys(exportKeys, added));
  EXPECT_EQ(1, added);
  ASSERT_EQ(0, ZETOAESCipher::TransformCipher(exported, info, out, 19));
  std::string ownId, plain;
  // The id is read after the import, so the text must be under whatever key is current then.
  ZetoKeyStore::Instance().CurrentKeyId(ownId);
  EXPECT_EQ("Z19$" + ownId + "$", out.substr(0, 13));
  ASSERT_EQ(0, ZETOAESCipher::decryptEx(out, plain, 19));
  EXPECT_EQ("ne login", plain);
}

TEST_F(CipherTest, UnsafeOrDamagedKeyFileIsRefused) {
  std::string enc;
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("x", enc, 19));
  chmod(KeyFile().c_str(), 0644);
  ZetoKeyStore::Instance().Forget();
  std::string out;
  EXPECT_EQ(ZETO_SEC_ERR_KEY_STORE, ZETOAESCipher::encryptEx("x", out, 19));
  EXPECT_NE(std::string::npos, LogText().find("may be read by others"));

  // In turn: an empty file, one with no key, one of version 2, a key of four digits, and a current
  // id that has no key line.
  for (const char* text : {"", "version=1\n",
                           "version=2\ncurrent=00000000\nkey.00000000="
                           "00000000000000000000000000000000000000000000000000000000000000\n",
                           "version=1\ncurrent=abcdabcd\nkey.abcdabcd=1234\n",
                           "version=1\ncurrent=12345678\nkey.abcdabcd="
                           "0000000000000000000000000000000000000000000000000000000000000000\n"}) {
    tolva_test::WriteFile(KeyFile(), text);
    // Mode 0600 rules out the refusal tested above, so the content must be what fails.
    chmod(KeyFile().c_str(), 0600);
    ZetoKeyStore::Instance().Forget();
    EXPECT_EQ(ZETO_SEC_ERR_KEY_STORE, ZETOAESCipher::encryptEx("x", out, 19)) << text;
  }
  // No usable location at all.
  ZetoKeyStore::Instance().SetPath(m_dir.File("not-a-dir-file"));
  tolva_test::WriteFile(m_dir.File("not-a-dir-file"), "");
  chmod(m_dir.File("not-a-dir-file").c_str(), 0600);
  EXPECT_NE(0, ZETOAESCipher::encryptEx("x", out, 19));
}

TEST_F(CipherTest, DataAccessLayerDeciphersDatabasePasswordsOfEitherAlgorithm) {
  dao::PasswordDecipherFn fn = dao::GetPasswordDecipher();
  ASSERT_NE(nullptr, fn) << "installed when the library is loaded";
  for (int alg : kAlgs) {
    std::string enc, plain;
    ASSERT_EQ(0, ZETOAESCipher::encryptEx("pg-password", enc, alg));
    // The hook is given no algorithm, so it has to find it in the text's own marker.
    ASSERT_EQ(0, fn(enc, plain));
    EXPECT_EQ("pg-password", plain);
  }
  std::string plain;
  EXPECT_NE(0, fn("pg-password", plain)) << "a password in the clear is refused";
}
