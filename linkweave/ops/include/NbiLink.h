#pragma once
// The records of the restconf link resources: each member a pair of its
// JSON name and its value, so that a record names its wire members. A name
// without a value of its own ("output", "input", "error-info") is the JSON
// object holding the members after it. Also the reading of an enumerated
// member of a JSON link, and a parsed link update applied to a fibre record.

#include <json/json.h>

#include <map>
#include <string>
#include <vector>

#include "UtilMibLinkweave.h"

struct NbiKeyValue {
  NbiKeyValue() = default;
  NbiKeyValue(const char* k, const char* v) : key(k), value(v) {}
  std::string key;
  std::string value;
};
typedef NbiKeyValue NbiErrorType;
typedef NbiKeyValue NbiErrorTag;
typedef NbiKeyValue NbiErrorPath;
typedef NbiKeyValue NbiErrorMessage;
typedef NbiKeyValue NbiErrorCode;

template <class T>
struct NbiMember {
  std::string key;
  T value;
};

// One link as the northbound interface sees it. "type" has no default.
struct NbiLink {
  NbiLink();
  NbiKeyValue resId{"res-id", ""};
  NbiKeyValue name{"name", ""};
  NbiMember<int> type;
  NbiKeyValue aEndLtpId{"a-end-ltp-id", ""};
  NbiKeyValue zEndLtpId{"z-end-ltp-id", ""};
  NbiMember<int> direction{"direction", 0};
  NbiMember<double> length{"length", -1.0};
  NbiMember<double> designPowerLoss{"design-power-loss", -1.0};
  NbiMember<int> mediumType{"medium-type", 1};
  NbiKeyValue remark{"remark", ""};
  NbiKeyValue userLabel{"user-label", ""};
  NbiMember<double> latency{"latency", 0.0};
};

struct NbiLinkBody {
  std::string linkName = "link";
  NbiLink link;
};

struct NbiLinkResult {
  NbiKeyValue errorCode{"error-code", ""};
  NbiKeyValue errorReason{"error-reason", ""};
  std::string linkName = "link";
  NbiLink link;
};

struct NbiLinkResults {
  std::string outputName = "output";
  NbiMember<long long> retCode{"ret-code", 0};
  std::string successName = "success-links";
  std::vector<NbiLink> successLinks;
  std::string failureName = "failure-links";
  std::vector<NbiLinkResult> failureLinks;
};

struct NbiDeleteInput {
  std::string inputName = "input";
  std::string resIdName = "res-id";
  std::vector<std::string> resIds;
};

struct NbiErrorPara {
  NbiKeyValue para{"error-para", ""};
};

struct NbiError {
  NbiErrorType errorType{"error-type", ""};
  NbiErrorTag errorTag{"error-tag", ""};
  NbiErrorPath errorPath{"error-path", ""};
  NbiErrorMessage errorMessage{"error-message", ""};
  std::string errorInfoName = "error-info";
  NbiErrorCode errorCode{"error-code", ""};
  std::string errorParasName = "error-paras";
  std::vector<NbiErrorPara> errorParas;
};

struct NbiErrorList {
  std::string name = "error";
  std::vector<NbiError> errors;
};

struct NbiErrors {
  std::string name = "errors";
  std::vector<NbiErrorList> lists;
};

// The language text of a key, or the key itself.
std::string GetResStrOrKey(const std::string& key);
// Appends one entry to the first error list (made when absent): type
// "APPLICATION", tag "operation-failed", the request path, message, code and
// one "error-para" when para is not empty.
void AddNbiError(NbiErrors& errors, const std::string& para, const std::string& code, const std::string& message,
                 const std::string& path = "");
// Whether the member is there; a missing required member adds
// "fibernbi.para_lackof" (the member name as detail and para).
bool CheckNbiAttrPresent(const Json::Value& req, const std::string& name, bool required, NbiErrors& errors);
// A present text member into out; another type adds
// "fibernbi.para_type_should_be" with "string". An absent optional member is
// success, out unchanged.
bool parseOneStringAttr(const Json::Value& req, const std::string& name, std::string& out, bool required,
                        NbiErrors& errors);

void TraceInvalidEnum(const std::string& name, const std::string& text);

// An enumerated member through its text table: true when absent and
// optional, empty, or a known text (out set); otherwise false, with
// "fibernbi.unsupport_enum" (detail: out's present number) for an unknown
// text.
template <class T>
bool parseOneEnumAttr(const Json::Value& req, const std::map<std::string, T>& table, const std::string& name, int& out,
                      bool required, NbiErrors& errors) {
  if (!CheckNbiAttrPresent(req, name, required, errors)) return !required;
  std::string text;
  if (!parseOneStringAttr(req, name, text, false, errors)) {
    TraceInvalidEnum(name, text);
    return false;
  }
  if (text.empty()) return true;
  auto it = table.find(text);
  if (it != table.end()) {
    out = static_cast<int>(it->second);
    return true;
  }
  TraceInvalidEnum(name, text);
  AddNbiError(errors, name, "0x300000", GetResStrOrKey("fibernbi.unsupport_enum") + std::to_string(out));
  return false;
}

// The members a parsed update carries onto the fibre: name, design power
// loss (wane), length, latency (delay time = latency x 1000, truncated),
// user label and remark (memo); defaults mean "not given".
void ApplyLinkUpdate2Fiber(const NbiLink& update, ns_utilmib::TELinkweave& fiber);
