// Request time-outs from reqtimeout.cfg fixtures.
#include <gtest/gtest.h>

#include "TEReqTimeoutIF.h"
#include "UtilTestLog.h"

using ns_satchel::TEReqTimeoutIF;
using ns_satchel::TEReqTimeoutImpl;

namespace {

// Loads small configuration files into the time-out object and checks the values it then returns
// by command code or name. Each test starts from a newly created instance, because loaded settings
// stay in the object and later files add to them. File writes the text below the test root and
// returns the full path for LoadTimeoutCfgFile. The pointer t belongs to the shared instance and
// must not be used after Destroy.
class ReqTimeout : public ::testing::Test {
 protected:
  void SetUp() override {
    TEReqTimeoutIF::Destroy();
    t = static_cast<TEReqTimeoutImpl*>(TEReqTimeoutIF::Instance());
    ASSERT_NE(nullptr, t);
  }
  void TearDown() override { TEReqTimeoutIF::Destroy(); }
  std::string File(const std::string& name, const std::string& text) {
    utiltest::Write("timeout/" + name, text);
    return utiltest::Root() + "/timeout/" + name;
  }
  TEReqTimeoutImpl* t = nullptr;
};

TEST_F(ReqTimeout, CommonSectionTable) {
  struct Case {
    const char* text;
    unsigned int def, offset;
    bool loaded;
  };
  // Without usable values the default is 60 and the offset 0. A default_timeout of 5000 or -1 is
  // out of range and leaves 60. An offset out of range becomes the default time-out instead: 2000
  // beside a default of 100 gives 100.
  const Case cases[] = {
      {"[cmdreq_common_config]\ndefault_timeout = 90\noffset_time = 5\n", 90, 5, true},
      {"[cmdreq_common_config]\ndefault_timeout = 5000\n", 60, 0, true},
      {"[cmdreq_common_config]\ndefault_timeout = -1\n", 60, 0, true},
      {"[cmdreq_common_config]\ndefault_timeout = 100\noffset_time = 2000\n", 100, 100, true},  // the default
      {"[cmdreq_common_config]\ndefault_timeout = x\noffset_time = 3\n", 60, 3, true},          // skipped line
      // The first line holding each key counts, one line may hold both.
      {"[cmdreq_common_config]\ndefault_timeout_offset_time = 70\noffset_time = 9\n", 70, 70, true},
      {"[cmdreq_common_config]\noffset_time = 4\ndefault_timeout = 80\noffset_time = 9\n", 80, 4, true},
      {"[cmdreq_command_timeout]\n11536367 = 300\n", 60, 0, false},                             // no common section
  };
  for (const Case& c : cases) {
    // Resets what the previous row loaded; otherwise the last row, which has no common section,
    // would still see 80 and 4 instead of 60 and 0.
    t->Init();
    EXPECT_EQ(c.loaded, t->LoadTimeoutCfgFile(File("common.cfg", c.text))) << c.text;
    EXPECT_EQ(c.def, t->DefaultTimeout()) << c.text;
    EXPECT_EQ(c.offset, t->Offset()) << c.text;
  }
}

// The offset is 0 in the first file, so the expected numbers show lookup, scale and bounds alone;
// the second file then brings the offset in.
TEST_F(ReqTimeout, LookupTable) {
  const size_t mark = utiltest::Mark();
  ASSERT_TRUE(t->LoadTimeoutCfgFile(File("reqtimeout.cfg",
                                         "[cmdreq_common_config]\n"
                                         "default_timeout = 90   # seconds\n"
                                         "offset_time = 0\n"
                                         "[cmdreq_command_timeout]\n"
                                         "11536367 = 300\n"
                                         "11534908 = 30\n"
                                         "11534908 = 45\n"  // the later line wins
                                         "7 = 5000\n"       // above 1800: the default
                                         "8 = 0\n"
                                         "garbage = 5\n"  // skipped
                                         "9 =\n"          // skipped
                                         "[cmdreq_timedual_do]\n"
                                         "11536367 = 10\n"
                                         "[cmdmml_command_timeout]\n"
                                         "LST-NE = 200\n"
                                         "SET-NE=300\n")));  // the name read is "SET-NE=300"
  // Collected right after the load, so these messages come from reading the file, not from the
  // lookups below.
  const auto lines = utiltest::Since(mark);
  EXPECT_TRUE(
      utiltest::Has(lines, "reqtimeout line skipped, not <code> = <seconds>: [cmdreq_command_timeout] garbage = 5"));
  EXPECT_TRUE(utiltest::Has(lines, "reqtimeout line skipped, not <code> = <seconds>: [cmdreq_command_timeout] 9 ="));
  EXPECT_TRUE(utiltest::Has(lines, "cmdcode 7's timeout 5000 is parse failed(owerflow), set to default timeout"));

  struct Case {
    int code, scale, def, lo, hi, want;
  };
  // Scales 0, 1 and 3 leave 300 as it is, scale 4 gives 600. A configured 45 is raised to the
  // lower bound 60 or cut to the upper bound 40, but comes back unchanged for the bounds 7200..60.
  // An unlisted code takes the caller's default, here 120; if that is 5000 or 0, the file's
  // default of 90 is used.
  const Case cases[] = {
      {11536367, 0, 120, 60, 7200, 300}, {11536367, 1, 120, 60, 7200, 300}, {11536367, 3, 120, 60, 7200, 300},
      {11536367, 4, 120, 60, 7200, 600}, {11534908, 0, 120, 60, 7200, 60},  {11534908, 0, 120, 7200, 60, 45},
      {11534908, 0, 120, 1, 40, 40},     {7, 0, 120, 1, 9999, 90},          {8, 0, 120, 1, 9999, 90},
      {424242, 0, 120, 60, 7200, 120},   {424242, 0, 5000, 1, 9999, 90},    {424242, 0, 0, 1, 9999, 90},
      {424242, 0, 100, -50, -60, 60},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.want, t->GetReqTimeOutValueByCmdCode(c.code, c.scale, c.def, c.lo, c.hi))
        << c.code << " scale " << c.scale << " default " << c.def << " bounds " << c.lo << ".." << c.hi;
  EXPECT_EQ(200, t->GetReqTimeOutValueByCmdName("LST-NE", 0, 120, 1, 9999));
  // The line without spaces round "=" was stored under its whole text, so the plain name is
  // unknown and gets the caller's default.
  EXPECT_EQ(120, t->GetReqTimeOutValueByCmdName("SET-NE", 0, 120, 1, 9999));
  EXPECT_EQ(300, t->GetReqTimeOutValueByCmdName("SET-NE=300", 0, 120, 1, 9999));

  // A second file adds to and overrides the first.
  ASSERT_TRUE(t->LoadTimeoutCfgFile(File("more.cfg",
                                         "[cmdreq_common_config]\noffset_time = 10\n"
                                         "[cmdreq_command_timeout]\n11534908 = 100\n")));
  // The new value plus the new offset: 100 + 10. The bounds 1..9999 are wide enough not to
  // interfere.
  EXPECT_EQ(110, t->GetReqTimeOutValueByCmdCode(11534908, 0, 120, 1, 9999));
  // This code is not in the second file, so its 300 from the first is kept, and the new offset
  // applies to it as well: 300 + 10.
  EXPECT_EQ(310, t->GetReqTimeOutValueByCmdCode(11536367, 0, 120, 1, 9999));
}

// A failed load leaves the object usable. A caller's default within range is returned, here 120,
// even for a code that other tests configure.
TEST_F(ReqTimeout, MissingFileKeepsTheBuiltInDefaults) {
  EXPECT_FALSE(t->LoadTimeoutCfgFile(utiltest::Root() + "/timeout/none.cfg"));
  EXPECT_EQ(120, t->GetReqTimeOutValueByCmdCode(11536367, 0, 120, 60, 7200));
  EXPECT_EQ(60, t->GetReqTimeOutValueByCmdCode(11536367, 0, 0, 1, 9999)) << "a caller default of 0 gives 60";
  // 1801 is just above the limit of 1800, so it is treated like 0 and the built-in 60 is used.
  EXPECT_EQ(60, t->GetReqTimeOutValueByCmdCode(11536367, 0, 1801, 1, 9999));
}

}  // namespace
