#include "InvEmfRestUtil.h"

#include <locale>
#include <map>
#include <sstream>

#include "MapWright.h"
#include "VerdanDebug.h"

namespace UMINV_util {

namespace emfdetail {

uint32_t TextToUInt(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  // Read wider and refuse what does not fit, as a stream into uint32_t would.
  long long v = 0;
  if (!(in >> v) || v < 0 || v > 0xFFFFFFFFLL) return 0;
  return static_cast<uint32_t>(v);
}

int TextToInt(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  int v = 0;
  if (!(in >> v)) return 0;
  return v;
}

void SplitText(const std::string& text, char delimiter, std::vector<std::string>& out) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(delimiter, start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    if (!piece.empty()) {
      std::istringstream words(piece);
      std::string word;
      words >> word;
      out.push_back(word);
    }
    start = end + 1;
  }
}

bool IsJsonInt(const Json::Value& v) { return v.isInt64() && !v.isBool(); }

}  // namespace emfdetail

uint32_t InvEmfRestUtil::GetEmfTypeID(uint16_t devTypeId, int versionId) {
  return static_cast<uint32_t>(devTypeId) * 65536u + static_cast<uint32_t>(versionId);
}

void InvEmfRestUtil::GetEmfSubmapID(uint32_t objId, std::string& submapId) { submapId = "S" + std::to_string(objId); }

uint32_t InvEmfRestUtil::GetEmfObjID(const std::string& submapId) {
  const size_t s = submapId.find('S');
  return emfdetail::TextToUInt(s == std::string::npos ? submapId : submapId.substr(s + 1));
}

std::string InvEmfRestUtil::GetEmfStrObjID(const std::string& submapId) {
  const size_t s = submapId.find('S');
  return s == std::string::npos ? submapId : submapId.substr(s + 1);
}

std::string InvEmfRestUtil::GetEmfOperatorTypeString(int op) {
  switch (op) {
    case EMF_OP_IN:
      return "in";
    case EMF_OP_NOT_IN:
      return "not in";
    case EMF_OP_BEGIN_WITH:
      return "begin with";
    case EMF_OP_NOT_CONTAIN:
      return "not contain";
    default:
      break;
  }
  verdan::Trace(1, "InvEmfRestUtil::GetEmfOperatorTypeString error ReqType: %d", op);
  return "";
}

Json::Value InvEmfRestUtil::GenEmfFilterSimplePara(const std::string& logOp, const std::string& name,
                                                   const Json::Value& values, int op, bool caseSensitive) {
  if (!values.isArray() || values.empty()) return Json::Value();
  Json::Value filter(Json::objectValue);
  filter["logOp"] = logOp;
  Json::Value& simple = filter["simple"];
  simple["name"] = name;
  simple["operator"] = GetEmfOperatorTypeString(op);
  simple["caseSensitive"] = caseSensitive;
  simple["value"] = Json::Value(Json::arrayValue);
  for (const auto& v : values) simple["value"].append(v);
  return filter;
}

void InvEmfRestUtil::GenEmfFilterPara(const std::vector<Json::Value>& filters, const std::set<std::string>& selector,
                                      Json::Value& filter) {
  for (const auto& f : filters) filter["conditions"].append(f);
  for (const auto& s : selector) filter["content-selector"].append(s);
}

std::string InvEmfRestUtil::GenNodeExtInfo(const std::string& roleType, const std::string& nodeType, int procId) {
  if (roleType.empty() || nodeType.empty()) {
    verdan::Trace(1, "InvEmfRestUtil::GenNodeExtInfo parameter is invalid, RoleType: %s, NodeType: %s, procID: %d",
                  roleType.c_str(), nodeType.c_str(), procId);
    return "";
  }
  return "RoleType " + roleType + " NodeType " + nodeType + " ProcID " + std::to_string(procId);
}

void InvEmfRestUtil::GetNodeExtInfo(const std::string& extInfo, const std::string& keyword, std::string& value) {
  value.clear();
  if (extInfo.empty() || keyword.empty()) return;
  const size_t at = extInfo.find(keyword);
  if (at == std::string::npos) return;
  const size_t start = at + keyword.size() + 1;
  if (start >= extInfo.size()) return;
  const size_t end = extInfo.find(' ', start);
  value = extInfo.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

unsigned long InvEmfRestUtil::EmfDevID2NativeID(uint32_t devId, std::string& nativeId) {
  nativeId = MapWright::MakeDevFdn(devId);
  return 0;
}

unsigned long InvEmfRestUtil::EmfNativeID2DevID(const std::string& nativeId, uint32_t& devId) {
  devId = 0;
  if (nativeId.empty()) {
    verdan::Trace(1, "InvEmfRestUtil::EmfNativeID2DevID strNativeID is empty");
    return 0xFFFFFFFFFFFFFFFFUL;
  }
  std::vector<std::string> pieces;
  emfdetail::SplitText(nativeId, ',', pieces);
  if (pieces.empty() || pieces[0].find('=') == std::string::npos) {
    verdan::Trace(1, "InvEmfRestUtil::EmfNativeID2DevID error %s", nativeId.c_str());
    return 0xFFFFFFFFFFFFFFFFUL;
  }
  devId = emfdetail::TextToUInt(pieces[0].substr(pieces[0].find('=') + 1));
  return 0;
}

std::string InvEmfRestUtil::GetStateTypeByMask(uint32_t pos, uint32_t mask) {
  static const std::map<uint32_t, std::map<uint32_t, std::string>> table = {
      {0, {{0xF, "CommStatus"}}},
      {1, {{0x7, "LinkMiddle"}, {0x60, "LinkMiddleUM"}, {0xE0, "UM_Maintance"}, {0xF000, "NetViewLinkStatus"}}}};
  auto p = table.find(pos);
  if (p != table.end()) {
    auto m = p->second.find(mask);
    if (m != p->second.end()) return m->second;
  }
  verdan::Trace(1, "InvEmfRestUtil::GetStateTypeByMask error Pos: %u, StautsMask: %u", pos, mask);
  return "";
}

}  // namespace UMINV_util
