// The advanced ASN.1 trace: modes, the level from the configuration file and
// the section dump of the compacted message text.
#include <gtest/gtest.h>
#include <utime.h>

#include <chrono>
#include <string>

#include "AdvAsnTrace.h"
#include "AsnType.h"
#include "TNReqTimeoutIF.h"
#include "TemporaTestEnv.h"
#include "ZetoClock.h"

using namespace NSTN_util;

namespace {

// A message whose printed form is a given text.
class TextMsg : public AsnType {
 public:
  explicit TextMsg(std::string text) : m_text(std::move(text)) {}
  AsnType* Clone() const override { return new TextMsg(m_text); }
  void BDec(AsnBuf&, AsnTag) override {}
  AsnLen BEnc(AsnBuf&, AsnTag) const override { return 0; }
  void Print(std::ostream& os, unsigned long, bool) const override { os << m_text; }
  const char* typeName() const override { return "TextMsg"; }

 private:
  std::string m_text;
};

class AsnTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zeto::SetClock(&m_clock);
    // Each test has its own file path, so the key-value cache reads it anew.
    m_path = m_root.Write("etc/oss_cfg/e2e/nml_common/common.cfg", "AdvanceAsnTrace = 1\nbExplicityTrace = 0\n");
  }
  void TearDown() override {
    zeto::SetClock(nullptr);
    VUDO_util::TNReqTimeoutIF::Destroy();
  }
  void SetLevel(const std::string& value) {
    m_root.Write("etc/oss_cfg/e2e/nml_common/common.cfg", "AdvanceAsnTrace = " + value + "\nbExplicityTrace = 1\n");
    m_clock.Advance(std::chrono::seconds(301));
    ++m_mtime;
    struct utimbuf t {
      m_mtime, m_mtime
    };
    utime(m_path.c_str(), &t);
  }
  std::vector<std::string> Trace(const AsnType& msg, int level) {
    m_tap.Clear();
    AdvAsnTrace(&msg, level);
    std::vector<std::string> out;
    for (const std::string& l : m_tap.Lines()) {
      if (l.find("Configuration Changed") == std::string::npos) out.push_back(l);
    }
    return out;
  }
  zeto::ManualClock m_clock;
  ttest::AppRoot m_root;
  ttest::TraceTap m_tap;
  std::string m_path;
  time_t m_mtime = 1000;
};

TEST_F(AsnTraceTest, FiftyThousandCharactersInElevenLines) {
  std::string text;
  for (int i = 0; i < 50000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  const std::vector<std::string> lines = Trace(TextMsg(text), 3);
  ASSERT_EQ(12u, lines.size());
  EXPECT_EQ("AdvAsnTraceFix asn szie:50000", lines[0]);
  EXPECT_EQ("Total Size: 50000 TextMsg >>> Section(0 ~ 3999)\n" + text.substr(0, 3999), lines[1]);
  for (int k = 1; k < 11; ++k) {
    const int start = 4000 * k;
    std::string want = "TextMsg >>> Section(" + std::to_string(start) + " ~ " + std::to_string(start + 3999) + ")\n" +
                       text.substr(start, 3999);
    if (k == 10) want += " ...More Asn Not Print...";
    EXPECT_EQ(want, lines[1 + k]) << k;
  }
}

TEST_F(AsnTraceTest, ShortTextsAndCompacting) {
  std::vector<std::string> lines = Trace(TextMsg(std::string(3000, 'z')), 4);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("Total Size: 3000 TextMsg >>> Section(0 ~ 2999)\n" + std::string(2999, 'z'), lines[1]);

  // Eight blanks become two; a " --" comment goes, its line end stays.
  lines = Trace(TextMsg("{\n        id 5 -- the id\n    name 'abc'H\n}\n"), 3);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("Total Size: 24 TextMsg >>> Section(0 ~ 23)\n{\n  id 5\n name 'abc'H\n}", lines[1]);

  // A quoted stretch keeps its blanks.
  lines = Trace(TextMsg("s '    x'H\n"), 3);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("Total Size: 11 TextMsg >>> Section(0 ~ 10)\ns '    x'H", lines[1]);
  EXPECT_TRUE(Trace(TextMsg(""), 3).size() == 1u);  // only the size line
}

TEST_F(AsnTraceTest, ModesAndTheConfiguredLevel) {
  TextMsg msg("m");
  EXPECT_EQ((std::vector<std::string>{"AATS>>> TextMsg"}), Trace(msg, 2));
  EXPECT_EQ((std::vector<std::string>{"Warning:Advance Trace Config Error!advTrace=7"}), Trace(msg, 7));
  EXPECT_TRUE(Trace(msg, -1).empty());  // level 1 configured: -1 traces nothing
  EXPECT_TRUE(Trace(msg, 0).empty());   // level 1: the standard trace, not a frame line
  EXPECT_EQ(1, GetAdvAsnTraceLevel());

  SetLevel("3");
  EXPECT_EQ(2u, Trace(msg, -1).size());
  EXPECT_EQ(3, GetAdvAsnTraceLevel());
  EXPECT_EQ(1, GetExplicitTraceValue());
  EXPECT_EQ(2u, Trace(msg, 0).size());
  SetLevel("4");
  EXPECT_EQ(2u, Trace(msg, 0).size());
  EXPECT_TRUE(Trace(msg, -1).empty());

  // A level set directly holds until the next trace re-reads the file.
  m_tap.Clear();
  RefreshAdvAsnTraceSwitch(2);
  EXPECT_EQ(1u, m_tap.Matching("AdvAsnTrace Configuration Changed (4 -> 2)").size());
  EXPECT_EQ(2, GetAdvAsnTraceLevel());
  m_tap.Clear();
  AdvAsnTrace(&msg, 0);
  EXPECT_EQ(1u, m_tap.Matching("AdvAsnTrace Configuration Changed (2 -> 4)").size());

  SetLevel("three");
  m_tap.Clear();
  AdvAsnTrace(&msg, 0);
  EXPECT_EQ(1u, m_tap.Matching(" read AdvAsnTrace failed! file = ").size());
  EXPECT_EQ(1, GetAdvAsnTraceLevel());

  m_tap.Clear();
  AdvAsnTrace(nullptr, 3);
  EXPECT_EQ((std::vector<std::string>{"Error:Input Parameter Error!"}), m_tap.Lines());
}

}  // namespace
