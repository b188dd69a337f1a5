/*
 * Checks that a manager is shared per name, keeps accepted annotation arrays up to a limit, and
 * passes them to one static sink.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZETOCallChain.h"

namespace {

using ZETOcommon::ZETOCallChainInstMgr;

TEST(CallChain, NamedManagersKeepAndForwardAnnotationArrays) {
  EXPECT_EQ(ZETOCallChainInstMgr::Instance(""), nullptr);
  ZETOCallChainInstMgr* a = ZETOCallChainInstMgr::Instance("MRB");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ZETOCallChainInstMgr::Instance("MRB"), a);
  EXPECT_NE(ZETOCallChainInstMgr::Instance("other"), a);
  a->ClearReceived();

  std::vector<std::string> sunk;
  ZETOCallChainInstMgr::SetSink([&sunk](const std::string& name, const std::string& json) {
    sunk.push_back(name + " " + json);
  });
  EXPECT_EQ(a->addAnnotations(R"([{"key":"k","value":"v","annotationType":"STRING"}])"), 0);
  EXPECT_EQ(a->addAnnotations("{not an array}"), -1);
  // The sink holds a reference to the local sunk, so it must be removed before that vector goes
  // away.
  ZETOCallChainInstMgr::SetSink(nullptr);
  EXPECT_EQ(a->addAnnotations(" [] "), 0);  // goes to the log now

  ASSERT_EQ(sunk.size(), 1u);
  EXPECT_EQ(sunk[0], R"(MRB [{"key":"k","value":"v","annotationType":"STRING"}])");
  EXPECT_EQ(a->Received().size(), 2u);
  // Two arrays were kept before the loop, so 302 are accepted in all and 256 remain.
  for (int i = 0; i < 300; ++i) a->addAnnotations("[]");
  EXPECT_EQ(a->Received().size(), 256u);
  a->ClearReceived();
  EXPECT_TRUE(a->Received().empty());
}

}  // namespace
