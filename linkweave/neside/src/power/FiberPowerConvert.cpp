// Power port records between the client form (integer members) and the NE
// form (small integers), optional-member copies and the port keys by which
// NE answers are matched to the requested ports.
#include <cstdlib>
#include <cstring>

#include "FiberLookups.h"
#include "FiberPower.h"
#include "FiberPowerNeAsk.h"
#include "FiberProgressIF.h"
#include "UtilMibNVList.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

namespace {

uint64_t U64(long long v) { return static_cast<uint64_t>(v); }

// Shelf and sub-slot: absent and -1 both count as 0.
template <class Opt>
uint64_t OptionalPart(const Opt& member) {
  if (member.get() == nullptr) return 0;
  const long long v = member.get()->Value();
  return v == -1 ? 0 : U64(v);
}

}  // namespace

TEPowerPortKey PowerPortKey(const asnfiber::AsnPowerPortInfoNew& p) {
  return {U64(p.neID.Value()),       OptionalPart(p.shelfID), U64(p.slotID.Value()),
          OptionalPart(p.subSlotID), U64(p.portID.Value()),   U64(p.pathID.Value())};
}

TEPowerPortKey PathIndexKey(const qcommon::QAsnPathIndex& p) {
  return {U64(p.neID.Value()),       OptionalPart(p.shelfID), U64(p.slotID.Value()),
          OptionalPart(p.subSlotID), U64(p.portID.Value()),   U64(p.pathID.Value())};
}

TEPowerPortKey OptiPowerPortKey(const asnfiber::AsnOptiPowerPortInfo& p) {
  const uint64_t path = p.extInfo.get() != nullptr ? U64(p.extInfo.get()->pathID.Value()) : 0;
  return {U64(p.neID.Value()),       OptionalPart(p.shelfID), U64(p.slotID.Value()),
          OptionalPart(p.subSlotID), U64(p.portID.Value()),   path};
}

TEPowerPortKey QOptiPowerPortKey(const qinventoryfiber::QAsnOptiPowerPortInfo& p) {
  const uint64_t path = p.extInfo.get() != nullptr ? U64(p.extInfo.get()->pathID.Value()) : 0;
  return {U64(p.neID.Value()),       OptionalPart(p.shelfID), U64(p.slotID.Value()),
          OptionalPart(p.subSlotID), U64(p.portID.Value()),   path};
}

void CopyOptOcts(const AsnOcts* source, refl::MayNullPointer<AsnOcts>& target) {
  if (source == nullptr) return;
  const char* data = source->data();
  const size_t length = source->Len();
  const void* nul = length != 0 ? std::memchr(data, '\0', length) : nullptr;
  const size_t kept = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - data) : length;
  target.GetOrCreate()->Set(data, kept);
}

void CopyPowerAttrResult(const qcommon::QAsnSingleReturn& source, AsnSingleReturn& target) {
  target.isSuccess = source.isSuccess.Value();
  SetOptIntFromTinyInt(source.retCode.get(), target.retCode);
  CopyOptOcts(source.reason.get(), target.reason);
}

void CopyOptPowerPortInfo(const asnfiber::AsnPowerPortInfoNew* source,
                          refl::MayNullPointer<asnfiber::AsnPowerPortInfoNew>& target) {
  if (source == nullptr) return;
  if (target.get() != nullptr)
    *target.get() = *source;
  else
    target.reset(new asnfiber::AsnPowerPortInfoNew(*source));
}

void ConvertOptiPowerPortInfo(const asnfiber::AsnOptiPowerPortInfo& in, qinventoryfiber::QAsnOptiPowerPortInfo& out) {
  SetOptTinyIntFromInt(in.oneID.get(), out.oneID);
  out.neID = static_cast<int>(in.neID.Value());
  SetOptIntFromInt(in.shelfID.get(), out.shelfID);
  out.slotID = static_cast<int>(in.slotID.Value());
  SetOptTinyIntFromInt(in.subSlotID.get(), out.subSlotID);
  out.portID = static_cast<int>(in.portID.Value());
  CopyOptOcts(in.cliName.get(), out.cliName);
  if (const asnfiber::AsnOptiPowerPortExtInfo* ext = in.extInfo.get()) {
    auto* target = new qinventoryfiber::QAsnOptiPowerPortExtInfo();
    target->pathID = static_cast<int>(ext->pathID.Value());
    CopyOptOcts(ext->neName.get(), target->neName);
    CopyOptOcts(ext->slotName.get(), target->slotName);
    CopyOptOcts(ext->portName.get(), target->portName);
    CopyOptOcts(ext->portTypeName.get(), target->portTypeName);
    out.extInfo.reset(target);
  }
}

