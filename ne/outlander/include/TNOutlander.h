#pragma once
// Whether a router management service ("NemgrRouterService") is deployed: a
// process-wide flag learnt from the service monitor at start and set and
// cleared by its service-info notifications.

#include <atomic>

class TNOutlander {
 public:
  static TNOutlander& Instance();

  void AddRouterDeployed();
  void DelRouterDeployed();
  bool IsRouterDeployed() const { return m_bRouterDeployed.load(); }
  // Asks the service monitor (process 3006, command 4193243) and sets the
  // flag for every answer package that knows the application; never clears.
  void ParseIsRouterDeployed();

 private:
  TNOutlander() = default;
  std::atomic<bool> m_bRouterDeployed{false};
};

// The application whose deployment the flag tracks.
constexpr const char* OUTLANDER_ROUTER_APP = "NemgrRouterService";
constexpr unsigned long OUTLANDER_CMD_GET_SERVICE_INFO = 4193243;
constexpr unsigned short OUTLANDER_SERVICE_MONITOR_PROC = 3006;
