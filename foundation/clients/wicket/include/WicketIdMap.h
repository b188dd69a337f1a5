#pragma once
// Native and resource identifiers of links, through the resource service and
// the id-mapping service.

#include <map>
#include <string>
#include <vector>

namespace ns_wicket {

constexpr int WICKET_ERR_PARTIAL = 0x42008121;  // some native ids not resolved
constexpr size_t kNativeIdBatch = 50;

// Percent-encoding for query strings.
std::string UrlEncode(const std::string& text);

// One native id to its resource id (cached for the process's life).
int GetResIDByNativeID(const std::string& nativeId, std::string& resId);
int GetNativeIDByResID(std::string resId, std::string& nativeId);
// Many native ids through the resource service, 50 per request.
int GetMapNativeID2ResIDByNativeID(const std::vector<std::string>& nativeIds,
                                   std::map<std::string, std::string>& resIds);
// Many native ids through the id-mapping service, one request.
int GetMapNativeID2ResID(const std::vector<std::string>& nativeIds, std::map<std::string, std::string>& resIds);

}  // namespace ns_wicket