void ConvertQOptiPowerPortInfo(const qinventoryfiber::QAsnOptiPowerPortInfo& in, asnfiber::AsnOptiPowerPortInfo& out) {
  SetOptIntFromTinyInt(in.oneID.get(), out.oneID);
  out.neID = in.neID.Value();
  SetOptIntFromInt(in.shelfID.get(), out.shelfID);
  out.slotID = in.slotID.Value();
  SetOptIntFromTinyInt(in.subSlotID.get(), out.subSlotID);
  out.portID = in.portID.Value();
  CopyOptOcts(in.cliName.get(), out.cliName);
  if (const qinventoryfiber::QAsnOptiPowerPortExtInfo* ext = in.extInfo.get()) {
    auto* target = new asnfiber::AsnOptiPowerPortExtInfo();
    target->pathID = ext->pathID.Value();
    CopyOptOcts(ext->neName.get(), target->neName);
    CopyOptOcts(ext->slotName.get(), target->slotName);
    CopyOptOcts(ext->portName.get(), target->portName);
    CopyOptOcts(ext->portTypeName.get(), target->portTypeName);
    out.extInfo.reset(target);
  }
}

void PowerPortInfo2OptiPowerPortInfo(const asnfiber::AsnPowerPortInfoNew& in,
                                     qinventoryfiber::QAsnOptiPowerPortInfo& out) {
  out.oneID.reset();
  out.neID = static_cast<int>(in.neID.Value());
  SetOptIntFromInt_2(in.shelfID.get(), out.shelfID);
  out.slotID = static_cast<int>(in.slotID.Value());
  SetOptTinyIntFromInt(in.subSlotID.get(), out.subSlotID);
  out.portID = static_cast<int>(in.portID.Value());
  auto* ext = new qinventoryfiber::QAsnOptiPowerPortExtInfo();
  ext->pathID = static_cast<int>(in.pathID.Value());
  out.extInfo.reset(ext);
  if (!in.portName.empty()) CopyOptOcts(&in.portName, out.cliName);
}

void CopyOptiPowerPortList(const asnfiber::AsnOptiPowerPortInfoList& in,
                           qinventoryfiber::QAsnOptiPowerPortInfoList& out) {
  for (const asnfiber::AsnOptiPowerPortInfo& p : in) ConvertOptiPowerPortInfo(p, *out.Append());
}

void PowerPortInt2TinyInt(const asnfiber::AsnPowerPortInfoNew& in, qcommon::QAsnPathIndex& out) {
  out.oneID = 0;
  out.neID = static_cast<int>(in.neID.Value());
  SetOptIntFromInt(in.shelfID.get(), out.shelfID);
  out.slotID = static_cast<int>(in.slotID.Value());
  SetOptTinyIntFromInt(in.subSlotID.get(), out.subSlotID);
  out.portID = static_cast<int>(in.portID.Value());
  out.pathID = in.pathID.Value();
}

void SetAllPowerFlags(asnfiber::AsnStdPowNew& r) {
  for (AsnSingleReturn* s : {r.inPowErrCode.get(),        r.stdInPowErrCode.get(),        r.maxWorkPowErrCode.get(),
                             r.minWorkPowErrCode.get(),   r.maxRefOutPowErrCode.get(),    r.minRefOutPowErrCode.get(),
                             r.maxInPowErrCode.get(),     r.maxInPowHighErrCode.get(),    r.maxInPowLowErrCode.get(),
                             r.minInPowErrCode.get(),     r.minInPowHighErrCode.get(),    r.minInPowLowErrCode.get(),
                             r.maxCFPInPowErrCode.get(),  r.maxCFPInPowHighErrCode.get(), r.maxCFPInPowLowErrCode.get(),
                             r.minCFPInPowErrCode.get(),  r.minCFPInPowHighErrCode.get(), r.minCFPInPowLowErrCode.get(),
                             r.maxOutPowErrCode.get(),    r.minOutPowErrCode.get(),       r.pumpMinInPowErrCode.get(),
                             r.pumpMaxInPowErrCode.get(), r.outPowErrCode.get(),          r.stdOutPowErrCode.get(),
                             r.totalErrCode.get()})
    s->isSuccess = true;
}

void TENVIntAttr2AsnInt(const ns_utilmib::TENVList& list, const std::string& name, AsnInt& member) {
  long value = 0;
  if (list.GetIntAttrib(name, value)) member = value;
}

void FiberPowerProgress(int percent) {
  if (VUDO_util::fibre::TNProgressIF* p = VUDO_util::fibre::TNProgressIF::Instance()) p->SendProgress(percent, "");
}

long long FiberPowerDecimal(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }
