// The XML platform of the library. The platform counts its set-ups, so the
// shutdown ends it only when no other user set it up too.
#include "questor_xmlinit.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include "LogProcess.h"

void TXmlParserInitial::SetUpPlatform() { xercesc::XMLPlatformUtils::Initialize(); }

void TXmlParserInitial::ShutDownPlatform() { xercesc::XMLPlatformUtils::Terminate(); }

TXmlParserInitial::TXmlParserInitial(Step setUp, Step shutDown) : m_shutDown(shutDown) {
  try {
    setUp();
  } catch (const xercesc::XMLException&) {
    LogProcess::Error(1, "Init xml parser failed.", LocationInfo("questor_xmlinit", "TXmlParserInitial", 17));
  }
}

TXmlParserInitial::~TXmlParserInitial() {
  try {
    m_shutDown();
  } catch (...) {
    LogProcess::Error(1, "Fini xml parser failed.", LocationInfo("questor_xmlinit", "~TXmlParserInitial", 24));
  }
}

namespace {

TXmlParserInitial g_xmlParserInitial;

}  // namespace
