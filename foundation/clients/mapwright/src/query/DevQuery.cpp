// Queries over many devices: ids by type, properties in batches, all addresses.
#include <arpa/inet.h>

#include <set>
#include <vector>

#include "HttpMsgOper.h"
#include "JsonUtils.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantlePaths.h"
#include "MapWright.h"
#include "PlinthTrace.h"
#include "RestIntraFuncMgr.h"
#include "StringUtils.h"

namespace MapWright {

using namespace detail;

namespace {

constexpr size_t kPropertyBatch = 5000;

std::string Conditions(const char* name, const Json::Value& value) {
  Json::Value item(Json::objectValue);
  Json::Value simple(Json::objectValue);
  simple["name"] = name;
  simple["operator"] = "equal";
  simple["caseSensitive"] = true;
  simple["value"] = value;
  item["simple"] = simple;
  item["logOp"] = "and";
  Json::Value cond(Json::arrayValue);
  cond.append(item);
  return WriteJson(cond);
}

// What a failed page reports; the messages differ by query.
struct PageTexts {
  const char* func;
  void (*sendFailed)(int rc, bool first);
  const char* parseFailed;
  const char* parseFailedNext;
};

// The paging protocol of the resource service: the first page, then pages
// by marker while "isTruncated" reads "true". A page answered with a status
// other than 2xx fails the listing, as does one that is no JSON; so does a
// listing that does not end within MaxPages() pages or hands out a marker a
// second time.
template <class Store>
int PagedGet(const std::string& firstUrl, const PageTexts& texts, Store store) {
  std::set<std::string> markers;
  std::string url = firstUrl;
  for (int page = 0;; ++page) {
    std::string body;
    long status = 0;
    int rc = SendGet(url, body, status);
    if (rc != 0) {
      texts.sendFailed(rc, page == 0);
      return -1;
    }
    // An error answer is no listing, whatever its text: reading it as one
    // would report every device as gone.
    if (status < 200 || status > 299) {
      LogProcess::Error(static_cast<unsigned int>(status),
                        format("%s failed: HTTP status %ld on page %d", texts.func, status, page + 1),
                        LocationInfo(kFile, texts.func, __LINE__));
      return -1;
    }
    Json::Value answer;
    if (JsonUtils::ParseToJson(answer, body) != 0) {
      LogProcess::Error(0xFFFFFFFFu, page == 0 ? texts.parseFailed : texts.parseFailedNext,
                        LocationInfo(kFile, texts.func, __LINE__));
      return -1;
    }
    store(answer);
    if (JsonText(answer, "isTruncated", texts.func) != "true") return 0;
    const std::string marker = COURIER::EncodeParam(JsonText(answer, "marker", texts.func));
    if (marker.empty()) return 0;
    if (!markers.insert(marker).second || page + 1 >= MaxPages()) {
      LogProcess::Error(
          0xFFFFFFFFu, format("%s paging does not end: %d pages read, marker %s", texts.func, page + 1, marker.c_str()),
          LocationInfo(kFile, texts.func, __LINE__));
      return -1;
    }
    url = firstUrl + "&marker=" + marker;
  }
}

void GetDevIdByTypeIdDataAndStore(const Json::Value& answer, std::list<uint32_t>& ids) {
  if (!answer.isObject() || !answer.isMember("objList")) return;
  const Json::Value& list = answer["objList"];
  if (!list.isArray()) return;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const std::string nativeId = JsonText(list[i], "nativeId", "GetDevIdByTypeIdDataAndStore");
    if (nativeId.empty()) continue;
    const uint32_t id = MakeDevidByFdn(nativeId);
    if (id == 0) {
      LogProcess::Error(0xFFFFFFFFu, "GetDevIdByTypeIdDataAndStore iDevId is 0!",
                        LocationInfo(kFile, "GetDevIdByTypeIdDataAndStore", __LINE__));
      continue;
    }
    ids.push_back(id);
  }
}

void RestGetDevPropertyParseData(const Json::Value& answer, std::list<StDevProperty>& props) {
  if (!answer.isArray() || answer.empty()) return;
  for (const Json::Value& item : answer) {
    const std::string typeText = JsonText(item, "typeId", "RestGetDevPropertyParseData");
    const std::string nativeId = JsonText(item, "nativeId", "RestGetDevPropertyParseData");
    StDevProperty p;
    p.strName = JsonText(item, "name", "RestGetDevPropertyParseData");
    p.strIpAddress = JsonText(item, "ipAddress", "RestGetDevPropertyParseData");
    p.strCodeSet = JsonText(item, "codeset", "RestGetDevPropertyParseData");
    uint64_t type = 0;
    for (char c : typeText) {
      if (c < '0' || c > '9') break;
      type = type * 10 + static_cast<uint64_t>(c - '0');
    }
    const uint32_t typeId = static_cast<uint32_t>(type);
    if (!nativeId.empty()) {
      p.uiDevId = MakeDevidByFdn(nativeId);
      if (p.uiDevId == 0) {
        LogProcess::Error(0xFFFFFFFFu, "RestGetDevPropertyParseData iDevId is 0!",
                          LocationInfo(kFile, "RestGetDevPropertyParseData", __LINE__));
        continue;
      }
    }
    p.usDevType = static_cast<uint16_t>(typeId >> 16);
    p.usDevVer = static_cast<uint16_t>(typeId & 0xFFFFu);
    props.push_back(p);
  }
}

int RestGetDevPropertyData(const Json::Value& body, std::list<StDevProperty>& props) {
  std::string text;
  long status = 0;
  int rc = SendPost(ns_mantlekit::GetIRBaseURL() + kQueryByNativeIdsPath, body, text, status);
  if (rc != 0 || status != 200) {
    LogProcess::Error(static_cast<unsigned int>(rc),
                      format("RestGetDevPropertyData SendHttpMsg_Post msg failed!, iErrCode:%d, lStatusCode:%d", rc,
                             static_cast<int>(status)),
                      LocationInfo(kFile, "RestGetDevPropertyData", __LINE__));
    return -1;
  }
  Json::Value answer;
  if (JsonUtils::ParseToJson(answer, text) != 0) {
    LogProcess::Error(0xFFFFFFFFu, "RestGetDevPropertyData ParseToJson failed!",
                      LocationInfo(kFile, "RestGetDevPropertyData", __LINE__));
    return -1;
  }
  RestGetDevPropertyParseData(answer, props);
  return 0;
}

void GetDevIpAddressParseData(const Json::Value& answer, std::map<uint32_t, std::string>& addresses) {
  if (!answer.isObject() || !answer.isMember("objList")) return;
  const Json::Value& list = answer["objList"];
  if (!list.isArray()) return;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value& item = list[i];
    if (!item.isObject() || !item.isMember("nativeId") || !item.isMember("ipAddress")) continue;
    const std::string nativeId = JsonText(item, "nativeId", "GetDevIpAddressParseData");
    const std::string ip = JsonText(item, "ipAddress", "GetDevIpAddressParseData");
    if (nativeId.empty() || ip.empty() || inet_addr(ip.c_str()) == INADDR_NONE) continue;
    const uint32_t id = MakeDevidByFdn(nativeId);
    if (id == 0) {
      Plinth::Trace("[GetDevIpAddressParseData] iDevId value is 0!");
      continue;
    }
    addresses.emplace(id, ip);
  }
}

}  // namespace

