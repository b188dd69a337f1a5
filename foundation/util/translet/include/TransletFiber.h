#pragma once
// Conversions between the fibre messages of the inventory interface and the
// host model's fibre record, and the name/value list reader they share.

#include <cstdint>
#include <map>
#include <string>

namespace ns_utilmib {
class TELinkweave;
}
namespace qinventoryfiber {
class QAsnFiberInfo;
class QAsnFiberInfoTemplate;
}  // namespace qinventoryfiber
namespace qcommon {
class QAsnNVSList;
}

namespace ns_translet {

// Bits of a fibre-attribute template type, one per template member.
enum : uint64_t {
  FIBER_TPL_LEVEL = 0x001,
  FIBER_TPL_USERLABEL = 0x002,
  FIBER_TPL_OWNER = 0x004,
  FIBER_TPL_LENGTH = 0x008,
  FIBER_TPL_WANE = 0x010,
  FIBER_TPL_NAME = 0x020,
  FIBER_TPL_MAINTAIN = 0x040,
  FIBER_TPL_MEMO = 0x080,
  FIBER_TPL_TYPE = 0x100,
  FIBER_TPL_MEDIUMTYPE = 0x200,
  FIBER_TPL_EXATTRIBLIST = 0x400,
  FIBER_TPL_WEIGHT = 0x800,
};

// Record to message. OPTIONAL members are created when absent; "Memo",
// "Reserve", "MaintenanceState", "BuildTime_t" and "DelayTime" are appended
// to `exAttribList` behind the items it already holds. `poSpeed` and
// `weight` are not written.
void Convert2QAsnFiberInfo(const ns_utilmib::TELinkweave& fiber, qinventoryfiber::QAsnFiberInfo& info);
// Message to record; absent members take their defaults (level -1, shelf
// and sub-slot -1, length 1.0, wane -0.1, 0 otherwise). The record then
// repairs what it cannot carry (FixInvalidFiberParam), which is traced.
void Convert2Linkweave(const qinventoryfiber::QAsnFiberInfo& info, ns_utilmib::TELinkweave& fiber);

// Creates the members whose bit is set and which are absent (empty
// condition); present members and bits above 0x800 are left alone.
void Convert2QAsnFiberInfoTemplate(const uint64_t& type, qinventoryfiber::QAsnFiberInfoTemplate& tpl);
// The OR of the bits of the members present.
void Convert2FiberInfoTemplateType(const qinventoryfiber::QAsnFiberInfoTemplate& tpl, uint64_t& type);

// Each item sets map[name] = value (a later name overwrites an earlier one);
// the map is not cleared first.
void Convert2MapKeyValue(const qcommon::QAsnNVSList& list, std::map<std::string, std::string>& values);

}  // namespace ns_translet
