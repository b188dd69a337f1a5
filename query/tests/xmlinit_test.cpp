// The library holds a set-up of its own of the XML platform from its load
// (the platform counts set-ups): when another user of the process gives its
// set-up back, the platform stays up for the library's parsers.
#include <gtest/gtest.h>

#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLExceptMsgs.hpp>

#include "LogTestSupport.h"
#include "TestSupport.h"
#include "kld_frame_questor_task.h"
#include "questor_xmlinit.h"

TEST(XmlPlatform, TheLibraryHoldsItsOwnSetUpFromItsLoad) {
  EXPECT_NE(0, Questor::ProcessStartTime()) << "the library is loaded";
  ASSERT_NE(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager);
  // Another library of the process (set up at its own load) gives its set-up back.
  xercesc::XMLPlatformUtils::Terminate();
  const bool up = xercesc::XMLPlatformUtils::fgMemoryManager != nullptr;
  if (up) {
    xercesc::XercesDOMParser parser(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager);
    parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
  }
  xercesc::XMLPlatformUtils::Initialize();
  EXPECT_TRUE(up);
}

// A set-up that throws and a shut-down that throws are logged as errors and
// go no further.
TEST(XmlPlatform, FailedSetUpAndShutDownAreLogged) {
  static tolva_test::TempDir root;
  const std::string dir = tolva_test::StartProcessLog(root.Path(), "xmlinit_test");
  ASSERT_FALSE(dir.empty());
  {
    TXmlParserInitial failing(
        [] {
          throw xercesc::XMLPlatformUtilsException(__FILE__, __LINE__, xercesc::XMLExcepts::CPtr_PointerIsZero);
        },
        [] { throw 1; });
    EXPECT_TRUE(tolva_test::WaitForLogText(dir, "Init xml parser failed."));
  }
  EXPECT_TRUE(tolva_test::WaitForLogText(dir, "Fini xml parser failed."));
}
