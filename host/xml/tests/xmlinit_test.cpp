// The XML platform comes up once for the process, from any number of threads,
// and parsers made afterwards read documents.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/XMLString.hpp>

#include "XMLPlatformInit.h"

TEST(XMLPlatformInit, ComesUpOnceFromManyThreadsAndParsersWork) {
  std::atomic<int> up{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      if (ZETOcommon::XMLPlatformInit()) ++up;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(8, up.load());
  EXPECT_TRUE(ZETOcommon::XMLPlatformInit());

  const std::string doc = "<questor><query name=\"x\"/></questor>";
  xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte*>(doc.data()), doc.size(), "doc");
  xercesc::XercesDOMParser parser;
  parser.parse(src);
  ASSERT_NE(nullptr, parser.getDocument());
  char* name = xercesc::XMLString::transcode(parser.getDocument()->getDocumentElement()->getTagName());
  EXPECT_STREQ("questor", name);
  xercesc::XMLString::release(&name);
}

// A library's own start and end are counted: the platform another start
// holds stays up when one library ends its use.
TEST(XMLPlatformInit, ALibrarysStartAndEndLeaveThePlatformOfOthersUp) {
  ZETOcommon::XMLPlatformInit::initXMLPlatform_OSS();
  ZETOcommon::XMLPlatformInit::initXMLPlatform_OSS();
  ZETOcommon::XMLPlatformInit::terminateXMLPlatform_OSS();
  const std::string doc = "<certs><DESC name=\"trust\"/></certs>";
  xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte*>(doc.data()), doc.size(), "doc");
  {
    xercesc::XercesDOMParser parser;
    parser.parse(src);
    ASSERT_NE(nullptr, parser.getDocument());
    EXPECT_NE(nullptr, parser.getDocument()->getDocumentElement());
  }
  ZETOcommon::XMLPlatformInit::terminateXMLPlatform_OSS();
}
