// Fibre records, port indexes and the messages the module sends.

#include <cstdio>
#include <ctime>
#include <vector>

#include "AsnFiberRecord.h"
#include "FiberConvert.h"
#include "FiberErrors.h"
#include "FiberOperLog.h"
#include "FiberTextConv.h"
#include "StrUID.h"
#include "TNFiberAdapter.h"
#include "UtilMibIds.h"
#include "VUDOText.h"
#include "VUDOTime.h"
#include "VUDOTrace.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

// Writes records and port indexes into messages, reads port indexes back, and builds the script
// text of a fibre's two ends. An absent optional port field stands for -1 or an empty text in both
// directions. Linkweave2QAsnFiberInfo does the full conversion, and FillQAsnFiberInfoTemplate
// wraps it; it appends its pairs to whatever list the message already has, so pairs added earlier
// stay in front. Length, wane and build time are each sent in two forms.
void AddItem(qcommon::QAsnNVSList& list, const char* name, const std::string& value) {
  qcommon::QAsnNameAndValueString* item = list.Append();
  item->name = name;
  item->value = value;
}

// Broken down in the process's own time zone; QAsnFiber2FiberData turns the text back with mktime,
// which uses local time too.
std::string LocalTimeText(long t) {
  const time_t tt = static_cast<time_t>(t);
  tm local{};
  localtime_r(&tt, &local);
  return VUDO_util::DateTime2TEStr(local);
}

// "<shelf-slot>-<board word>-<port>[-<sub-slot>]"; false when the board
// cannot be read.
bool ScriptEnd(long ne, int shelf, long slot, int subSlot, long port, unsigned long physicalNe, std::string& out) {
  TNCPInfo board;
  unsigned int rc =
      TNFiberAdapter::GetCPInfo(static_cast<unsigned long>(ne), shelf, static_cast<unsigned long>(slot), board);
  if (rc != 0) {
    VUDO_util::TETrace("Failed to get the port: %d %d when script! error=%d", static_cast<int>(ne),
                       static_cast<int>(slot), static_cast<int>(rc));
    return false;
  }
  const int big = static_cast<int>(ns_utilmib::GetBigSlotByShelfSlot(shelf, static_cast<unsigned long>(slot)));
  // Only the low 16 bits are shown: port 720899 (0xB0003) appears as 3.
  const int portNo = static_cast<int>(static_cast<unsigned long>(port) & 0xFFFF);
  // Sized for the board's label: the text is never cut.
  std::vector<char> buf(board.m_SlotTypeName.size() + 64);
  // The 64 spare bytes cover three ints of up to 11 characters, three hyphens and the terminator,
  // 37 in all. A sub-slot of -1 means none and drops the last part.
  if (subSlot != -1)
    std::snprintf(buf.data(), buf.size(), "%d-%s-%d-%d", big, board.m_SlotTypeName.c_str(), portNo, subSlot);
  else
    std::snprintf(buf.data(), buf.size(), "%d-%s-%d", big, board.m_SlotTypeName.c_str(), portNo);
  // The physical NE goes in front: with big slot 3, board word AB and port 3 the part after the &
  // is 3-AB-3. The result is written only here, so a failed read leaves it as it was.
  out = VUDO_util::TENEID2Str(physicalNe) + "&" + buf.data();
  return true;
}

}  // namespace

// The backslash must be handled first: done last, it would double the backslashes put in for
// quotes and semicolons, and a semicolon would end as \\~ instead of \~.
std::string EscapeMemoText(const std::string& text) {
  std::string s = text;
  VUDO_util::ReplaceString(s, "\\", "\\\\");
  VUDO_util::ReplaceString(s, "\"", "\\\"");
  VUDO_util::ReplaceString(s, ";", "\\~");
  return s;
}

