/*
 * A mutex and a flag guard the free function's single counted start, while the class's two methods
 * go straight to the library's own count.
 */
#include "XMLPlatformInit.h"

#include <mutex>
#include <string>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "ZetoHostLog.h"

namespace ZETOcommon {

namespace {
std::mutex g_mutex;
bool g_up = false;
}  // namespace

bool XMLPlatformInit() {
  // Held throughout Initialize, so threads arriving together wait for the outcome instead of
  // starting twice.
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_up) return true;
  try {
    xercesc::XMLPlatformUtils::Initialize();
    g_up = true;
  } catch (const xercesc::XMLException& e) {
    char* text = xercesc::XMLString::transcode(e.getMessage());
    ZetoHostLog(ZETO_HLOG_ERROR, "xml", "the XML platform does not start: %s", text != nullptr ? text : "");
    xercesc::XMLString::release(&text);
  }
  return g_up;
}

void XMLPlatformInit::initXMLPlatform_OSS() { xercesc::XMLPlatformUtils::Initialize(); }

// Balanced pairs leave the free function's count in place.
void XMLPlatformInit::terminateXMLPlatform_OSS() { xercesc::XMLPlatformUtils::Terminate(); }

}  // namespace ZETOcommon
