#pragma once
// Identifier forms exchanged with the resource and topology services: native
// ids of NEs by device-id range, type ids, submap ids, the node extension
// text, topology state types, and the filter objects of their queries.

#include <json/json.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace UMINV_util {

class InvEmfRestUtil {
 public:
  enum ENMEmfOperatorType { EMF_OP_IN = 1, EMF_OP_NOT_IN = 2, EMF_OP_BEGIN_WITH = 3, EMF_OP_NOT_CONTAIN = 4 };

  static uint32_t GetEmfDevVersionID(uint32_t typeId) { return typeId & 0xFFFFu; }
  static uint32_t GetEmfDevTypeID(uint32_t typeId) { return typeId >> 16; }
  // devTypeId × 65536 + versionId, wrapping at 2^32.
  static uint32_t GetEmfTypeID(uint16_t devTypeId, int versionId);

  // "S" + object id.
  static void GetEmfSubmapID(uint32_t objId, std::string& submapId);
  // The number after the first "S" (or of the whole text); 0 when none.
  static uint32_t GetEmfObjID(const std::string& submapId);
  static std::string GetEmfStrObjID(const std::string& submapId);

  // "in", "not in", "begin with", "not contain"; empty for another code.
  static std::string GetEmfOperatorTypeString(int op);
  // One filter object, or null when the values are not a non-empty array.
  static Json::Value GenEmfFilterSimplePara(const std::string& logOp, const std::string& name,
                                            const Json::Value& values, int op, bool caseSensitive);
  // Appends the filters to "conditions" and the names to "content-selector".
  static void GenEmfFilterPara(const std::vector<Json::Value>& filters, const std::set<std::string>& selector,
                               Json::Value& filter);

  // "RoleType <role> NodeType <type> ProcID <id>"; empty (with a line) when
  // the role or the type is empty.
  static std::string GenNodeExtInfo(const std::string& roleType, const std::string& nodeType, int procId);
  // The word after a keyword of an extension text; empty when absent.
  static void GetNodeExtInfo(const std::string& extInfo, const std::string& keyword, std::string& value);

  // The native id of a device id ("OS=1", "ONE=4063232", "NE=2", ...), by the
  // system's one table of FDN prefixes. Always 0.
  static unsigned long EmfDevID2NativeID(uint32_t devId, std::string& nativeId);
  // The device id after the first "=" of the first piece; all ones (and 0)
  // for an empty native id or one without "=".
  static unsigned long EmfNativeID2DevID(const std::string& nativeId, uint32_t& devId);

  // The state type of a (position, mask) pair; empty outside the table.
  static std::string GetStateTypeByMask(uint32_t pos, uint32_t mask);
};

namespace emfdetail {
uint32_t TextToUInt(const std::string& text);
int TextToInt(const std::string& text);
void SplitText(const std::string& text, char delimiter, std::vector<std::string>& out);
// An integer of an answer that asInt64 reads: not a boolean, and within the
// signed 64-bit range (a larger one would throw).
bool IsJsonInt(const Json::Value& v);
}  // namespace emfdetail

}  // namespace UMINV_util
