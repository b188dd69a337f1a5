// Foreign NEs in the inventory service (registration and removal through the
// NE proxy, three attempts each) and the existence question to the resource
// service before an NE is deleted.
#include <json/json.h>

#include "HttpMsgOper.h"
#include "JsonUtils.h"
#include "LogProcess.h"
#include "MantlePaths.h"
#include "NETPIsRegister.h"
#include "OutlanderTopicHandler.h"
#include "OutlanderUtil.h"
#include "ThirdNeDBAccess.h"

namespace {

// The retry loops count down from this, so the "try times" in their traces is the number of
// attempts left, the current one included: 3, then 2, then 1.
constexpr int kAttempts = 3;
constexpr long kQueryTimeout = 60;

// The contents of a JSON string: quote, backslash and control characters
// escaped.
std::string JsonStringBody(const std::string& text) {
  // The writer escapes the text as a complete JSON string, and the surrounding quotes are then cut
  // off because MakeExistsUrl supplies its own. For example a"b is written as "a\"b" and comes
  // back as a\"b. An empty text is written as two quotes and gives an empty result.
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  w["emitUTF8"] = true;
  const std::string quoted = Json::writeString(w, Json::Value(text));
  return quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : std::string();
}

// The line is passed in because __LINE__ used here would give this line for every log entry. The
// method name is fixed, so the helper fits QueryNEisExists only.
LocationInfo Here(int line) { return LocationInfo("outlanderkafkaconsumer", "QueryNEisExists", line); }

}  // namespace

void OutlanderTopicHandler::BuildNeKeyInfo(NETP::NeKeyInfo& key, const ThirdNeDevInfo& dev) {
  key.ullReserve = 0;
  // The ID is widened with its sign, so -1 becomes 0xFFFFFFFFFFFFFFFF. DelThirdNeFromIS converts
  // in the same way, and the two must stay alike for a removal to name the NE that was registered.
  key.ullNeID = static_cast<uint64_t>(static_cast<int64_t>(dev.iDevID));
  key.strNeName = dev.strDevName;
  key.strNeIP = dev.strDevIPAddress;
  // The key is built from the address, with the device ID as fallback: ID 700 without an address
  // gives "3rd_700".
  key.strNeKey = "3rd_" + (dev.strDevIPAddress.empty() ? std::to_string(dev.iDevID) : dev.strDevIPAddress);
  key.uiNeType = static_cast<uint32_t>(dev.iDevType);
  key.usProcType = OUTLANDER_HOST_PROC;
  key.usProcHandle = 0;
  key.fEquNE = 1.0f;
}

// Nothing is reported to the caller: an NE that fails all three attempts is only traced and the
// loop goes on with the next one. HandleAddThirdDev relies on this and stores the NEs whatever
// happened here.
void OutlanderTopicHandler::AddThirdNeToIS(const std::list<ThirdNeDevInfo>& devs) {
  for (const ThirdNeDevInfo& dev : devs) {
    NETP::NeKeyInfo key;
    NETP::HttpResultStruct result;
    BuildNeKeyInfo(key, dev);
    for (int left = kAttempts; left > 0; --left) {
      uint64_t allocated = 0;
      if (unsigned long rc = NETP::AllocNeID(key, allocated, result); rc != 0) {
        OutlanderTrace(1, "NET::AllocIDInDistribute failed. %d neid %d try times %d", static_cast<int>(rc), dev.iDevID,
                       left);
        continue;
      }
      // A failed creation repeats the whole attempt, ID allocation included, not just this call.
      if (unsigned long rc = NETP::CreateNEToIS(key, result); rc != 0) {
        OutlanderTrace(1, "NETP::CreateNEToIS failed. %d neid %d try times %d", static_cast<int>(rc), dev.iDevID, left);
        continue;
      }
      OutlanderTrace(1, "NETP::CreateNEToIS Success. neid %d", dev.iDevID);
      break;
    }
    result.lstErrors.clear();
  }
}

