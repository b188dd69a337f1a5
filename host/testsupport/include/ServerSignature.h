#pragma once
// Tests that call a REST resource as a server process name the header
//   x-service-token: @server            this process's number and handle
//   x-service-token: @server:<proc>:<handle>
// and the curl helpers replace it, request by request, with the signature of
// that request (method, target, body, the headers naming a user), as the product's HTTP clients sign
// theirs.

#include <strings.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ZetoProcess.h"
#include "ZetoServiceSeal.h"

namespace tolva_test {

inline const char* const kServerHeader = "x-service-token: @server";
inline std::string ServerHeaderAs(uint16_t proc, uint16_t handle) {
  return "x-service-token: @server:" + std::to_string(proc) + ":" + std::to_string(handle);
}

// The path and query of an http(s) URL (the URL itself when it is a path).
inline std::string TargetOf(const std::string& url) {
  const size_t sep = url.find("://");
  if (sep == std::string::npos) return url;
  const size_t slash = url.find('/', sep + 3);
  return slash == std::string::npos ? "/" : url.substr(slash);
}

// `value` of a header named x-service-token: the signature it stands for
// when it is an @server placeholder (of a request with `headers`), else
// itself.
inline std::string SignedValue(const std::string& value, const std::string& method, const std::string& target,
                               const std::string& body, const ZETOsm::RequestHeaders& headers = {}) {
  if (value.compare(0, 7, "@server") != 0) return value;
  uint32_t proc = ZetoGetProcId();
  uint32_t handle = ZetoGetProcHandle();
  if (value.size() > 8 && value[7] == ':') {
    proc = static_cast<uint32_t>(std::strtoul(value.c_str() + 8, nullptr, 10));
    const size_t colon = value.find(':', 8);
    handle =
        colon == std::string::npos ? 0 : static_cast<uint32_t>(std::strtoul(value.c_str() + colon + 1, nullptr, 10));
  }
  return ZETOsm::SignRequest(method, target, body, headers, static_cast<uint16_t>(proc), static_cast<uint16_t>(handle));
}

// Header lines "Name: value" with every placeholder signed.
inline std::vector<std::string> SignedHeaders(const std::vector<std::string>& headers, const std::string& method,
                                              const std::string& url, const std::string& body) {
  ZETOsm::RequestHeaders fields;
  for (const std::string& h : headers)
    if (h.find(':') != std::string::npos) fields.emplace_back(h.substr(0, h.find(':')), h.substr(h.find(':') + 1));
  std::vector<std::string> out;
  for (const std::string& h : headers) {
    const std::string name = "x-service-token:";
    if (h.size() > name.size() && strncasecmp(h.c_str(), name.c_str(), name.size()) == 0) {
      size_t v = name.size();
      while (v < h.size() && h[v] == ' ') ++v;
      out.push_back("x-service-token: " + SignedValue(h.substr(v), method, TargetOf(url), body, fields));
    } else {
      out.push_back(h);
    }
  }
  return out;
}

}  // namespace tolva_test
