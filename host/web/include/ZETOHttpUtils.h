#pragma once
// Process-wide end of the web services.

class ZETOHttpUtils {
 public:
  // Called once at process teardown, after ZETOWebServer::Destroy: destroys
  // the web server if it still exists; from then on ZETOWebServer::Instance()
  // gives null, so late callers register and start nothing.
  static void GlobalWebServiceFini();
};
