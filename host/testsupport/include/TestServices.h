#pragma once
// The services a test run provides (scripts/test starts a throwaway
// PostgreSQL cluster, TOLVA_TEST_PG_CONNINFO, and a NATS server,
// TOLVA_TEST_NATS_URL; the suites start nats-server themselves too). A test
// that needs one of them fails without it, saying which and why: a missing
// service is never a skip, which ctest would count as passed. Skips are for
// what the machine lacks (a second address, a hardware address, a tool not
// installed), with their reason.
//
//   const std::string why = tolva_test::WriteDbDeployFile(...);
//   if (tolva_test::ServiceMissing(why)) return;
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

namespace tolva_test {

// The words that open the failure of a test whose service is missing.
inline const char* ServiceMissingText() { return "a service this test needs is missing: "; }

// False when `why` is empty (the services the test needs are there).
// Otherwise `why` says why one cannot be used: the running test gets a fatal
// failure that says so, true is answered, and the caller returns.
inline bool ServiceMissing(const std::string& why) {
  if (why.empty()) return false;
  // (FAIL returns from the lambda; the failure stays the test's.)
  [&] {
    FAIL() << ServiceMissingText() << why
           << " (scripts/test starts PostgreSQL and NATS for the suite; see TOLVA_TEST_PG_CONNINFO and "
              "TOLVA_TEST_NATS_URL)";
  }();
  return true;
}

// ServiceMissing for a test that needs the NATS server of the test run.
inline bool NatsMissing() {
  return ServiceMissing(NatsUrl().empty() ? "no NATS server: TOLVA_TEST_NATS_URL is not set" : "");
}

}  // namespace tolva_test
