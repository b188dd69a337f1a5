#pragma once
// Start-up of the XML platform (Xerces-C) for the whole process. Every
// library that builds a DOM parser calls XMLPlatformInit first; the platform
// is initialised once, on the first call, and stays up until the process
// ends (terminating it while another library still holds parsers would
// invalidate them).

namespace ZETOcommon {

// The counted start and end of the XML platform for a library's own life:
// each start (which throws the XML library's exception when the platform
// cannot start) is matched by one end; the platform stays up while any start
// is not yet matched.
class XMLPlatformInit {
 public:
  static void initXMLPlatform_OSS();
  static void terminateXMLPlatform_OSS();
};

// True when the platform is up (now or from an earlier call); false when its
// initialisation failed (the reason is logged, and a later call tries again).
bool XMLPlatformInit();

}  // namespace ZETOcommon
