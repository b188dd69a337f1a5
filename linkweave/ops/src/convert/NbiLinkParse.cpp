// Reading enumerated members of restconf links and applying a link update
// to a fibre record.

#include <cmath>

#include "FiberDebug.h"
#include "NbiLink.h"
#include "ZetoRes.h"

// Reads string members from a JSON request, collects problems as error entries, and copies the
// given parts of a link update into a fibre record. The presence check and the string reader both
// report through AddNbiError, so one request can gather several errors. ApplyLinkUpdate2Fiber
// treats certain values as "not given" and leaves the matching record fields alone.
NbiLink::NbiLink() {
  type.key = "type";
  type.value = 0;  // no default of its own; 0 keeps it readable
}

std::string GetResStrOrKey(const std::string& key) {
  const char* text = ZetoGetResString(key.c_str());
  // The key itself stands in for a missing resource, so an error message is never left without its
  // lead text.
  return text != nullptr ? std::string(text) : key;
}

void AddNbiError(NbiErrors& errors, const std::string& para, const std::string& code, const std::string& message,
                 const std::string& path) {
  // All entries go into the first list, which is created with the first error.
  if (errors.lists.empty()) errors.lists.emplace_back();
  NbiError e;
  e.errorType.value = "APPLICATION";
  e.errorTag.value = "operation-failed";
  e.errorPath.value = path;
  e.errorMessage.value = message;
  e.errorCode.value = code;
  if (!para.empty()) {
    NbiErrorPara p;
    p.para.value = para;
    e.errorParas.push_back(p);
  }
  errors.lists.front().errors.push_back(e);
}

bool CheckNbiAttrPresent(const Json::Value& req, const std::string& name, bool required, NbiErrors& errors) {
  if (req.isObject() && req.isMember(name)) return true;
  if (required) {
    FiberTrace(1, "[parseOneDoubleAttr]request does not contain attr: %s.", name.c_str());
    AddNbiError(errors, name, "0x300000", GetResStrOrKey("fibernbi.para_lackof") + name);
  }
  return false;
}

bool parseOneStringAttr(const Json::Value& req, const std::string& name, std::string& out, bool required,
                        NbiErrors& errors) {
  // An absent optional member counts as success and leaves out untouched.
  if (!CheckNbiAttrPresent(req, name, required, errors)) return !required;
  const Json::Value& v = req[name];
  if (!v.isString()) {
    FiberTrace(1, "[parseOneStringAttr]attr:%s isn't string.", name.c_str());
    AddNbiError(errors, name, "0x300000", GetResStrOrKey("fibernbi.para_type_should_be") + "string");
    return false;
  }
  out = v.asString();
  // A required but empty string returns false without adding an error entry, so the return value
  // must be tested as well as errors.
  return !(required && out.empty());
}

void TraceInvalidEnum(const std::string& name, const std::string& text) {
  FiberTrace(1, "[parseOneEnumAttr]Invalid enum attr: %s, value: %s.", name.c_str(), text.c_str());
}

void ApplyLinkUpdate2Fiber(const NbiLink& u, ns_utilmib::TELinkweave& f) {
  if (!u.name.value.empty()) f.m_strName = u.name.value;
  // For power loss and length -1 stands for "not given", while for latency it is 0. The tolerance
  // of 0.0001 avoids an exact floating-point comparison.
  if (std::fabs(u.designPowerLoss.value - -1.0) >= 0.0001) f.m_fWane = static_cast<float>(u.designPowerLoss.value);
  if (std::fabs(u.length.value - -1.0) >= 0.0001) f.m_dLength = u.length.value;
  // Scaled by 1000 and then cut to a whole number, so 1.5 is stored as 1500.
  if (std::fabs(u.latency.value) >= 0.0001) f.m_llDelayTime = static_cast<long>(u.latency.value * 1000);
  if (!u.userLabel.value.empty()) f.m_strUserLabel = u.userLabel.value;
  if (!u.remark.value.empty()) f.m_strMemo = u.remark.value;
}
