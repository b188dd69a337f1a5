#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "JsonUtils.h"

TEST(JsonUtils, ParseToJsonAcceptsWholeDocumentsOnly) {
  struct Case {
    const char* text;
    int result;
  } cases[] = {
      {"{\"a\": 1, \"b\": [true, null, \"x\"]}", 0},
      {"[1, 2, 3]", 0},
      {"  \"text\"  \n", 0},
      {"42", 0},
      {"null", 0},
      {"// a comment\n{\"a\": 1}", 0},
      {"", JsonUtils::JSON_ERR_PARSE},
      {"   ", JsonUtils::JSON_ERR_PARSE},
      {"{\"a\": 1} trailing", JsonUtils::JSON_ERR_PARSE},
      {"{\"a\": 1}{\"b\": 2}", JsonUtils::JSON_ERR_PARSE},
      {"{\"a\": }", JsonUtils::JSON_ERR_PARSE},
      {"{'a': 1}", JsonUtils::JSON_ERR_PARSE},
      {"[1, 2", JsonUtils::JSON_ERR_PARSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Json::Value v(123);
    EXPECT_EQ(c.result, JsonUtils::ParseToJson(v, c.text));
    if (c.result != 0) {
      EXPECT_TRUE(v.isNull());
    }
  }
}

TEST(JsonUtils, DeepNestingIsAnErrorNotACrash) {
  std::string deep(100000, '[');
  Json::Value v;
  EXPECT_EQ(JsonUtils::JSON_ERR_PARSE, JsonUtils::ParseToJson(v, deep + std::string(100000, ']')));
}

TEST(JsonUtils, ToStringIsCompactAndParsesBack) {
  Json::Value v;
  v["name"] = "caf\xC3\xA9 \"quoted\"\n";
  v["list"].append(1);
  v["list"].append(2.5);
  v["nested"]["empty"] = Json::Value(Json::objectValue);
  v["flag"] = false;
  std::string text = "leftover";
  ASSERT_EQ(0, JsonUtils::ToString(text, v));
  EXPECT_EQ(std::string::npos, text.find('\n'));
  EXPECT_NE(std::string::npos, text.find("caf\xC3\xA9"));
  Json::Value back;
  ASSERT_EQ(0, JsonUtils::ParseToJson(back, text));
  EXPECT_EQ(v, back);

  ASSERT_EQ(0, JsonUtils::ToString(text, Json::Value()));
  EXPECT_EQ("null", text);
}

TEST(JsonUtils, ConverterTakesNumbersAndDecimalTextsOnly) {
  struct {
    const char* json;
    int result;
    int value;
  } cases[] = {{"42", 0, 42},    {"-7", 0, -7},       {"\"12\"", 0, 12},      {"3.0", 0, 3},
               {"3.5", -3, 99},  {"\"12a\"", -3, 99}, {"\"\"", -3, 99},       {"null", -3, 99},
               {"true", -3, 99}, {"[1]", -3, 99},     {"4294967296", -3, 99}, {"\"99999999999\"", -3, 99}};
  for (const auto& c : cases) {
    Json::Value v;
    ASSERT_EQ(0, JsonUtils::ParseToJson(v, c.json)) << c.json;
    int target = 99;
    EXPECT_EQ(c.result, JsonUtils::JsonToObjectConverter(target, v)) << c.json;
    EXPECT_EQ(c.value, target) << c.json;
  }
  std::string text = "kept";
  EXPECT_EQ(-3, JsonUtils::JsonToObjectConverter(text, Json::Value(5)));
  EXPECT_EQ("kept", text);
  EXPECT_EQ(0, JsonUtils::JsonToObjectConverter(text, Json::Value("x")));
  EXPECT_EQ("x", text);
}

TEST(JsonUtils, WideIntegersAndBooleans) {
  struct {
    const char* json;
    int result;
    int64_t value;
  } cases[] = {{"4294967296", 0, 4294967296LL}, {"\"-12\"", 0, -12}, {"3.0", 0, 3},     {"3.5", -3, 99},
               {"\"1x\"", -3, 99},             {"true", -3, 99},   {"null", -3, 99}, {"1e30", -3, 99}};
  for (const auto& c : cases) {
    Json::Value v;
    ASSERT_EQ(0, JsonUtils::ParseToJson(v, c.json)) << c.json;
    int64_t target = 99;
    EXPECT_EQ(c.result, JsonUtils::JsonToObjectConverter(target, v)) << c.json;
    EXPECT_EQ(c.value, target) << c.json;
  }
  bool flag = false;
  EXPECT_EQ(-3, JsonUtils::JsonToObjectConverter(flag, Json::Value(1)));
  EXPECT_FALSE(flag);
  EXPECT_EQ(0, JsonUtils::JsonToObjectConverter(flag, Json::Value(true)));
  EXPECT_TRUE(flag);
}
