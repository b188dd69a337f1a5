#pragma once
// Start-up of the XML platform (Xerces-C) for the whole process. Every
// library that builds a DOM parser calls XMLPlatformInit first; the platform
// is initialised once, on the first call, and stays up until the process
// ends (terminating it while another library still holds parsers would
// invalidate them).

namespace ZETOcommon {

// True when the platform is up (now or from an earlier call); false when its
// initialisation failed (the reason is logged, and a later call tries again).
bool XMLPlatformInit();

// The start and stop a library makes at its load and unload. The XML library
// counts them: it stays up until the last start is matched by a stop. An
// XMLException of the XML library passes to the caller.
class XMLPlatformInit {
 public:
  static void initXMLPlatform_OSS();
  static void terminateXMLPlatform_OSS();
};

}  // namespace ZETOcommon
