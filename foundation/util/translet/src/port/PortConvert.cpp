/*
 * Translates port indexes, port use states and the links of other managers between messages and
 * the host's classes. For a link, the name/value items are first read into a map, then each end is
 * resolved from the FDN of its resource id and completed from the message and the items, and last
 * the compact port id is computed from the finished end. Text and number fields whose item is
 * missing keep what the model held, so the list conversion resets its work model for each element.
 */
#include <ctime>
#include <string>

#include "StrUID.h"
#include "TransletFiber.h"
#include "TransletPort.h"
#include "TransletStream.h"
#include "UtilMibIds.h"
#include "UtilMibLinkModel.h"
#include "UtilMibPortIndex.h"
#include "qcommon.h"
#include "qinventorylinkexterior.h"
#include "qinventoryport.h"

namespace ns_translet {

namespace {

std::string Text(const AsnOcts& o) { return std::string(o.c_str(), o.Len()); }

// Sets `target` from the item when the item is there.
void TextItem(const std::map<std::string, std::string>& items, const char* key, std::string& target) {
  auto it = items.find(key);
  if (it != items.end()) target = it->second;
}
// Converts the item's text and stores it when the item is there. An item with unreadable text sets
// the target to 0; only a missing item leaves it alone.
template <class T>
void NumberItem(const std::map<std::string, std::string>& items, const char* key, T& target) {
  auto it = items.find(key);
  if (it != items.end()) target = StreamConvert<T>(it->second);
}

// Builds one end of a link. The FDN is the first source; the message's NE id only fills a gap,
// while the ONE id item replaces what the FDN gave.
ns_utilmib::CLinkPortIndex LinkEnd(const qcommon::QAsnUniResID& res, const std::map<std::string, std::string>& items,
                                   const char* oneKey) {
  const std::string moc = Text(res.strMOC);
  // The expected class steers the call below. For "ONE" and "NE" it lets the index take just the
  // NE id and the class; with "FR" an FDN of class "PP" does not match and goes on to its own
  // reader.
  const std::string expected = moc == "ONE" ? "ONE" : moc == "NE" ? "NE" : "FR";
  ns_utilmib::CLinkPortIndex index;
  // A resource id without a usable FDN keeps the fresh index; the NE id and
  // ONE id below can still be set.
  (void)Convert2LinkPortIndexByQAsnUniRes(res, index, expected, true);
  if (index.m_ulNeID == 0) {
    const long ne = res.neID.Value();
    // Taken only when the host accepts it as an NE id; otherwise the index keeps 0.
    if (ns_utilmib::IsNeID(static_cast<unsigned long>(ne))) index.m_ulNeID = static_cast<unsigned long>(ne);
  }
  auto it = items.find(oneKey);
  if (it != items.end()) index.m_ulOneID = StreamConvert<unsigned long>(it->second);
  return index;
}

}  // namespace

bool isVirtualPort(int portId) {
  // Unsigned, so a negative id shifts without sign bits; its upper half is then at least 0x8000
  // and matches neither range. The accepted ids are 1088577 to 1089535 (16 << 16 plus 40001 to
  // 40959) and 65587 to 65791 (1 << 16 plus 51 to 255).
  const unsigned int id = static_cast<unsigned int>(portId);
  const unsigned int high = id >> 16;
  const unsigned int low = id & 0xFFFF;
  if (high == 16 && low >= 40001 && low <= 40959) return true;
  return high == 1 && low >= 51 && low <= 255;
}

void Convert2QAsnPortIndex(const ns_utilmib::TNCPPortIndex& index, qcommon::QAsnPortIndex& asn) {
  asn.oneID = static_cast<int>(index.m_ulOneID);
  asn.neID = static_cast<int>(index.m_ulNeID);
  // The reset matters for a message that is used again: without it a shelf from an earlier
  // conversion would stay in place.
  if (index.m_iShelfID == -1)
    asn.shelfID.reset();
  else
    asn.shelfID->Set(index.m_iShelfID);
  asn.slotID = static_cast<int>(index.m_ulSlotID);
  if (index.m_iSubSlotID == -1)
    asn.subSlotID.reset();
  else
    asn.subSlotID->Set(index.m_iSubSlotID);
  asn.portID = static_cast<int>(index.m_ulPortID);
  asn.cliname->Set(index.m_strCliName);
}

// Undoes Convert2QAsnPortIndex. A -1 in the message becomes the highest unsigned long, and the
// cast to int on the way out makes it -1 again.
void Convert2CPPortIndex(const qcommon::QAsnPortIndex& asn, ns_utilmib::TNCPPortIndex& index) {
  // Signed message values widened with their sign into the unsigned fields.
  index.m_ulOneID = static_cast<unsigned long>(static_cast<long>(asn.oneID.Value()));
  index.m_ulNeID = static_cast<unsigned long>(static_cast<long>(asn.neID.Value()));
  index.m_iShelfID = asn.shelfID ? asn.shelfID.get()->Value() : -1;
  index.m_ulSlotID = static_cast<unsigned long>(static_cast<long>(asn.slotID.Value()));
  index.m_iSubSlotID = asn.subSlotID ? asn.subSlotID.get()->Value() : -1;
  index.m_ulPortID = static_cast<unsigned long>(static_cast<long>(asn.portID.Value()));
  index.m_strCliName = asn.cliname ? Text(*asn.cliname.get()) : std::string();
}

void Convert2MapCpPortIndex2State(const qinventoryport::QAsnPortUseStateList& list,
                                  std::map<ns_utilmib::TNCPPortIndex, unsigned short>& states,
                                  unsigned short stateMask) {
  for (AsnListNode* n = list.FirstNode(); n != nullptr && n->data != nullptr; n = n->next) {
    const auto* e = static_cast<const qinventoryport::QAsnPortUseState*>(n->data);
    const unsigned short state = static_cast<unsigned short>(e->isFiberAvail.Value() & 0xFFFF);
    // The range test comes first, so the shift count never exceeds 4. A mask of 0x5 lets states 0
    // and 2 through.
    if (state > 4 || (stateMask & (1u << state)) == 0) continue;
    ns_utilmib::TNCPPortIndex index;
    index.Init();
    Convert2CPPortIndex(*e->portIndex.get(), index);
    // Only elements that passed the mask get here. With mask 0x2, a port listed with state 1 and
    // then with state 3 keeps 1.
    states[index] = state;
  }
}

bool Convert2LinkPortIndexByQAsnUniRes(const qcommon::QAsnUniResID& res, ns_utilmib::CLinkPortIndex& index,
                                       const std::string& expectedClass, bool byClass) {
  if (res.strFDN.Len() == 0) return false;
  const std::string fdn = Text(res.strFDN);
  Plinth::StrUIDParser parser;
  if (!parser.Parse(fdn.c_str())) return false;
  // From here on the index is changed even if the class is refused below and the result is false.
  index.m_strFDN = fdn;
  if (index.m_strFDN.empty()) {
    index.m_strFDN = "--";
    return false;
  }
  const std::string cls = parser.GetMOC();
  // This test precedes the SDH refusal, so an expected class is accepted whatever its name.
  if (byClass && cls == expectedClass) {
    // Starts from the present id, and the index is written only if the pair could be read; without
    // the pair the old NE id stays and the result is still true.
    unsigned long ne = index.m_ulNeID;
    if (parser.GetValue(ne, cls == "ONE" ? "ONE" : "NE")) index.m_ulNeID = ne;
    index.m_strClass = expectedClass;
    return true;
  }
  if (cls.find("SDH") != std::string::npos) return false;
  // The host readers report whether the class pair was there; the index
  // counts as filled either way.
  if (cls == "PP") {
    (void)index.FromPPUni(parser);
  } else if (cls == "LP") {
    (void)index.FromLMPUni(parser);
  } else if (cls == "SERIAL") {
    (void)index.FromSerialPUni(parser);
  } else if (cls == "SUBIF") {
    (void)index.FromSubIfUni(parser);
  } else {
    return false;
  }
  return true;
}

// Packs port, middle and top number into one id. Port 5 with middle 2 and no top gives 2 << 16 | 5
// = 131077; a top of 1 adds 1 << 24 and gives 16908293.
uint64_t GetR1LinkPortId(const ns_utilmib::CLinkPortIndex& index) {
  const uint64_t p = index.m_ulPortNo;
  const int m = index.m_iMiddleNo;
  const int t = index.m_iTopNo;
  // Without a middle number the port comes back at full width and the top number is not looked at.
  if (m == 0 || m == -1) return p;
  const uint32_t v = (static_cast<uint32_t>(m) << 16) + static_cast<uint32_t>(p & 0xFFFF);
  // Only -1 means no top number. A top of 0 still cuts the value to 24 bits: middle 0x123 with
  // port 5 is 0x1230005 without a top and 0x230005 with top 0.
  if (t == -1) return v;
  return static_cast<uint32_t>((static_cast<uint32_t>(t) << 24) + (v & 0xFFFFFF));
}

void Convert2LinkMgrModel(const qinventorylinkexterior::QAsnLinkInfo& info, ns_utilmib::CLinkMgrModel& m) {
  std::map<std::string, std::string> items;
  if (info.exAttribList) Convert2MapKeyValue(*info.exAttribList.get(), items);
  auto bt = items.find("BuildTime_t");
  // A link without this item gets the time of the conversion. An item that is there but unreadable
  // gives 0.
  m.m_llBuildTime = bt != items.end() ? StreamConvert<long>(bt->second) : static_cast<long>(std::time(nullptr));
  TextItem(items, "srcNeName", m.m_strSrcNeName);
  TextItem(items, "dstNeName", m.m_strDstNeName);
  TextItem(items, "srcPortName", m.m_strSrcPortName);
  TextItem(items, "dstPortName", m.m_strDstPortName);
  TextItem(items, "srcCpName", m.m_strSrcCpName);
  TextItem(items, "dstCpName", m.m_strDstCpName);
  TextItem(items, "srcSubCardName", m.m_strSrcSubCardName);
  TextItem(items, "dstSubCardName", m.m_strDstSubCardName);
  TextItem(items, "srcPortIpAddr", m.m_strSrcPortIpAddr);
  TextItem(items, "dstPortIpAddr", m.m_strDstPortIpAddr);
  TextItem(items, "srcPortAlias", m.m_strSrcPortAlias);
  TextItem(items, "dstPortAlias", m.m_strDstPortAlias);
  // Each port id is derived from the index stored just before it, so these pairs must stay in
  // order. The ONE id of the source is the "a_oneID" item, that of the destination "z_oneID".
  m.m_srcPort = LinkEnd(*info.srcResID.get(), items, "a_oneID");
  m.m_ulSrcPortID = GetR1LinkPortId(m.m_srcPort);
  m.m_dstPort = LinkEnd(*info.dstResID.get(), items, "z_oneID");
  m.m_ulDstPortID = GetR1LinkPortId(m.m_dstPort);
  NumberItem(items, "srcPortInfoType", m.m_iSrcPortInfoType);
  NumberItem(items, "dstPortInfoType", m.m_iDstPortInfoType);
  NumberItem(items, "P2MPLable", m.m_usP2MPLable);
  NumberItem(items, "MidNe", m.m_iMidNe);

  m.m_strLinkID = Text(info.linkKey->strLinkID);
  m.m_strLinkName = Text(info.name);
  m.m_strUserLabel = Text(info.userLabel);
  m.m_strNativeName = Text(info.nativeName);
  m.m_strMemo = Text(info.memo);
  m.m_usLinkType = static_cast<unsigned short>(info.linkType.Value());
  m.m_usDirection = static_cast<unsigned short>(info.direction.Value());
  m.m_iLevel = info.level.Value();
  m.m_usState = static_cast<unsigned short>(info.state.Value());
  m.m_iRate = info.rate.Value();
  m.m_dLength = static_cast<double>(info.length.Value());
  m.m_dWane = static_cast<double>(info.wane.Value());
  m.m_strOwner = Text(info.owner);
  m.m_strBuilder = Text(info.builder);
  m.m_strMaintainer = Text(info.maintainer);
  m.m_iWeight = info.weight.Value();
  m.m_iCost = info.weight.Value();
  m.m_iSpeed = info.speed ? info.speed.get()->Value() : 0;
}

void Convert2LinkMgrModelList(const qinventorylinkexterior::QAsnLinkInfoList& infos,
                              std::list<ns_utilmib::CLinkMgrModel>& models) {
  ns_utilmib::CLinkMgrModel work;
  for (AsnListNode* n = infos.FirstNode(); n != nullptr && n->data != nullptr; n = n->next) {
    // One work model serves all elements. Without the reset, a name missing from this link's items
    // would show the previous link's name.
    work.Init();
    Convert2LinkMgrModel(*static_cast<const qinventorylinkexterior::QAsnLinkInfo*>(n->data), work);
    models.push_back(work);
  }
}

}  // namespace ns_translet