void TNCPPortIndex2QAsnPortIndex(const TNCPPortIndex& index, unsigned long oneId, qcommon::QAsnPortIndex& msg) {
  msg.oneID = static_cast<int>(oneId);
  msg.neID = static_cast<int>(index.m_ulNeID);
  if (index.m_iShelfID != -1) msg.shelfID.GetOrCreate()->Set(index.m_iShelfID);
  msg.slotID = static_cast<int>(index.m_ulSlotID);
  if (index.m_iSubSlotID != -1) msg.subSlotID.GetOrCreate()->Set(index.m_iSubSlotID);
  msg.portID = static_cast<int>(index.m_ulPortID);
  if (!index.m_strCliName.empty()) *msg.cliname.GetOrCreate() = index.m_strCliName;
}

// A null message returns the error with the index untouched. Otherwise an absent CLI name empties
// the old one, and the message's ONE id is not handed back.
uint32_t QAsnPortIndex2TNCPPortIndex(const qcommon::QAsnPortIndex* msg, TNCPPortIndex& index) {
  if (msg == nullptr) return FIBER_ERR_NO_INVENT_ACCESS;
  index.m_ulNeID = static_cast<unsigned long>(msg->neID.Value());
  index.m_ulSlotID = static_cast<unsigned long>(msg->slotID.Value());
  index.m_ulPortID = static_cast<unsigned long>(msg->portID.Value());
  index.m_iShelfID = msg->shelfID.get() != nullptr ? static_cast<int>(msg->shelfID.get()->Value()) : -1;
  index.m_iSubSlotID = msg->subSlotID.get() != nullptr ? static_cast<int>(msg->subSlotID.get()->Value()) : -1;
  index.m_strCliName = msg->cliname.get() != nullptr ? msg->cliname.get()->str() : std::string();
  return 0;
}

void TNCPPortIndex2AsnFiberPortInfo(const TNCPPortIndex& index, asnfiber::AsnFiberPortInfo& msg) {
  msg.neId = static_cast<long long>(index.m_ulNeID);
  msg.slotId = static_cast<long long>(index.m_ulSlotID);
  msg.portId = static_cast<long long>(index.m_ulPortID);
  if (index.m_iShelfID != -1) msg.shelfId.reset(new AsnInt(index.m_iShelfID));
  if (index.m_iSubSlotID != -1) msg.subSlotID.reset(new AsnInt(index.m_iSubSlotID));
  if (!index.m_strCliName.empty()) msg.cliName.reset(new AsnOcts(index.m_strCliName));
}

// The result is emptied before the check, so a null list gives the error and no ports. The walk
// ends at the first node without data; the ports before it are returned with 0.
unsigned int QAsnPortIndexList2TNCPPortIndexList(const qcommon::QAsnPortIndexList* list,
                                                 std::list<TNCPPortIndex>& out) {
  out.clear();
  if (list == nullptr) return FIBER_ERR_NO_INVENT_ACCESS;
  for (AsnListNode* n = list->FirstNode(); n != nullptr && n->data != nullptr; n = n->next) {
    TNCPPortIndex index;
    if (const uint32_t rc = QAsnPortIndex2TNCPPortIndex(static_cast<const qcommon::QAsnPortIndex*>(n->data), index))
      return rc;
    out.push_back(index);
  }
  return 0;
}

