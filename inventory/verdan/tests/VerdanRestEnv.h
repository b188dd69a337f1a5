#pragma once
// The stand-in resource and topology services (tolva-sim-ir over HTTPS with
// a certificate made for the run) below the IR base URL of this process, and
// the lines the NM module wrote.

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "CHttpClient.h"
#include "TestSupport.h"

namespace vtest {

class RestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // A control request to the stand-in; its answer parsed.
  static Json::Value Sim(const std::string& path, const std::string& body, HTTPOPERATIONTYPE verb);
  static void PutTable(const std::string& table, const Json::Value& rows);
  // The requests the stand-in received since SetUp.
  static std::vector<Json::Value> Requests();
  static Json::Value LastRequest();
  static Json::Value Parse(const std::string& text);
  // Lines written on the module's channel or as errors since SetUp.
  static std::vector<std::string> Lines();
  static bool Logged(const std::string& text);

  static std::string s_cert, s_otherCert;
  static int s_port;
  static std::string Base() { return "https://127.0.0.1:" + std::to_string(s_port); }
};

Json::Value Obj(std::initializer_list<std::pair<const char*, Json::Value>> members);
Json::Value Arr(std::initializer_list<Json::Value> values);

}  // namespace vtest
