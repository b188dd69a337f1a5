#pragma once
// A suite run once per data-access back end (instantiate it over
// tolva_test::DbBackendNames()): SetUp fails each test where the back end
// cannot be used here (its service is missing) and otherwise loads the back end's
// deployment. A suite's own SetUp calls DbParamTest::SetUp() first and goes
// on only when Ready().
#include <gtest/gtest.h>

#include <string>

#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestServices.h"

namespace tolva_test {

class DbParamTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    DbBackend& b = Backend();
    if (tolva_test::ServiceMissing(b.SkipReason())) return;
    ZETOcommon::SysConfReader::Instance()->LoadFromFile(Deployment(b));
  }

  // The deployment file loaded; a suite that adds settings returns its own.
  virtual std::string Deployment(const DbBackend& b) { return b.DeployFile(); }

  DbBackend& Backend() const { return DbBackend::Get(GetParam()); }
  bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }
};

}  // namespace tolva_test