void Linkweave2QAsnFiberInfo(const TELinkweave& f, qinventoryfiber::QAsnFiberInfo& msg, bool escapeMemo) {
  TNCPPortIndex2QAsnPortIndex(f.GetSrcPort(), static_cast<unsigned long>(f.m_llSrcOneID), *msg.srcPort);
  TNCPPortIndex2QAsnPortIndex(f.GetSnkPort(), static_cast<unsigned long>(f.m_llSnkOneID), *msg.snkPort);
  msg.fiberUniqueID = f.m_strUniqueID;
  msg.fiberPhyID = f.m_iFiberID;
  msg.name = f.m_strName;
  msg.type = f.m_usType;
  msg.mediumType.reset(new AsnTinyInt(f.m_ucMediumType));
  msg.direction = f.m_ucDirection;
  msg.level.reset(new AsnTinyInt(f.m_iLevel));
  msg.state.reset(new AsnTinyInt(f.m_ucState));
  msg.weight.reset(new AsnTinyInt(f.m_iWeight));
  *msg.length.GetOrCreate() = Double2Str("%10.4f", f.m_dLength);
  *msg.wane.GetOrCreate() = Float2Str("%10.4f", f.m_fWane);
  *msg.builder.GetOrCreate() = f.m_strBuildUser;
  *msg.maintain.GetOrCreate() = f.m_strMaintainUser;
  *msg.uniqueid.GetOrCreate() = f.m_strUniqueID;
  *msg.userLabel.GetOrCreate() = f.m_strUserLabel;
  *msg.owner.GetOrCreate() = f.m_strOwner;
  *msg.usrMarker.GetOrCreate() = f.m_strUserMarker;
  *msg.poSpeed.GetOrCreate() = f.m_strSpeed;
  FillUniResID(f.m_strSrcFDN, f.m_llSrcNeID, *msg.poSrcPortFDN.GetOrCreate());
  FillUniResID(f.m_strSnkFDN, f.m_llSnkNeID, *msg.poSnkPortFDN.GetOrCreate());

  qcommon::QAsnNVSList& items = *msg.exAttribList.GetOrCreate();
  AddItem(items, "Memo", escapeMemo ? EscapeMemoText(f.m_strMemo) : f.m_strMemo);
  // This pair and the next repeat the fields above without padding: 3.5 is 3.5000 here and has
  // four leading blanks there. QAsnFiber2FiberData reads the pair only when the field is missing.
  AddItem(items, "Length", Double2Str("%.4f", f.m_dLength));
  AddItem(items, "Wane", Float2Str("%.4f", f.m_fWane));
  AddItem(items, "BuildTime", LocalTimeText(f.m_llBuildTime));
  // The same moment in seconds; QAsnFiber2FiberData falls back on it when the text is empty or
  // cannot be parsed.
  AddItem(items, "BuildTime_t", LongToString(static_cast<long>(f.m_llBuildTime)));
  AddItem(items, "Reserve", f.m_usReserveStatus != 0 ? "1" : "0");
  AddItem(items, "Ratio", f.m_strRatio);
  // A non-zero state is sent as 16, so a state of 1 reads back as 16.
  AddItem(items, "MaintenanceState", f.m_iMaintainState != 0 ? "16" : "0");
  AddItem(items, "DelayTime", UIntToString(static_cast<unsigned int>(f.m_llDelayTime)));
  AddItem(items, "dn", f.m_strDN);
  // Rounded to two decimals: 0.126 arrives as 0.13.
  AddItem(items, "failureRate", Float2Str("%10.2f", f.m_fFailureRate));
  AddItem(items, "mttr", std::to_string(f.m_iMttr));
}

// Joins the ends as source, &&, sink. The text changes only when both boards can be read;
// otherwise it keeps its old value, and the failure shows only in the trace.
void FormatScriptPortText(const TELinkweave& f, std::string& out,
                          const std::map<unsigned long, unsigned long>& physicalNe) {
  auto physical = [&](long ne) {
    auto it = physicalNe.find(static_cast<unsigned long>(ne));
    // An NE missing from the map does not stop the text: it is written with the physical id 0.
    return it == physicalNe.end() ? 0ul : it->second;
  };
  std::string src;
  std::string snk;
  if (!ScriptEnd(f.m_llSrcNeID, f.m_iSrcShelfID, f.m_llSrcSlotID, f.m_iSrcSubSlotID, f.m_llSrcPortID,
                 physical(f.m_llSrcNeID), src))
    return;
  if (!ScriptEnd(f.m_llSnkNeID, f.m_iSnkShelfID, f.m_llSnkSlotID, f.m_iSnkSubSlotID, f.m_llSnkPortID,
                 physical(f.m_llSnkNeID), snk))
    return;
  out = src + "&&" + snk;
}

// Does nothing for a null msg. A non-zero templateFlag has the memo escaped; with 0 it is sent as
// it stands.
void FillQAsnFiberInfoTemplate(const TELinkweave& fiber, qinventoryfiber::QAsnFiberInfo* msg,
                               unsigned char templateFlag) {
  if (msg != nullptr) Linkweave2QAsnFiberInfo(fiber, *msg, templateFlag != 0);
}
