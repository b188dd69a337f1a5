// The XML platform of the library: set up when the library is loaded and
// shut down when it is unloaded. The platform counts its set-ups, so the
// shutdown ends it only when no other user set it up too.
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include "LogProcess.h"

namespace {

class TXmlParserInitial {
 public:
  TXmlParserInitial() {
    try {
      xercesc::XMLPlatformUtils::Initialize();
    } catch (const xercesc::XMLException&) {
      LogProcess::Error(1, "Init xml parser failed.", LocationInfo("questor_xmlinit", "TXmlParserInitial", 17));
    }
  }
  ~TXmlParserInitial() {
    try {
      xercesc::XMLPlatformUtils::Terminate();
    } catch (...) {
      LogProcess::Error(1, "Fini xml parser failed.", LocationInfo("questor_xmlinit", "~TXmlParserInitial", 24));
    }
  }
  TXmlParserInitial(const TXmlParserInitial&) = delete;
  TXmlParserInitial& operator=(const TXmlParserInitial&) = delete;
};

TXmlParserInitial g_xmlParserInitial;

}  // namespace
