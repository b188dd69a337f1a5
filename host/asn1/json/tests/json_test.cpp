// Message objects to JSON and back over the runtime's test schema, the class
// registry of generated libraries, and the refusals of JSON that does not fit.
#include <gtest/gtest.h>

#include <memory>

#include "AsnClassRegistry.h"
#include "AsnCodec.h"
#include "AsnJson.h"
#include "JsonTestSupport.h"
#include "asnchoice.h"
#include "asntest.h"

namespace {

// A text that does not parse fails the running test but lets it go on with the value as ParseJson
// left it.
Json::Value Parse(const std::string& text) {
  Json::Value v;
  std::string errs;
  EXPECT_TRUE(tolva_test::ParseJson(text, v, &errs)) << errs;
  return v;
}

TEST(AsnJson, RoundTripKeepsEveryMemberKind) {
  asntest::TAddress a;
  a.id = 7;
  // Needs more than 32 bits, so a narrowing on the way to JSON or back would show.
  a.big = -9000000000LL;
  a.flag = true;
  a.name.Set(std::string("ab\0c", 4));  // not text: hex form
  a.ratio = 0.5;
  a.state = 7;
  a.sub->a = 3;
  *a.ints.Append() = 1;
  *a.ints.Append() = 2;
  a.names.Append()->Set("grün");
  a.poText = new AsnOcts("x\"y");
  a.poSub->a = 4;  // made on first use
  const Json::Value j = asnrt::AsnToJson(a);
  EXPECT_EQ(7, j["id"].asInt());
  EXPECT_EQ(-9000000000LL, j["big"].asInt64());
  // The explicit length 4 above keeps the NUL in the value, so its bytes are 61 62 00 63.
  EXPECT_EQ("61620063", j["name"]["hex"].asString());
  EXPECT_EQ("grün", j["names"][0].asString());
  EXPECT_EQ("x\"y", j["poText"].asString());
  EXPECT_FALSE(j.isMember("poNum"));  // absent optional member left out
  EXPECT_TRUE(j["nothing"].isNull());

  // b starts from defaults, so the values set above can reach it through the JSON alone.
  asntest::TAddress b;
  std::string error;
  ASSERT_TRUE(asnrt::AsnFromJson(j, b, error)) << error;
  EXPECT_TRUE(a.IsEqual(b));
  // Comparing the encoded bytes as well gives a second check that does not rest on IsEqual.
  std::string ea, eb;
  ASSERT_NE(0, AsnEncode(a, ea));
  ASSERT_NE(0, AsnEncode(b, eb));
  EXPECT_EQ(ea, eb);
}

TEST(AsnJson, ChoicesAndListsOfChoices) {
  asntest::TPickList l;
  std::string error;
  // Three kinds of element: a plain alternative, a nested SEQUENCE, and an unchosen CHOICE, which
  // {} stands for in both directions.
  ASSERT_TRUE(asnrt::AsnFromJson(Parse(R"([{"num": 5}, {"sub": {"a": 1, "b": "z"}}, {}])"), l, error)) << error;
  ASSERT_EQ(3u, l.Count());
  EXPECT_EQ(Parse(R"([{"num": 5}, {"sub": {"a": 1, "b": "z"}}, {}])"), asnrt::AsnToJson(l));
}

// Takes JSON into a message, the message through its encoding, and the decoded copy back to JSON;
// the text must survive the whole path.
TEST(AsnJson, ChoiceMembersOfMessages) {
  const char* text =
      R"({"id": 3, "value": {"sub": {"a": 1}}, "pick": {"ints": [4]}, "nested": {"value": {"flag": true}},)"
      R"( "x": {"text": "t"}})";
  asnchoice::CHolder h;
  std::string error;
  ASSERT_TRUE(asnrt::AsnFromJson(Parse(text), h, error)) << error;
  // The names select at both levels: the outer CHOICE took "value", and the CHOICE inside it took
  // "flag".
  EXPECT_EQ(asnchoice::CNested::valueCid, h.nested->choiceId);
  EXPECT_EQ(asnchoice::CValue::flagCid, h.nested->value->choiceId);
  std::string bytes;
  ASSERT_NE(0, AsnEncode(h, bytes));
  asnchoice::CHolder back;
  ASSERT_NE(0, AsnDecode(back, bytes));
  EXPECT_EQ(Parse(text), asnrt::AsnToJson(back));
  // null drops an OPTIONAL CHOICE member, {} leaves a mandatory one unchosen.
  ASSERT_TRUE(asnrt::AsnFromJson(Parse(R"({"nested": null, "value": {}})"), back, error)) << error;
  // back still held nested from the decoding above, so null has removed a member that was present.
  EXPECT_TRUE(back.nested.IsNull());
  EXPECT_EQ(-1, back.value->choiceId);
  EXPECT_EQ(0, AsnEncode(back, bytes));  // nothing chosen: nothing to encode
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"value": {"num": 1, "text": "a"}})", "value: an object of one alternative expected"},
      {R"({"nested": {"value": {"other": 1}}})", "nested.value.other: no such alternative"},
      {R"({"nested": {"pick": {"ints": [true]}}})", "nested.pick.ints[0]: an integer expected"},
      {R"({"x": 5})", "x: an object of one alternative expected"},
  };
  // A fresh holder for each case, so that none sees what a refused one left half filled. error can
  // be shared because AsnFromJson clears it first.
  for (const Case& c : cases) {
    asnchoice::CHolder w;
    EXPECT_FALSE(asnrt::AsnFromJson(Parse(c.json), w, error)) << c.json;
    EXPECT_EQ(c.error, error) << c.json;
  }
}

