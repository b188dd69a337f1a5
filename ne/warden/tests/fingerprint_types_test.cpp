// The fingerprint key, pair and record: which parts count as given, the key
// name of error answers and the texts of traces.
#include <gtest/gtest.h>

#include "SshFingerprint.h"

namespace {

// Checks the three value types against literal expectations: a key takes an id of 0 and an empty
// address as not given, a pair takes only its marker as missing, and a record's text is the key's
// followed by the pair's.
TEST(SshFingerprintDevKey, GivenPartsAndNames) {
  struct Case {
    SshFingerprintDevKey key;
    bool id, ip;
    const char* name;
    const char* text;
  } cases[] = {
      {SshFingerprintDevKey(), false, false, "DevIP", "0, "},
      {SshFingerprintDevKey(7), true, false, "DevID", "7, "},
      {SshFingerprintDevKey(std::string("10.0.0.1")), false, true, "DevIP", "0, 10.0.0.1"},
      {[] {
         SshFingerprintDevKey k(18446744073709551615ULL);
         k.DevIP = "::1";
         return k;
       }(),
       true, true, "DevID", "18446744073709551615, ::1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.key.HasDevId(), c.id);
    EXPECT_EQ(c.key.HasDevIp(), c.ip);
    EXPECT_EQ(c.key.HasDevIdAndIp(), c.id && c.ip);
    EXPECT_EQ(c.key.HasDevIdOrIp(), c.id || c.ip);
    // With both parts given the id supplies the name; with neither it falls back to DevIP.
    EXPECT_EQ(c.key.KeyName(), c.name);
    EXPECT_EQ(c.key.ToString(), c.text);
  }
}

TEST(SshFingerprintPair, OnlyTheMarkerCountsAsMissing) {
  SshFingerprintPair p;
  EXPECT_FALSE(p.HasEither());
  // An empty text is a value and counts as given.
  p.Fingerprint = "";
  EXPECT_TRUE(p.HasFingerprint());
  EXPECT_FALSE(p.HasBoth());
  p.NewFingerprint = "SHA256:abc";
  EXPECT_TRUE(p.HasBoth());
  EXPECT_EQ(p.ToString(), ", SHA256:abc");
  p.Clear();
  EXPECT_FALSE(p.HasNewFingerprint());
}

TEST(SshFingerprintRecord, ClearedText) {
  SshFingerprintRecord r;
  // The "x" is the marker a fresh or cleared pair holds, so Clear must restore it and not empty
  // text.
  EXPECT_EQ(r.ToString(), "0, , x, x");
  r.key.DevID = 3;
  r.pair.Fingerprint = "f";
  r.Clear();
  EXPECT_EQ(r.ToString(), "0, , x, x");
}

}  // namespace
