// The link bodies of the restconf link resources: member rules, the order of
// the error entries, list sizes, the medium rule, the errors body and link
// objects on the wire, and the failure-log detail.
#include <gtest/gtest.h>
#include <json/json.h>

#include "FiberNbiRest.h"
#include "JsonUtils.h"

namespace {

using namespace VUDO_fiber;

// Both ids have the 8-4-4-4-12 layout of hex digits that the end members and res-id must match.
// They differ in letter case and last digit, so each link built from them has two different ends.
const char* const kA = "0a1b2c3d-0000-4000-8000-00000000000a";
const char* const kZ = "0A1B2C3D-0000-4000-8000-00000000000B";  // upper case passes too

// A text that does not parse is reported with the text itself, but EXPECT does not stop the test,
// so the caller still gets whatever value v holds by then.
Json::Value Doc(const std::string& text) {
  Json::Value v;
  EXPECT_EQ(0, JsonUtils::ParseToJson(v, text)) << text;
  return v;
}

// These four members are enough for parseOneLink to accept a create. Tests start from this link
// and change one or a few members, so an error entry can be traced to the change. Adding or
// dropping a member here shifts the expectations of nearly every test below.
Json::Value GoodLink() {
  Json::Value l(Json::objectValue);
  l["name"] = "link 1";
  l["type"] = "Fiber";
  l["a-end-ltp-id"] = kA;
  l["z-end-ltp-id"] = kZ;
  return l;
}

// Each entry as "para|message".
std::vector<std::string> Entries(const NbiErrors& e) {
  // Flattens the lists in their stored order, so comparing the result also checks the order of the
  // entries. Only the first para is shown, and an entry without paras starts with the bare "|".
  std::vector<std::string> out;
  for (const NbiErrorList& l : e.lists)
    for (const NbiError& x : l.errors)
      out.push_back((x.errorParas.empty() ? "" : x.errorParas[0].para.value) + "|" + x.errorMessage.value);
  return out;
}

// Three members are wrong at once and all three must be told: within one link, reading goes on
// after a bad member. The entries follow the parser's member order, since a Json object keeps its
// keys sorted and has no memory of insertion order.
TEST(RestconfBodies, EveryBadMemberOfALinkInMemberOrder) {
  Json::Value l = GoodLink();
  l.removeMember("name");
  // One thousandth above the longest accepted length, 4294967.295. The message shows the limit
  // with six significant digits, hence 4.29497e+06.
  l["length"] = 4294967.296;
  l["remark"] = std::string(256, 'x');
  NbiLink link;
  NbiErrors e;
  EXPECT_FALSE(parseOneLink(l, link, true, e));
  EXPECT_EQ((std::vector<std::string>{"name|fibernbi.para_lackofname", "length|fibernbi.length_range_exceed4.29497e+06",
                                      "remark|fibernbi.remark_len_exceed255"}),
            Entries(e));
}

// Each case sets one member of an otherwise good link and expects either acceptance or exactly one
// entry. Limits are tested from both sides, such as 255 and 256 bytes of name, or a loss of 100000
// and 100000.5. A latency below zero gets the same range message, naming the upper limit.
TEST(RestconfBodies, MemberRules) {
  struct Case {
    const char* what;
    const char* member;
    Json::Value value;
    bool create;
    std::string entry;  // "" when accepted
  };
  const std::string name255(255, 'n'), name256(256, 'n');
  // The id cases each break a different part of the pattern. The moved dash keeps 36 characters
  // and only hex digits and dashes, so a check of length and character set alone would let it
  // through. The pattern messages end with the refused text.
  for (const Case& c : std::vector<Case>{
           {"longest length", "length", 4294967.295, true, ""},
           {"length as text", "length", "5", true, "length|fibernbi.para_type_should_bedouble"},
           {"integer loss", "design-power-loss", 100000, true, ""},
           {"loss above", "design-power-loss", 100000.5, true,
            "design-power-loss|fibernbi.designed_loss_range_exceed100000"},
           {"negative latency", "latency", -0.5, true, "latency|fibernbi.latency_range_exceed2.14748e+06"},
           {"name of 255 bytes", "name", name255, true, ""},
           {"name of 256 bytes", "name", name256, true, "name|fibernbi.name_len_exceed255"},
           {"name with a comma", "name", "a,b", true, "name|fibernbi.name_not_match"},
           {"name with spaces and bytes", "name", "Kabel \xc3\xa4 (1) - [x]", true, ""},
           {"empty name on update", "name", "", false, "name|fibernbi.name_not_match"},
           {"user label of 65", "user-label", std::string(65, 'u'), true, "user-label|fibernbi.userlabel_len_exceed64"},
           {"unknown type", "type", "Rope", true, "type|fibernbi.unsupport_enum0"},
           {"unknown direction", "direction", "both", true, "direction|fibernbi.unsupport_enum0"},
           {"end in braces", "a-end-ltp-id", std::string("{") + kA + "}", true,
            std::string("a-end-ltp-id|fibernbi.pattern_not_match{") + kA + "}"},
           {"end with a suffix", "z-end-ltp-id", std::string(kA) + "0", true,
            std::string("z-end-ltp-id|fibernbi.pattern_not_match") + kA + "0"},
           {"end with a letter past f", "a-end-ltp-id", "0a1b2c3g-0000-4000-8000-00000000000a", true,
            "a-end-ltp-id|fibernbi.pattern_not_match0a1b2c3g-0000-4000-8000-00000000000a"},
           {"end with a dash moved", "z-end-ltp-id", "0a1b2c3-d0000-4000-8000-00000000000a", true,
            "z-end-ltp-id|fibernbi.pattern_not_match0a1b2c3-d0000-4000-8000-00000000000a"},
           {"name with a question mark", "name", "why?", true, "name|fibernbi.name_not_match"},
           {"name with a backtick", "name", "`x", true, "name|fibernbi.name_not_match"},
           {"empty end on create", "a-end-ltp-id", "", true, ""},
           {"end as number", "a-end-ltp-id", 5, true, "a-end-ltp-id|fibernbi.para_type_should_bestring"},
       }) {
    Json::Value l = GoodLink();
    // An update without res-id would add an entry of its own and hide the rule under test.
    if (!c.create) l["res-id"] = kA;
    l[c.member] = c.value;
    NbiLink link;
    NbiErrors e;
    const bool ok = parseOneLink(l, link, c.create, e);
    // An empty entry stands for acceptance here, so a link refused without any entry, such as a
    // create with an empty name, does not fit this table and is tested separately.
    EXPECT_EQ(c.entry.empty(), ok) << c.what;
    const std::vector<std::string> got = Entries(e);
    if (c.entry.empty())
      EXPECT_TRUE(got.empty()) << c.what;
    else
      EXPECT_EQ(std::vector<std::string>{c.entry}, got) << c.what;
  }
}

TEST(RestconfBodies, DefaultsMediumRuleAndUpdates) {
  // A Cable's medium is coaxial cable whatever was asked; a microwave link's
  // is microwave.
  for (auto [type, medium] : {std::pair<const char*, int>{"Cable", 6}, {"Microwave Link", 5}, {"Fiber", 1}}) {
    Json::Value l = GoodLink();
    l["type"] = type;
    // The same medium is asked for in all three rounds. Only Fiber keeps it, as value 1; the other
    // two types replace it with 6 and 5.
    l["medium-type"] = "G.652";
    NbiLink link;
    NbiErrors e;
    ASSERT_TRUE(parseOneLink(l, link, true, e)) << type;
    EXPECT_EQ(medium, link.mediumType.value) << type;
  }
  // Members not given keep their "not given" values; latency 1.2345 reads
  // as given.
  Json::Value l = GoodLink();
  l["latency"] = 1.2345;
  NbiLink link;
  NbiErrors e;
  ASSERT_TRUE(parseOneLink(l, link, true, e));
  // Length and loss use -1 for "not given" because 0 could be a real value, while direction uses
  // 0.
  EXPECT_EQ(-1.0, link.length.value);
  EXPECT_EQ(-1.0, link.designPowerLoss.value);
  EXPECT_EQ(0, link.direction.value);
  EXPECT_DOUBLE_EQ(1.2345, link.latency.value);
  ns_utilmib::TELinkweave fiber;
  // Starts at a value other than the expected one, so the check below proves that the update wrote
  // the field.
  fiber.m_llDelayTime = 7;
  link.latency.value = 1.2345;
  ApplyLinkUpdate2Fiber(link, fiber);
  // 1.2345 times 1000 is 1234.5, and the fraction is dropped in the integer field.
  EXPECT_EQ(1234, fiber.m_llDelayTime);

  // An update needs its res-id; the members a create needs are optional.
  Json::Value u(Json::objectValue);
  u["remark"] = "x";
  NbiLink upd;
  NbiErrors ue;
  EXPECT_FALSE(parseOneLink(u, upd, false, ue));
  // A single entry shows that the missing name, type and ends are not complained about on an
  // update.
  EXPECT_EQ(std::vector<std::string>{"res-id|fibernbi.para_lackofres-id"}, Entries(ue));
  u["res-id"] = kA;
  NbiErrors ok;
  EXPECT_TRUE(parseOneLink(u, upd, false, ok));

  // A required text given empty fails without an entry of its own.
  Json::Value empty = GoodLink();
  empty["name"] = "";
  NbiLink unnamed;
  NbiErrors none;
  // Callers must go by the return value: an empty error list does not mean that the link was
  // accepted.
  EXPECT_FALSE(parseOneLink(empty, unnamed, true, none));
  EXPECT_TRUE(Entries(none).empty());
}

TEST(RestconfBodies, ListsOfLinksAndResIds) {
  auto create = [](int n) {
    Json::Value root(Json::objectValue);
    // The array is set explicitly so that create(0) holds an empty list. Without it the member
    // would be missing, which is a different error from a wrong size.
    root["input"]["created-links"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < n; ++i) root["input"]["created-links"].append(GoodLink());
    return root;
  };
  // The counts just outside the allowed 1 to 30. All 31 links are good, so the size is the only
  // thing to refuse.
  for (int n : {0, 31}) {
    std::vector<NbiLink> links;
    NbiErrors e;
    EXPECT_FALSE(parseCreateFibersReq(create(n), links, e)) << n;
    EXPECT_EQ(std::vector<std::string>{"created-links|fibernbi.size_range_should_be[1,30]"}, Entries(e)) << n;
  }
  std::vector<NbiLink> thirty;
  NbiErrors none;
  EXPECT_TRUE(parseCreateFibersReq(create(30), thirty, none));
  EXPECT_EQ(30u, thirty.size());

  // A bad first link stops the reading: the second's errors are not told;
  // the second link starts from fresh defaults.
  Json::Value root = create(2);
  root["input"]["created-links"][0]["remark"] = "first";
  root["input"]["created-links"][1]["name"] = "bad?";
  std::vector<NbiLink> two;
  NbiErrors e2;
  EXPECT_FALSE(parseCreateFibersReq(root, two, e2));
  EXPECT_EQ(std::vector<std::string>{"name|fibernbi.name_not_match"}, Entries(e2));
  // The first link stays in the output although the call fails, so a caller must not use the
  // vector after a false return.
  EXPECT_EQ("first", two.at(0).remark.value);
  root["input"]["created-links"][1]["name"] = "fine";
  std::vector<NbiLink> again;
  NbiErrors e3;
  EXPECT_TRUE(parseCreateFibersReq(root, again, e3));
  // The first link still carries the remark "first"; an empty remark here shows that nothing leaks
  // from one link into the next.
  EXPECT_EQ("", again.at(1).remark.value);
  root["input"]["created-links"][0]["name"] = "bad?";
  root["input"]["created-links"][1]["name"] = "bad too?";
  std::vector<NbiLink> firstBad;
  NbiErrors e4;
  EXPECT_FALSE(parseCreateFibersReq(root, firstBad, e4));
  // Both names are bad, yet there is one entry, unlike bad members within one link, which are all
  // told.
  EXPECT_EQ(1u, Entries(e4).size());

  // "input" missing, not an object, the list not an array.
  for (const char* body : {R"({})", R"({"input": 5})", R"({"input": {"created-links": {}}})"}) {
    std::vector<NbiLink> l;
    NbiErrors e;
    EXPECT_FALSE(parseCreateFibersReq(Doc(body), l, e)) << body;
    EXPECT_EQ(1u, Entries(e).size()) << body;
  }

  // Delete lists: "res-id" missing counts as not an array, para "input".
  struct Del {
    const char* body;
    std::string entry;
  };
  // Errors about the list itself name "input" as the para, while errors about an element name
  // "res-id".
  for (const Del& d : std::vector<Del>{
           {R"({"input": {}})", "input|fibernbi.para_type_should_bearray"},
           {R"({})", "input|fibernbi.para_lackofinput"},
           {R"({"input": {"res-id": []}})", "input|fibernbi.size_range_should_be[1,30]"},
           {R"({"input": {"res-id": [5]}})", "res-id|fibernbi.para_type_should_bestring"},
           {R"({"input": {"res-id": ["nope"]}})", "res-id|fibernbi.pattern_not_matchnope"},
       }) {
    NbiDeleteInput in;
    NbiErrors e;
    EXPECT_FALSE(parseDeleteFibersReq(Doc(d.body), in, e)) << d.body;
    EXPECT_EQ(std::vector<std::string>{d.entry}, Entries(e)) << d.body;
  }
  NbiDeleteInput in;
  NbiErrors e;
  EXPECT_TRUE(
      parseDeleteFibersReq(Doc(std::string(R"({"input": {"res-id": [")") + kA + "\", \"" + kA + "\"]}}"), in, e));
  EXPECT_EQ(2u, in.resIds.size());  // duplicates are the work's to refuse
}

TEST(RestconfBodies, ErrorsBodyAndLinksOnTheWire) {
  NbiErrors empty;
  Json::Value v;
  NbiErrorsToJson(empty, v);
  EXPECT_TRUE(v.isMember("errors"));
  // The member must be present and null, not absent; isNull alone could not tell these apart, as
  // reading a missing key also gives null.
  EXPECT_TRUE(v["errors"].isNull());

  NbiErrors e;
  AddNbiError(e, "", "0x300001", "m1");
  AddNbiError(e, "p", "0x300000", "m2");
  // One call after both adds gives both entries the path.
  SetNbiErrorPath(e, "/x?y");
  NbiErrorsToJson(e, v);
  std::string text;
  JsonUtils::ToString(text, v);
  // The whole text can be compared because Json objects write their keys in sorted order. Both
  // errors share one "error" array, and the empty para of the first becomes null, not an empty
  // array.
  EXPECT_EQ(R"({"errors":[{"error":[{"error-info":{"error-code":"0x300001","error-paras":null},"error-message":"m1",)"
            R"("error-path":"/x?y","error-tag":"operation-failed","error-type":"APPLICATION"},{"error-info":)"
            R"({"error-code":"0x300000","error-paras":[{"error-para":"p"}]},"error-message":"m2","error-path":"/x?y",)"
            R"("error-tag":"operation-failed","error-type":"APPLICATION"}]}]})",
            text);
  // The failure-log detail: messages joined by ";", after the code's text
  // for 400 and 500 only.
  EXPECT_EQ("0x300000m1;m2;", BuildNbiFailDetail(400, e));
  // The leading code follows the HTTP status, not the entries: 400 gives 0x300000 although the
  // first entry holds 0x300001, and 500 gives the reverse.
  EXPECT_EQ("0x300001m1;m2;", BuildNbiFailDetail(500, e));
  EXPECT_EQ("m1;m2;", BuildNbiFailDetail(403, e));

  // A link read and written back keeps its members and texts; a type
  // without a text is written as "".
  Json::Value l = GoodLink();
  l["direction"] = "unidirectional";
  l["medium-type"] = "G.655-TW+";
  l["length"] = 3;
  NbiLink link;
  NbiErrors pe;
  ASSERT_TRUE(parseOneLink(l, link, true, pe));
  Json::Value back;
  NbiLinkToJson(link, back);
  for (const char* m : {"name", "type", "a-end-ltp-id", "z-end-ltp-id", "direction", "medium-type"})
    EXPECT_EQ(l[m].asString(), back[m].asString()) << m;
  EXPECT_DOUBLE_EQ(3.0, back["length"].asDouble());
  EXPECT_DOUBLE_EQ(-1.0, back["design-power-loss"].asDouble());
  // Only seven members were given. The others are written too, with their "not given" values, so
  // the count is fixed and grows with any member added to the output.
  EXPECT_EQ(12u, back.size());
  // A value that has no type text.
  link.type.value = 300;
  NbiLinkToJson(link, back);
  EXPECT_EQ("", back["type"].asString());

  NbiLinkResult r;
  r.link = link;
  r.errorCode.value = "7";
  r.errorReason.value = "why";
  Json::Value arr;
  NbiLinkResultsToJson({r}, arr);
  ASSERT_EQ(1u, arr.size());
  EXPECT_EQ("7", arr[0]["error-code"].asString());
  EXPECT_EQ("why", arr[0]["error-reason"].asString());
  // The twelve link members plus error-code and error-reason, side by side in one object. The type
  // without a text still counts, as it is written as "".
  EXPECT_EQ(14u, arr[0].size());
}

}  // namespace
