/*
 * Checks texts made of comma-separated key=value pairs, from building and escaping to parsing and
 * reading back. StrUIDFactory output is fed to StrUIDParser, so the escapes of one side must match
 * the decoding of the other. StrLinker and StrSpliter get the same round trip for plain lists with
 * a chosen separator. Limits, empty items and reads past the end are pinned down as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "StrUID.h"

using namespace Plinth;

TEST(StrUIDParser, ValidAndInvalidTexts) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"", true},
      {"NE=1", true},
      {"NE=1,FR=2,SC=x y", true},
      {"NE=1,", false},
      {"NE", false},
      {"NE=", false},
      {"NE=a=b", false},
      {"N\\E=1", false},
      {"NE=a\\x", false},
      {"NE=a\\", false},
      {",NE=1", false},
      {"=1", false},
      {"NE=\x01", false},
      {"NE=\\c\\e\\\\\\|", true},
  };
  for (const Case& c : cases) {
    StrUIDParser p;
    EXPECT_EQ(c.ok, p.Parse(c.text)) << c.text;
  }
  StrUIDParser p;
  EXPECT_FALSE(p.Parse(nullptr));
  // The parser stays usable after a refused text, and an empty text is valid but has no pairs.
  ASSERT_TRUE(p.Parse(""));
  EXPECT_EQ("", p.GetMOC());
}

TEST(StrUIDParser, ReadsValuesByKeyAndOccurrence) {
  StrUIDParser p;
  // The index counts occurrences of one key from 0: PP 0 is "a,=", PP 1 is "-", PP 2 is "x1", and
  // PP 3 does not exist.
  ASSERT_TRUE(p.Parse("NE=12,PP=a\\c\\e,PP=-,PP=x1,CP=+7"));
  std::string s;
  EXPECT_TRUE(p.GetValue(s, "PP", 0));
  EXPECT_EQ("a,=", s);
  long l = 99;
  EXPECT_TRUE(p.GetValue(l, "PP", 1));
  EXPECT_EQ(0, l);  // a lone sign reads as 0
  l = 99;
  // Text that is no number leaves the target as it was, whereas the missing occurrence below
  // empties the string.
  EXPECT_FALSE(p.GetValue(l, "PP", 2));
  EXPECT_EQ(99, l);
  EXPECT_FALSE(p.GetValue(s, "PP", 3));
  EXPECT_EQ("", s);
  EXPECT_FALSE(p.GetValue(s, "pp", 0));
  unsigned long u = 0;
  EXPECT_TRUE(p.GetValue(u, "NE"));
  EXPECT_EQ(12u, u);
  EXPECT_TRUE(p.GetValue(l, "CP"));
  EXPECT_EQ(7, l);
  EXPECT_EQ("CP", p.GetMOC());
  // The static form parses the text itself: it gives the last key, or an empty string when the
  // text is invalid.
  EXPECT_EQ("CP", StrUIDParser::GetMOC("NE=1,CP=2"));
  EXPECT_EQ("", StrUIDParser::GetMOC("NE=1,"));

  std::string keys;
  while (p.Next()) keys += p.Type() + ":" + p.StrValue() + ";";
  EXPECT_EQ("NE:12;PP:a,=;PP:-;PP:x1;CP:+7;", keys);
  // Past the end the accessors give empty or zero values. SetCurToFirst goes back ahead of the
  // first pair, so Next must be called before reading.
  EXPECT_FALSE(p.Next());
  EXPECT_EQ("", p.Type());
  EXPECT_EQ(0, p.IntValue());
  p.SetCurToFirst();
  ASSERT_TRUE(p.Next());
  EXPECT_EQ(12, p.IntValue());
  EXPECT_EQ(12u, p.UIntValue());
}

TEST(StrUIDParser, ParentFDN) {
  EXPECT_EQ("", StrUIDParser::GetParentFDN(nullptr));
  EXPECT_EQ("", StrUIDParser::GetParentFDN("NE=1"));
  EXPECT_EQ("NE=1,FR=2", StrUIDParser::GetParentFDN("NE=1,FR=2,SC=3"));
}

TEST(StrUIDFactory, BuildsEscapedTexts) {
  StrUIDFactory f;
  // Refused or null arguments add nothing, not even a separator, and the chain carries on.
  f.Append("NE", 5L).Append("123", "refused").Append("PP", "a,b=c\\d").Append(nullptr, "x").Append("K", nullptr);
  EXPECT_EQ("NE=5,PP=a\\cb\\ec\\\\d", f.GetStr());
  StrUIDParser p;
  ASSERT_TRUE(p.Parse(f.GetStr().c_str()));
  std::string v;
  EXPECT_TRUE(p.GetValue(v, "PP"));
  EXPECT_EQ("a,b=c\\d", v);
  f.AppendFDN("").AppendFDN("SC=1,CP=2");
  EXPECT_EQ("NE=5,PP=a\\cb\\ec\\\\d,SC=1,CP=2", f.GetStr());
  f.Clear();
  f.AppendFDN("SC=1");
  EXPECT_EQ("SC=1", f.GetStr());
  f.Clear();
  // An empty key is not refused here, but the resulting text does not parse.
  f.Append("", "x");
  EXPECT_EQ("=x", f.GetStr());
  EXPECT_FALSE(p.Parse(f.GetStr().c_str()));
}

TEST(StrUIDFactory, LongValuesStillParseBack) {
  // 200 characters with 60 commas: escaped, the text parses back.
  std::string value;
  for (int i = 0; i < 200; ++i) value += (i % 3 == 0 && i < 180) ? ',' : 'v';
  StrUIDFactory f;
  f.Append("NE", value.c_str());
  // Each comma takes two characters: 3 + 140 + 120 = 263. Decoded, the pair needs only 2 + 1 + 200
  // + 1 = 204 bytes.
  EXPECT_GT(f.GetStr().size(), 255u);
  StrUIDParser p;
  ASSERT_TRUE(p.Parse(f.GetStr().c_str()));
  std::string v;
  ASSERT_TRUE(p.GetValue(v, "NE"));
  EXPECT_EQ(value, v);
}

TEST(StrUIDParser, DecodedTextsFitTheWorkArea) {
  // Keys and values with their zero bytes fill at most 256 bytes.
  struct Case {
    size_t valueLen;
    bool ok;
  } cases[] = {
      {252, true},   // "NE" 0 + 252 + 0 = 256
      {253, false},  // one byte more
      {600, false},
  };
  for (const Case& c : cases) {
    const std::string text = "NE=" + std::string(c.valueLen, 'q');
    StrUIDParser p;
    EXPECT_EQ(c.ok, p.Parse(text.c_str())) << c.valueLen;
  }
  // Escapes count as the characters they decode to.
  std::string escaped = "NE=";
  // The text grows to 507 characters, yet decodes to 252 commas and just fits.
  for (int i = 0; i < 252; ++i) escaped += "\\c";
  StrUIDParser p;
  EXPECT_TRUE(p.Parse(escaped.c_str()));
  escaped += "\\c";
  EXPECT_FALSE(p.Parse(escaped.c_str()));
}

TEST(StrLinkerSpliter, RoundTrips) {
  StrLinker l('|');
  // The null string leaves no empty item behind, so 7 directly follows "b|c".
  l << "a" << "b|c" << static_cast<const char*>(nullptr) << 7UL << -3L;
  EXPECT_STREQ("a|b\\|c|7|-3", l());
  StrSpliter s(l(), '|');
  std::string a, b;
  long n = 0, m = 0;
  s >> a >> b >> n >> m;
  EXPECT_EQ("a", a);
  EXPECT_EQ("b|c", b);
  EXPECT_EQ(7, n);
  EXPECT_EQ(-3, m);
  EXPECT_FALSE(s.HasNext());
  // Reading past the last item yields 0 and does not count as an error.
  s >> n;
  EXPECT_EQ(0, n);
  EXPECT_FALSE(s.HasError());

  // With a comma as separator the backslash still protects the next comma but stays in the item,
  // unlike the "|" case above.
  StrSpliter c("x\\,y,z", ',');
  c >> a >> b;
  EXPECT_EQ("x\\,y", a);
  EXPECT_EQ("z", b);

  StrSpliter e(',');
  ASSERT_TRUE(e.Parse(""));
  EXPECT_TRUE(e.HasNext());
  ASSERT_TRUE(e.Parse("x,,z"));
  // One bit per item that is not empty, the first lowest: x and z give 1 + 4 = 5.
  EXPECT_EQ(5u, e.GetValueMask());
  ASSERT_TRUE(e.Parse("1,"));
  unsigned long u = 0;
  e >> u >> a;
  EXPECT_EQ(1u, u);
  EXPECT_EQ("", a);

  // A backslash at the very end stays; a new parse reads from its first item.
  ASSERT_TRUE(e.Parse("p,q\\"));
  e >> a;
  ASSERT_TRUE(e.Parse("r,s\\"));
  e >> a >> b;
  EXPECT_EQ("r", a);
  EXPECT_EQ("s\\", b);
  EXPECT_FALSE(e.HasNext());

  char buf[5] = "abcd";  // room of 4: at most 3 characters copied
  StrSpliter t("hello,w", ',');
  t >> buf;
  EXPECT_STREQ("hel", buf);

  StrUIDParser p;
  ASSERT_TRUE(p.Parse("NE=1|2|x"));
  StrSpliter sp('|');
  // The value is split by the splitter's own separator, giving "1", "2" and "x".
  ASSERT_TRUE(p.GetValue(sp, "NE"));
  long v1 = 0, v2 = 0;
  sp >> v1 >> v2 >> a;
  EXPECT_EQ(1, v1);
  EXPECT_EQ(2, v2);
  EXPECT_EQ("x", a);
}