int RestGetDevIdByTypeId(uint32_t typeId, std::list<uint32_t>& devIds) {
  devIds.clear();
  const std::string url =
      ns_mantlekit::GetIRBaseURL() + kNeInstancesPath + "?content-selector=" + COURIER::EncodeParam("[\"nativeId\"]") +
      "&limit=1000" + "&conditions=" + COURIER::EncodeParam(Conditions("typeId", Json::Value(std::to_string(typeId))));
  static const PageTexts texts{"RestGetDevIdByTypeId",
                               [](int rc, bool first) {
                                 LogProcess::Error(static_cast<unsigned int>(rc),
                                                   first ? "RestGetDevIdByTypeId http get msg failed!"
                                                         : "RestGetDevIdByTypeId get maker msg failed!",
                                                   LocationInfo(kFile, "RestGetDevIdByTypeId", __LINE__));
                               },
                               "RestGetDevIdByTypeId ParseToJson failed!",
                               "RestGetDevIdByTypeId get maker ParseToJson failed!"};
  if (PagedGet(url, texts, [&](const Json::Value& a) { GetDevIdByTypeIdDataAndStore(a, devIds); }) != 0) return -1;
  return static_cast<int>(devIds.size());
}

int RestGetDevIdByDevIdAndVer(uint16_t devType, uint16_t devVer, std::list<uint32_t>& devIds) {
  return RestGetDevIdByTypeId((static_cast<uint32_t>(devType) << 16) | devVer, devIds);
}

int RestGetDevProperty(const std::list<uint32_t>& devIds, std::list<StDevProperty>& props) {
  props.clear();
  std::vector<uint32_t> ids(devIds.begin(), devIds.end());
  bool failed = false;
  size_t pos = 0;
  do {
    const size_t end = std::min(ids.size(), pos + kPropertyBatch);
    Json::Value body(Json::objectValue);
    for (size_t i = pos; i < end; ++i) {
      Json::Value one(Json::objectValue);
      one["nativeId"] = MakeDevFdn(ids[i]);
      one["ownerId"] = 100;
      body["nativeIds"].append(one);
    }
    for (const char* name : {"nativeId", "ipAddress", "name", "codeset", "typeId"})
      body["contentSelector"].append(name);
    if (RestGetDevPropertyData(body, props) != 0) {
      LogProcess::Error(0xFFFFFFFFu, "RestGetDevPropertyData failed!",
                        LocationInfo(kFile, "RestGetDevProperty", __LINE__));
      failed = true;
    }
    pos = end;
  } while (pos < ids.size());
  return failed ? -1 : static_cast<int>(props.size());
}

int RestGetDevIpAddressAll(std::map<uint32_t, std::string>& addresses) {
  addresses.clear();
  const std::string url = ns_mantlekit::GetIRBaseURL() + kNeInstancesPath +
                          "?content-selector=" + COURIER::EncodeParam("[\"nativeId\",\"ipAddress\"]") + "&limit=1000" +
                          "&conditions=" + COURIER::EncodeParam(Conditions("ownerId", Json::Value(100)));
  static const PageTexts texts{"RestGetDevIpAddressAll",
                               [](int rc, bool first) {
                                 if (first)
                                   Plinth::Trace("[RestGetDevIpAddressAll] http get msg failed %d", rc);
                                 else
                                   Plinth::Trace("[RestGetDevIpAddressAll]get maker msg failed. ErrCode = %d", rc);
                               },
                               "RestGetDevIpAddressAll ParseToJson failed!",
                               "RestGetDevIpAddressAll ParseToJson failed!"};
  if (PagedGet(url, texts, [&](const Json::Value& a) { GetDevIpAddressParseData(a, addresses); }) != 0) return -1;
  return static_cast<int>(addresses.size());
}

}  // namespace MapWright
