/*
 * Writes error entries and result codes into the two answer types, directly or through an
 * operation log, and offers two fibre helpers: a rights check on fibre ends and a parse of FDN
 * text into a port index. Each overload that takes a log falls back to the direct writing when the
 * log is null, so a caller without one can use the same call.
 */
#include "FiberQueryCommon.h"

#include "FiberCaller.h"
#include "FiberDebug.h"
#include "FiberJumper.h"
#include "InvUtil.h"
#include "StrUID.h"

namespace lwquery {

void AddError(AsnErrInfoReturn& out, const std::string& objName, uint32_t code) {
  AsnErrInfo* e = out.errList.Append();
  e->strObjName = objName;
  // The code is widened as unsigned, so 0xFFFFFFFF is stored as 4294967295 and not as -1.
  e->errCode = static_cast<long long>(code);
  e->strOperDesc = "";
}

void SetResult(AsnErrInfoReturn& out, uint32_t code) { *out.result.GetOrCreate() = static_cast<long long>(code); }

void SetResult(qcommon::QAsnErrInfoReturn& out, uint32_t code) { out.result = static_cast<long long>(code); }

void SetResult(VUDO_util::TEOperErrorLogIF* log, AsnErrInfoReturn& out, uint32_t code) {
  if (log == nullptr) return SetResult(out, code);
  log->SetResult(code);
  log->FillErrInfoReturn(out);
}

void SetResult(VUDO_util::TEOperErrorLogIF* log, qcommon::QAsnErrInfoReturn& out, uint32_t code) {
  if (log == nullptr) return SetResult(out, code);
  log->SetResult(code);
  log->FillQErrInfoReturn(out);
}

void SetError(VUDO_util::TEOperErrorLogIF* log, AsnErrInfoReturn& out, uint32_t code) {
  if (log != nullptr) return log->SetErrInfoReturn(out, code, std::string());
  AddError(out, std::string(), code);
  SetResult(out, code);
}

uint32_t CheckManagedEnds(const std::list<ns_utilmib::TELinkweave>& fibers) {
  std::set<uint64_t> ends;
  // The keys go into a set, so an end shared by several fibres is passed on once.
  for (const ns_utilmib::TELinkweave& f : fibers) CollectFiberEndKeys(f, ends);
  return lwcaller::ManagesAll(ends);
}

ns_utilmib::TNCPPortIndex PortIndexOfFdn(const std::string& fdn, const char* handler) {
  ns_utilmib::TNCPPortIndex index;
  if (Plinth::StrUIDParser::GetMOC(fdn.c_str()) == "LP") {
    FiberTrace(1, "[%s] ignore LP port: %s", handler, fdn.c_str());
    return index;
  }
  UMINV_util::ParseIndexFromFDN(fdn, index);
  return index;
}

}  // namespace lwquery