// Removal takes two steps, marking the NE as being deleted and then deleting it. If the second
// fails, the next attempt marks it again first. As with registration, a final failure is only
// traced.
void OutlanderTopicHandler::DelThirdNeFromIS(const std::list<int>& ids) {
  for (int id : ids) {
    NETP::HttpResultStruct result;
    const auto neId = static_cast<uint64_t>(static_cast<int64_t>(id));
    for (int left = kAttempts; left > 0; --left) {
      if (unsigned long rc = NETP::SetDeletingNEToIS(neId, result); rc != 0) {
        OutlanderTrace(1, "NETP::SetDeletingNEToIS failed. %d, neid %d try times %d", static_cast<int>(rc), id, left);
        continue;
      }
      if (unsigned long rc = NETP::DeleteNEFromIS(neId, result); rc != 0) {
        OutlanderTrace(1, "NETP::DeleteNEToIS failed. %d, neid %d try times %d", static_cast<int>(rc), id, left);
        continue;
      }
      OutlanderTrace(1, "NETP::DeleteNEToIS success, neid %d", id);
      break;
    }
    result.lstErrors.clear();
  }
}

// The ID is escaped twice, and the order matters: first as JSON, so that a quote in it cannot end
// the value early, then the whole condition for use in a URL. One hit is enough to prove
// existence, hence the limit of 1, and the selector asks for just the member that QueryNEisExists
// looks for.
std::string OutlanderTopicHandler::MakeExistsUrl(const std::string& nativeId) {
  const std::string cond = std::string(R"([{"logOp":"and","simple":{"name":")") + "nativeId" +
                           R"(","operator":"equal")" + R"(,"caseSensitive":true,"value":")" + JsonStringBody(nativeId) +
                           R"("},"complex":null}])";
  return ns_mantlekit::GetIRBaseURL() +
         "/rest/resource/v1/networkelements/instances?conditions=" + COURIER::EncodeParam(cond) +
         "&limit=1&content-selector=" + COURIER::EncodeParam(R"(["nativeId"])");
}

// Returns 0 when the NE exists or when nothing certain is known, and 1 only when a readable
// success answer lists no such NE. HandleDelThirdDev deletes on 1, so a failed request, a bad
// status or an unreadable body leaves the NE in place.
int OutlanderTopicHandler::QueryNEisExists(const std::string& nativeId) {
  LogProcess::Debug("[QueryNEisExists] start", Here(__LINE__));
  COURIER::CHttpMsgOper oper;
  COURIER::s_HttpMsgRsp rsp;
  const int rc = oper.SendHttpMsg_Get(MakeExistsUrl(nativeId), rsp, kQueryTimeout);
  if (rc != 0) {
    LogProcess::Error(static_cast<unsigned int>(rc), "[QueryNEisExists]Rest networkelements/instances exec failed.",
                      Here(__LINE__));
    return 0;
  }
  LogProcess::Debug("[QueryNEisExists]Rest body rsp: " + rsp.strRspBody, Here(__LINE__));
  // An answer that is not a success says nothing about the NE: it is kept.
  if (rsp.lStatusCode < 200 || rsp.lStatusCode > 299) {
    LogProcess::Error(static_cast<unsigned int>(rsp.lStatusCode),
                      "[QueryNEisExists]Rest networkelements/instances answered a failure status.", Here(__LINE__));
    return 0;
  }
  Json::Value answer;
  if (JsonUtils::ParseToJson(answer, rsp.strRspBody) != 0) {
    LogProcess::Error(0xFFFFFFFFu, "QueryNEisExists ParseToJson failed!", Here(__LINE__));
    return 0;
  }
  // From here on the body was parsed, so a missing or non-array objList counts as "no such NE" and
  // lets the deletion go ahead.
  if (answer.isNull() || !answer.isObject() || !answer.isMember("objList")) return 1;
  const Json::Value& list = answer["objList"];
  if (!list.isArray()) return 1;
  // Having the nativeId member is enough; its value is not compared, because the condition in the
  // URL already selects by it. An empty list falls through to 1.
  for (const Json::Value& e : list)
    if (e.isObject() && e.isMember("nativeId")) return 0;
  return 1;
}
