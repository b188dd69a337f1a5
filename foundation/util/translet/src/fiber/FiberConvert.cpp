/*
 * Moves a fibre between the host record and its message in both directions, and maps a template's
 * optional members to a bit mask and back. The two directions are not mirror images: some
 * attributes go out as named items and the end FDNs go out too, but of these only "Memo" and
 * "Reserve" are read back. Both ends of a fibre pass through one pair of port helpers, and the
 * name/value reader also serves the link conversion. Nothing is kept between calls.
 */
#include <string>

#include "TransletFiber.h"
#include "TransletStream.h"
#include "UtilMibLinkweave.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

namespace ns_translet {

namespace {

// Built from pointer and length, so a zero byte inside the octets does not cut the text short.
std::string Text(const AsnOcts& o) { return std::string(o.c_str(), o.Len()); }
// An absent member and an empty one both give an empty string; callers that must tell them apart
// test the member first.
std::string Text(const refl::MayNullPointer<AsnOcts>& o) { return o ? Text(*o.get()) : std::string(); }

void AddItem(qcommon::QAsnNVSList& list, const char* name, const std::string& value) {
  qcommon::QAsnNameAndValueString* item = list.Append();
  item->name = name;
  item->value = value;
}

// Shelf and sub-slot are written even when they are -1, unlike in Convert2QAsnPortIndex, which
// leaves such members out. ReadPort gives -1 for either form.
void WritePort(qcommon::QAsnPortIndex& p, long one, long ne, int shelf, long slot, int subSlot, long port,
               const std::string& cli) {
  p.oneID = static_cast<int>(one);
  p.neID = static_cast<int>(ne);
  p.shelfID->Set(shelf);
  p.slotID = static_cast<int>(slot);
  p.subSlotID->Set(subSlot);
  p.portID = static_cast<int>(port);
  p.cliname->Set(cli);
}

void ReadPort(const qcommon::QAsnPortIndex& p, long& one, long& ne, int& shelf, long& slot, int& subSlot, long& port,
              std::string& cli) {
  one = p.oneID.Value();
  ne = p.neID.Value();
  slot = p.slotID.Value();
  port = p.portID.Value();
  shelf = p.shelfID ? p.shelfID.get()->Value() : -1;
  subSlot = p.subSlotID ? p.subSlotID.get()->Value() : -1;
  cli = Text(p.cliname);
}

std::string MapValue(const std::map<std::string, std::string>& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

}  // namespace

void Convert2QAsnFiberInfo(const ns_utilmib::TELinkweave& f, qinventoryfiber::QAsnFiberInfo& info) {
  // The unique id is sent twice, here and in `uniqueid`; the way back reads `uniqueid` only.
  info.fiberUniqueID = f.m_strUniqueID;
  info.fiberPhyID = f.m_iFiberID;
  WritePort(*info.srcPort, f.m_llSrcOneID, f.m_llSrcNeID, f.m_iSrcShelfID, f.m_llSrcSlotID, f.m_iSrcSubSlotID,
            f.m_llSrcPortID, f.m_strSrcCliName);
  WritePort(*info.snkPort, f.m_llSnkOneID, f.m_llSnkNeID, f.m_iSnkShelfID, f.m_llSnkSlotID, f.m_iSnkSubSlotID,
            f.m_llSnkPortID, f.m_strSnkCliName);
  info.level->Set(f.m_iLevel);
  info.direction = f.m_ucDirection;
  info.length->Set(StreamConvert<std::string>(f.m_dLength));
  // Six decimals hide the float's rounding: 0.3f is written as "0.300000".
  info.wane->Set(StreamConvert<std::string>(static_cast<double>(f.m_fWane)));
  info.type = f.m_usType;
  info.mediumType->Set(f.m_ucMediumType);
  info.usrMarker->Set(f.m_strUserMarker);
  info.name = f.m_strName;
  info.builder->Set(f.m_strBuildUser);
  info.maintain->Set(f.m_strMaintainUser);
  qcommon::QAsnNVSList& items = *info.exAttribList;
  info.state->Set(f.m_ucState);
  AddItem(items, "Memo", f.m_strMemo);
  // The status is reduced to a flag: 3 goes out as "1" and comes back as 1.
  AddItem(items, "Reserve", f.m_usReserveStatus != 0 ? "1" : "0");
  AddItem(items, "MaintenanceState", StreamConvert<std::string>(f.m_iMaintainState));
  info.userLabel->Set(f.m_strUserLabel);
  info.owner->Set(f.m_strOwner);
  info.uniqueid->Set(f.m_strUniqueID);
  AddItem(items, "BuildTime_t", StreamConvert<std::string>(f.m_llBuildTime));
  AddItem(items, "DelayTime", StreamConvert<std::string>(f.m_llDelayTime));
  // Only strFDN is assigned, so other members of an FDN object already in the message keep their
  // contents.
  info.poSrcPortFDN->strFDN = f.m_strSrcFDN;
  info.poSnkPortFDN->strFDN = f.m_strSnkFDN;
}

// End FDNs, build time, maintenance state and delay time are not assigned, so `f` keeps the values
// it came with. A caller that needs them in the result must fill them beforehand.
void Convert2Linkweave(const qinventoryfiber::QAsnFiberInfo& info, ns_utilmib::TELinkweave& f) {
  std::map<std::string, std::string> items;
  if (info.exAttribList) Convert2MapKeyValue(*info.exAttribList.get(), items);
  f.m_iFiberID = info.fiberPhyID.Value();
  ReadPort(*info.srcPort.get(), f.m_llSrcOneID, f.m_llSrcNeID, f.m_iSrcShelfID, f.m_llSrcSlotID, f.m_iSrcSubSlotID,
           f.m_llSrcPortID, f.m_strSrcCliName);
  ReadPort(*info.snkPort.get(), f.m_llSnkOneID, f.m_llSnkNeID, f.m_iSnkShelfID, f.m_llSnkSlotID, f.m_iSnkSubSlotID,
           f.m_llSnkPortID, f.m_strSnkCliName);
  f.m_iLevel = info.level ? info.level.get()->Value() : -1;
  f.m_iEmsFiberID = 0;
  // Only the low byte is kept: 0x102 becomes 2.
  f.m_ucDirection = static_cast<unsigned char>(info.direction.Value() & 0xFF);
  // The default stands in for an absent member only. Text that is present but unreadable, such as
  // "abc", gives 0 and not 1.0; the same holds for the wane below.
  f.m_dLength = StreamConvert<double>(info.length ? Text(info.length) : std::string("1.0"));
  f.m_fWane = StreamConvert<float>(info.wane ? Text(info.wane) : std::string("-0.1"));
  f.m_usType = static_cast<unsigned short>(info.type.Value() & 0xFFFF);
  f.m_ucMediumType = info.mediumType ? static_cast<unsigned char>(info.mediumType.get()->Value() & 0xFF) : 0;
  f.m_strUserMarker = Text(info.usrMarker);
  f.m_strName = Text(info.name);
  f.m_strBuildUser = Text(info.builder);
  f.m_strMaintainUser = Text(info.maintain);
  f.m_ucState = info.state ? static_cast<unsigned char>(info.state.get()->Value() & 0xFF) : 0;
  f.m_strMemo = MapValue(items, "Memo");
  f.m_strUserLabel = Text(info.userLabel);
  f.m_strOwner = Text(info.owner);
  f.m_strUniqueID = Text(info.uniqueid);
  f.m_iPortState = 0;
  // A missing item gives empty text, which reads as 0. Larger numbers lose their upper bits: 70000
  // & 0xFFFF is 4464.
  f.m_usReserveStatus = static_cast<unsigned short>(StreamConvert<int>(MapValue(items, "Reserve")) & 0xFFFF);
  f.m_strSpeed = Text(info.poSpeed);
  f.m_iWeight = info.weight ? info.weight.get()->Value() : 0;
  // Has to come last, because it works on the values assigned above.
  if (f.FixInvalidFiberParam()) TRANSLET_TRACE(1, "[Convert2Linkweave]FixInvalidFiberParam");
}

void Convert2QAsnFiberInfoTemplate(const uint64_t& type, qinventoryfiber::QAsnFiberInfoTemplate& t) {
  // The position in the array is the bit number, so the order must follow the FIBER_TPL_ values:
  // level at 0 is 0x001, weight at 11 is 0x800. The array in Convert2FiberInfoTemplateType needs
  // the same order.
  refl::MayNullPointer<qcommon::QAsnColumn>* members[] = {&t.level, &t.userLabel,  &t.owner,        &t.length,
                                                          &t.wane,  &t.name,       &t.maintain,     &t.memo,
                                                          &t.type,  &t.mediumType, &t.exAttribList, &t.weight};
  for (int i = 0; i < 12; ++i)
    if ((type & (uint64_t{1} << i)) != 0 && members[i]->IsNull()) members[i]->GetOrCreate();
}

void Convert2FiberInfoTemplateType(const qinventoryfiber::QAsnFiberInfoTemplate& t, uint64_t& type) {
  const refl::MayNullPointer<qcommon::QAsnColumn>* members[] = {&t.level, &t.userLabel,  &t.owner,        &t.length,
                                                                &t.wane,  &t.name,       &t.maintain,     &t.memo,
                                                                &t.type,  &t.mediumType, &t.exAttribList, &t.weight};
  uint64_t out = 0;
  for (int i = 0; i < 12; ++i)
    if (!members[i]->IsNull()) out |= uint64_t{1} << i;
  // Assigned rather than OR-ed in, so whatever the caller's variable held is gone; an empty
  // template gives 0.
  type = out;
}

void Convert2MapKeyValue(const qcommon::QAsnNVSList& list, std::map<std::string, std::string>& values) {
  // A node without data ends the walk just as the end of the list does.
  for (AsnListNode* n = list.FirstNode(); n != nullptr && n->data != nullptr; n = n->next) {
    const auto* item = static_cast<const qcommon::QAsnNameAndValueString*>(n->data);
    values[Text(item->name)] = Text(item->value);
  }
}

}  // namespace ns_translet
