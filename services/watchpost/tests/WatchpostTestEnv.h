#pragma once
// The service monitor in the test process: a deployment file naming the
// test NATS server, a database (SQLite in a temporary folder or a PostgreSQL
// database of the test cluster) and the web server on a free port; helpers
// for curl requests and publication folders.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace wptest {

// The root of this process's test files.
const std::string& Root();
// Writes the deployment file for a back end ("sqlite" or "postgresql") and
// loads it; false (with the reason) when that back end cannot be tested.
bool UseBackend(const std::string& backend, std::string& why);
// The web server's port (started on first use).
int WebPort();

struct HttpAnswer {
  int status = 0;
  std::string body;
  Json::Value json;  // null unless the body is JSON
  std::string headers;
};
// curl against the test web server: method, path, body (not sent when empty
// and `withBody` is false).
HttpAnswer Curl(const std::string& method, const std::string& path, const std::string& body,
                bool withBody = true);

// Writes "app_info.json"-style files: path relative to the folder -> text.
void WriteFiles(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace wptest

#define WATCHPOST_BOTH_BACKENDS(suite)                                                 \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })
