// The dispatcher's settings, from the "relaywick" object of the deployment
// file (SysConfReader), read when the module is initialised.
#include <json/json.h>

#include <atomic>

#include "PlinthTrace.h"
#include "RelaywickModule.h"
#include "SysConfReader.h"

namespace VUDO_relaywick {

namespace {

constexpr int kDefaultForwardWait = 60;
constexpr int kMostForwardWait = 65535;
std::atomic<int> g_forwardWait{kDefaultForwardWait};

// A whole number from 1 to `most`, else `fallback` (a present but unusable
// value is traced).
int Setting(const char* name, int fallback, int most) {
  Json::Value v;
  if (!ZETOcommon::SysConfReader::Instance()->getValue(std::string("relaywick/") + name, v)) return fallback;
  if (v.isIntegral() && v.asInt64() >= 1 && v.asInt64() <= most) return static_cast<int>(v.asInt64());
  Plinth::Trace("relaywick: setting relaywick/%s is not a whole number from 1 to %d; %d is used", name, most, fallback);
  return fallback;
}

}  // namespace

void LoadSettings() { g_forwardWait.store(Setting("forwardWaitSeconds", kDefaultForwardWait, kMostForwardWait)); }

int ForwardWaitCap() { return g_forwardWait.load(); }

int ForwardWait(int t) {
  const int cap = ForwardWaitCap();
  return t < cap ? t : cap;
}

}  // namespace VUDO_relaywick
