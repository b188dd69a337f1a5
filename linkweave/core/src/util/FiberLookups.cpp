// Shared lookups and helpers of the fibre module.

#include "FiberLookups.h"

#include "AsnInt.h"
#include "AsnTinyInt.h"
#include "CProcID.h"
#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberTextConv.h"
#include "NEP.h"
#include "SDHDataManager.h"
#include "StrUID.h"
#include "TEOperErrorLogIF.h"
#include "TNSDHDataMgrIF.h"
#include "UtilMibIds.h"
#include "VUDOTrace.h"
#include "ZetoRes.h"
#include "asnglobal.h"
#include "qcommon.h"

using ns_utilmib::TELinkweave;

int GetFiberByAZPorts(const std::vector<int>& ids, const std::list<PairPort>& pairs, std::list<TELinkweave>& out,
                      qcommon::QAsnErrInfoReturn* result) {
  if (!ids.empty()) {
    uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(ids, out);
    if (rc != 0) {
      if (VUDO_util::TEOperErrorLogIF* log = VUDO_util::TEOperErrorLogIF::Instance()) {
        FiberTrace(1, "OnGetFiberByAZ TNSDHDataMgrIF::GetFiberbyID failed.");
        log->AddError(rc, std::string());
        if (result != nullptr) log->FillQErrInfoReturn(*result);
      }
      return -1;
    }
  }
  if (pairs.empty()) return 0;
  std::list<TELinkweave> all;
  TNSDHDataMgrIF::GetAllFiber(all, 4294967295ull);
  for (const TELinkweave& f : all) {
    if (f.m_usType != ns_utilmib::FIBER_TYPE_VIRTUAL) continue;
    const ns_utilmib::TNCPPortIndex src = f.GetSrcPort();
    const ns_utilmib::TNCPPortIndex snk = f.GetSnkPort();
    for (const PairPort& p : pairs)
      if (p.m_srcPort == src && p.m_snkPort == snk) out.push_back(f);
  }
  return 0;
}

int GetFibersByIDVec(const std::vector<int>& ids, std::list<TELinkweave>& out, AsnErrInfoReturn& result) {
  VUDO_util::TEOperErrorLogIF* log = VUDO_util::TEOperErrorLogIF::Instance();
  if (log == nullptr) return -1;
  uint32_t rc;
  if (ids.empty()) {
    out.clear();
    rc = TNSDHDataMgrIF::GetAllFiber(out, 4294967295ull);
  } else {
    rc = TNSDHDataMgrIF::GetFiberbyID(ids, out);
  }
  if (rc == 0) return 0;
  *result.result.GetOrCreate() = static_cast<long long>(rc);
  FiberTrace(1, "Get fiber error: %d, fiberIDVec size: %u", static_cast<int>(rc), static_cast<unsigned>(ids.size()));
  log->SetErrInfoReturn(result, rc, std::string());
  return static_cast<int>(rc);
}

void SyncAllFiberNameParam() {
  dao::CSqlSession session("InventoryDB");
  TNFiberDBAccessDAO::ModifyFiberNames(session);
  FiberTrace(1, "[SyncAllFiberNameParam]sync all fiber name param finish");
}

bool IsTransNe(unsigned long neId) {
  if (neId == 0 || !ns_utilmib::IsNeID(neId)) return false;
  CProcID owner;
  if (NEP::GetDevOwner(owner, neId) != 0) {
    FiberTrace(2, "VerifyTransDoPort--Failed to call NEP::GetDevOwner!ne:%d", static_cast<int>(neId));
    return false;
  }
  const uint16_t t = owner.GetProcType();
  return t == 189 || t == 4025 || t == 4026 || t == 4027;
}

int GetProcIDbyNEID(unsigned long neId, CProcID& proc) {
  CProcID owner;
  int rc = NEP::GetDevOwner(owner, neId);
  if (rc == 0 && owner.GetProcType() == 0) rc = static_cast<int>(FIBER_ERR_NE_NOT_EXIST);
  if (rc != 0) {
    VUDO_util::TETrace("GetProcIDbyNEID call GetDevOwner Failed. ret:%d, dev:%d", rc, static_cast<int>(neId));
    return rc;
  }
  proc = owner;
  return 0;
}

unsigned long FindOneByNeFdn(const std::string& fdn, const std::list<std::pair<unsigned long, unsigned long>>& oneNe,
                             unsigned long neId) {
  if (fdn.empty()) return 0;
  Plinth::StrUIDParser parser;
  std::string board;
  if (!parser.Parse(fdn.c_str()) || parser.GetValue(board, "S")) return 0;
  for (const auto& [one, ne] : oneNe)
    if (ne == neId) return one;
  return 0;
}

bool CProcIDInstLess::operator()(const CProcID& a, const CProcID& b) const {
  if (!CProcID::IsInstance(a.GetHandle()) || a.GetHandle() == b.GetHandle()) return false;
  return a.GetHandle() < b.GetHandle();
}

std::string BuildSlotNameFromCPName(const TNCPInfo& board, unsigned long slot) {
  const std::string& name = board.m_strName;
  const size_t first = name.find('-');
  const size_t last = name.rfind('-');
  if (first == std::string::npos || last == first) return "";
  std::string middle = name.substr(first + 1, last - first - 1);
  middle = middle.substr(0, middle.find('-'));
  return middle.empty() ? std::string() : std::to_string(slot) + "-" + middle;
}

void GetCreateFiberResultText(unsigned int result, std::string& text) {
  const char* t = ZetoGetResString(result == 0 ? "CREATE_FIBER_SUCCESS" : "CREATE_FIBER_FAIL");
  if (t != nullptr) text = t;
}

std::string GetNVSValue(const qcommon::QAsnNVSList& list, const std::string& name, const std::string& defaultValue) {
  for (const qcommon::QAsnNameAndValueString& i : list)
    if (i.name.str() == name) return i.value.str();
  return defaultValue;
}

void SetOptIntFromInt(const AsnInt* source, refl::MayNullPointer<AsnInt>& target) {
  if (source == nullptr) return;
  target.GetOrCreate()->Set(source->Value());
}

void SetOptTinyIntFromInt(const AsnInt* source, refl::MayNullPointer<AsnTinyInt>& target) {
  if (source == nullptr) return;
  target.GetOrCreate()->Set(static_cast<int>(source->Value()));
}

void SetOptIntFromTinyInt(const AsnTinyInt* source, refl::MayNullPointer<AsnInt>& target) {
  if (source == nullptr) return;
  target.GetOrCreate()->Set(source->Value());
}

void Tm2AsnFiberDateTime(const tm& t, AsnDateTimeType& out) { Tm2AsnDateTime(t, out); }

void SDHDataManager::GetJumperListByID(int fiberId, std::list<TEJumper>& out) {
  out.clear();
  std::shared_lock<std::shared_mutex> lock(m_jumperLock);
  for (const TEJumper* j : m_jumperVec)
    if (j->m_iFiberID == fiberId) out.push_back(*j);
}
