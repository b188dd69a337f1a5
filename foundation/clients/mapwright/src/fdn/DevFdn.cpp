#include <cstdlib>

#include "MapWright.h"
#include "RestIntraFuncMgr.h"

namespace MapWright {

std::string MakeDevFdn(uint32_t devId) { return detail::MakeDevFdnText(devId); }

uint32_t MakeDevidByFdn(const std::string& fdn) {
  const size_t eq = fdn.find('=');
  if (eq == std::string::npos || eq + 1 >= fdn.size()) return 0;
  const long long value = std::strtoll(fdn.c_str() + eq + 1, nullptr, 10);
  const uint32_t low = static_cast<uint32_t>(static_cast<unsigned long long>(value));
  return (low & 0x80000000u) != 0 ? 0 : low;
}

}  // namespace MapWright
