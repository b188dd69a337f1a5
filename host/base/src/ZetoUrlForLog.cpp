#include "ZetoUrlForLog.h"

namespace {

// One URL: the user-info is what comes before the last '@' of the
// authority (after "scheme://", before the path, query or fragment).
std::string MaskOne(const std::string& url) {
  const std::string::size_type scheme = url.find("://");
  const std::string::size_type start = scheme == std::string::npos ? 0 : scheme + 3;
  std::string::size_type end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  const std::string::size_type at = url.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start || at >= end) return url;
  return url.substr(0, start) + "***" + url.substr(at);
}

}  // namespace

std::string ZetoUrlForLog(const std::string& url) {
  std::string out;
  std::string::size_type from = 0;
  for (;;) {
    const std::string::size_type comma = url.find(',', from);
    out += MaskOne(url.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) return out;
    out += ',';
    from = comma + 1;
  }
}
