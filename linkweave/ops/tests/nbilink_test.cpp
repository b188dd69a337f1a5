// Restconf link records: defaults and copies; enumerated members through
// their text tables with the error entries they add; a parsed link update
// applied to a fibre record.
#include "NbiLink.h"

#include <gtest/gtest.h>

#include "FiberEnumMaps.h"
#include "JsonTestSupport.h"
#include "UtilTestLog.h"

namespace {

// A text that does not parse is only a non-fatal failure, with the text in its message; the caller
// carries on with whatever value is left.
Json::Value Parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(tolva_test::ParseJson(text, v)) << text;
  return v;
}

// The defaults matter beyond construction: -1.0 for length and loss and 0.0 for latency are the
// values that leave a fibre unchanged when a link is applied to it.
TEST(NbiLink, DefaultsAndCopies) {
  NbiLink l;
  EXPECT_EQ("res-id", l.resId.key);
  EXPECT_EQ("design-power-loss", l.designPowerLoss.key);
  EXPECT_EQ(-1.0, l.length.value);
  EXPECT_EQ(-1.0, l.designPowerLoss.value);
  EXPECT_EQ(1, l.mediumType.value);
  EXPECT_EQ(0, l.direction.value);
  EXPECT_EQ(0.0, l.latency.value);
  EXPECT_EQ("", l.name.value);
  EXPECT_EQ("type", l.type.key);
  l.type.value = 313;
  l.name.value = "n";
  // Checks both sides of a copy: the values just changed and a key that was never touched.
  NbiLink copy = l;
  EXPECT_EQ(313, copy.type.value);
  EXPECT_EQ("n", copy.name.value);
  EXPECT_EQ("user-label", copy.userLabel.key);
}

TEST(NbiLink, EnumeratedMembers) {
  struct Case {
    const char* what;
    std::string body;
    const char* member;
    bool required;
    bool ok;
    // The member after the call. Where nothing usable was sent this is the default of a fresh
    // link, such as 1 for the medium type and 0 for the direction.
    int value;
    const char* errorMessage;  // nullptr: no entry
  };
  // An empty text counts as absent for an optional member, so it passes without an error entry,
  // while a text outside the table or a value that is not a text fails even when the member is
  // optional.
  const std::vector<Case> cases{
      {"known type", R"({"type":"Microwave Link"})", "type", true, true, 313, nullptr},
      {"absent optional", R"({})", "direction", false, true, 0, nullptr},
      {"absent required", R"({})", "type", true, false, 0, "fibernbi.para_lackoftype"},
      {"empty text", R"({"medium-type":""})", "medium-type", false, true, 1, nullptr},
      {"unknown medium", R"({"medium-type":"G.999"})", "medium-type", false, false, 1, "fibernbi.unsupport_enum1"},
      {"case matters", R"({"direction":"Bidirectional"})", "direction", false, false, 0, "fibernbi.unsupport_enum0"},
      {"not a text", R"({"direction":2})", "direction", false, false, 0, "fibernbi.para_type_should_bestring"},
      {"known medium", R"({"medium-type":"G.655-TW+"})", "medium-type", false, true, 13, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NbiLink link;
    NbiErrors errors;
    const Json::Value req = Parse(c.body);
    bool ok = false;
    int* out = nullptr;
    const std::string m = c.member;
    // Each member goes with its own text table, and the key looked up in the request is the link's
    // own. A new case with another member name would fall into the last branch and be parsed as a
    // medium type.
    if (m == "type") {
      out = &link.type.value;
      ok = parseOneEnumAttr(req, g_mapFiberType, link.type.key, *out, c.required, errors);
    } else if (m == "direction") {
      out = &link.direction.value;
      ok = parseOneEnumAttr(req, g_mapDirection, link.direction.key, *out, c.required, errors);
    } else {
      out = &link.mediumType.value;
      ok = parseOneEnumAttr(req, g_mapMediumType, link.mediumType.key, *out, c.required, errors);
    }
    EXPECT_EQ(c.ok, ok);
    EXPECT_EQ(c.value, *out);
    if (c.errorMessage == nullptr) {
      EXPECT_TRUE(errors.lists.empty());
      continue;
    }
    // Fatal checks, because the entries are indexed right after; a miss ends the whole test,
    // including the remaining cases.
    ASSERT_EQ(1u, errors.lists.size());
    ASSERT_EQ(1u, errors.lists[0].errors.size());
    const NbiError& e = errors.lists[0].errors[0];
    EXPECT_EQ("0x300000", e.errorCode.value);
    EXPECT_EQ(c.errorMessage, e.errorMessage.value);
    EXPECT_EQ("APPLICATION", e.errorType.value);
    EXPECT_EQ("operation-failed", e.errorTag.value);
    ASSERT_EQ(1u, e.errorParas.size());
    EXPECT_EQ(c.member, e.errorParas[0].para.value);
  }
}

TEST(NbiLink, UpdateOntoTheFibre) {
  struct Case {
    const char* what;
    double length, loss, latency;
    double expLength;
    float expWane;
    long expDelay;
  };
  for (const Case& c : std::vector<Case>{{"defaults change nothing", -1.0, -1.0, 0.0, 7.0, 3.0f, 99},
                                         {"latency in milliseconds, truncated", -1.0, -1.0, 0.0123, 7.0, 3.0f, 12},
                                         {"tiny latency", -1.0, -1.0, 0.00005, 7.0, 3.0f, 99},
                                         {"length near -1", -1.00001, -1.0, 0.0, 7.0, 3.0f, 99},
                                         {"length -0.5", -0.5, -1.0, 0.0, -0.5, 3.0f, 99},
                                         {"loss", -1.0, 2.5, 0.0, 7.0, 2.5f, 99}}) {
    ns_utilmib::TELinkweave f;
    // Starting values differ from the link's defaults, so a default written by mistake would show.
    f.m_dLength = 7.0;
    f.m_fWane = 3.0f;
    f.m_llDelayTime = 99;
    f.m_strName = "old";
    f.m_strMemo = "memo";
    NbiLink u;
    u.length.value = c.length;
    u.designPowerLoss.value = c.loss;
    u.latency.value = c.latency;
    ApplyLinkUpdate2Fiber(u, f);
    EXPECT_DOUBLE_EQ(c.expLength, f.m_dLength) << c.what;
    EXPECT_FLOAT_EQ(c.expWane, f.m_fWane) << c.what;
    EXPECT_EQ(c.expDelay, f.m_llDelayTime) << c.what;
    // The update carries no texts here, and the fibre's own must survive it.
    EXPECT_EQ("old", f.m_strName);
    EXPECT_EQ("memo", f.m_strMemo);
  }
  // With texts set, each one replaces its field; the remark lands in the memo.
  ns_utilmib::TELinkweave f;
  NbiLink u;
  u.name.value = "new";
  u.remark.value = "r";
  u.userLabel.value = "ul";
  ApplyLinkUpdate2Fiber(u, f);
  EXPECT_EQ("new", f.m_strName);
  EXPECT_EQ("r", f.m_strMemo);
  EXPECT_EQ("ul", f.m_strUserLabel);
}

}  // namespace
