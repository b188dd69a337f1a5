/*
 * Reads two timeouts from the system configuration, each from 1 to 65535, with 60 as the fallback.
 */
#include <json/json.h>

#include "HubkeepSettings.h"
#include "PlinthTrace.h"
#include "SysConfReader.h"

namespace Hubkeep {

namespace {

// A missing setting falls back silently; a present but unusable one, such as 0, 65536 or the text
// "30", is traced first.
long Setting(const char* name, long fallback, long most) {
  Json::Value v;
  if (!ZETOcommon::SysConfReader::Instance()->getValue(std::string("hubkeep/") + name, v)) return fallback;
  if (v.isIntegral() && v.asInt64() >= 1 && v.asInt64() <= most) return static_cast<long>(v.asInt64());
  Plinth::Trace("[Hubkeep] setting hubkeep/%s is not a whole number from 1 to %ld; %ld is used", name, most, fallback);
  return fallback;
}

}  // namespace

long RelayTimeoutSeconds() { return Setting("relayTimeoutSeconds", 60, 65535); }
long ProbeTimeoutSeconds() { return Setting("probeTimeoutSeconds", 60, 65535); }

}  // namespace Hubkeep