// Each case breaks one rule, and the full error text is compared, path included: "subs[1].a" names
// the second list element, counted from 0. An error at the top level has no path and shows
// "(message)".
TEST(AsnJson, JsonThatDoesNotFitIsRefusedWithItsPath) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"nosuch": 1})", "nosuch: no such member of TAddress"},
      {R"({"id": "7"})", "id: an integer expected"},
      {R"({"id": 3000000000})", "id: an integer expected"},  // beyond a small integer
      {R"({"flag": 1})", "flag: true or false expected"},
      {R"({"name": {"hex": "abc"}})", "name: a string or {\"hex\": ...} expected"},
      {R"({"subs": [{"a": 1}, {"a": "x"}]})", "subs[1].a: an integer expected"},
      {R"({"ints": {}})", "ints: an array expected"},
      {R"([1])", "(message): an object expected"},
  };
  for (const Case& c : cases) {
    asntest::TAddress a;
    std::string error;
    EXPECT_FALSE(asnrt::AsnFromJson(Parse(c.json), a, error)) << c.json;
    EXPECT_EQ(c.error, error) << c.json;
  }
  // A CHOICE as the top-level value refuses two alternatives at once and a name it does not have.
  asntest::TPick p;
  std::string error;
  EXPECT_FALSE(asnrt::AsnFromJson(Parse(R"({"num": 1, "text": "a"})"), p, error));
  EXPECT_FALSE(asnrt::AsnFromJson(Parse(R"({"other": 1})"), p, error));
  EXPECT_EQ(".other: no such alternative", error);
}

TEST(AsnClassRegistry, GeneratedClassesByName) {
  // The caller owns the object CreateAsnByName returns, hence the unique_ptr.
  std::unique_ptr<AsnType> a(asnrt::CreateAsnByName("asntest::TAddress"));
  ASSERT_NE(nullptr, a);
  EXPECT_NE(nullptr, dynamic_cast<asntest::TAddress*>(a.get()));
  std::unique_ptr<AsnType> s(asnrt::CreateAsnByName("TSubList"));  // a short name, once registered
  EXPECT_NE(nullptr, dynamic_cast<asntest::TSubList*>(s.get()));
  // An unknown name gives a null pointer, not an exception.
  EXPECT_EQ(nullptr, asnrt::CreateAsnByName("asntest::Nothing"));
  // The lookup takes the short name and gives back the full one with its namespace.
  EXPECT_EQ(std::vector<std::string>{"asntest::TPick"}, asnrt::AsnClassNames("TPick"));
}

}  // namespace
