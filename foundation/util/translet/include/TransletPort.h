#pragma once
// Conversions of port indexes, port states, link port indexes and the link
// model of other managers' links.

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace ns_utilmib {
class TNCPPortIndex;
class CLinkPortIndex;
class CLinkMgrModel;
}  // namespace ns_utilmib
namespace qcommon {
class QAsnPortIndex;
class QAsnUniResID;
}  // namespace qcommon
namespace qinventoryport {
class QAsnPortUseStateList;
}
namespace qinventorylinkexterior {
class QAsnLinkInfo;
class QAsnLinkInfoList;
}  // namespace qinventorylinkexterior

namespace ns_translet {

// A virtual port: upper 16 bits 16 with the lower in 40001..40959, or upper
// 16 bits 1 with the lower in 51..255.
bool isVirtualPort(int portId);

// Host port index to message: a shelf or sub-slot of -1 leaves the member
// absent; the CLI name is always present.
void Convert2QAsnPortIndex(const ns_utilmib::TNCPPortIndex& index, qcommon::QAsnPortIndex& asn);
// Message to host port index: absent shelf and sub-slot give -1.
void Convert2CPPortIndex(const qcommon::QAsnPortIndex& asn, ns_utilmib::TNCPPortIndex& index);

// The states of the list's ports whose state i (0..4) has bit 1 << i set in
// the mask; a later element for the same port wins.
void Convert2MapCpPortIndex2State(const qinventoryport::QAsnPortUseStateList& list,
                                  std::map<ns_utilmib::TNCPPortIndex, unsigned short>& states,
                                  unsigned short stateMask);

// Fills the index from the resource id's FDN; true when it was filled. With
// `byClass` set and the FDN's class equal to `expectedClass` the index gets
// only the NE id (of the "ONE" pair for class "ONE", else of the "NE" pair)
// and that class; otherwise the class picks the host's reader ("PP", "LP",
// "SERIAL", "SUBIF"); classes naming SDH and all others give false.
bool Convert2LinkPortIndexByQAsnUniRes(const qcommon::QAsnUniResID& res, ns_utilmib::CLinkPortIndex& index,
                                       const std::string& expectedClass, bool byClass);
// The compact port id: the port number alone without a middle number; else
// middle << 16 | low 16 bits of the port, and with a top number
// top << 24 | low 24 bits of that.
uint64_t GetR1LinkPortId(const ns_utilmib::CLinkPortIndex& index);

void Convert2LinkMgrModel(const qinventorylinkexterior::QAsnLinkInfo& info, ns_utilmib::CLinkMgrModel& model);
// Appends one model per element; the list is not cleared first.
void Convert2LinkMgrModelList(const qinventorylinkexterior::QAsnLinkInfoList& infos,
                              std::list<ns_utilmib::CLinkMgrModel>& models);

}  // namespace ns_translet
