#pragma once
// Small shared lookups and helpers of the fibre module: fibres by ids and
// port pairs, the end-name refresh before the cache load, batch rename
// rules, process-id order, board-name slot texts, language texts, optional
// message members and name/value lists.

#include <ctime>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "HostInvRecords.h"
#include "UtilMibLinkweave.h"

class AsnInt;
class AsnTinyInt;
class AsnDateTimeType;
class CProcID;
class AsnErrInfoReturn;
namespace qcommon {
class QAsnNVSList;
class QAsnErrInfoReturn;
}  // namespace qcommon
namespace refl {
template <class T>
class MayNullPointer;
}

// The cached fibres of the ids, then every virtual fibre whose source and
// sink equal those of a pair (once per matching pair). -1 when the cache
// read fails: its code goes into the operation-error log and from there
// into result when given. Else 0.
int GetFiberByAZPorts(const std::vector<int>& ids, const std::list<PairPort>& pairs,
                      std::list<ns_utilmib::TELinkweave>& out, qcommon::QAsnErrInfoReturn* result = nullptr);
// The cached fibres of the ids (every cached fibre, replacing out's content,
// for none). 0; the cache's code, also written into result (its result and
// one error through the operation-error log); -1 without that log, result
// untouched.
int GetFibersByIDVec(const std::vector<int>& ids, std::list<ns_utilmib::TELinkweave>& out, AsnErrInfoReturn& result);

// Refreshes the stored end names of every fibre from the id-to-name table.
void SyncAllFiberNameParam();

// One rule of the batch rename rule file.
class FiberRenameRule {
 public:
  FiberRenameRule() { Clear(); }
  void Clear() {
    m_iRuleId = -1;
    m_strRule.clear();
    m_iItemCount = 0;
    m_lstItems.clear();
  }
  bool operator==(const FiberRenameRule& o) const {
    return m_iRuleId == o.m_iRuleId && m_strRule == o.m_strRule && m_iItemCount == o.m_iItemCount &&
           m_lstItems == o.m_lstItems;
  }

  int m_iRuleId;
  std::string m_strRule;
  int m_iItemCount;
  std::list<std::string> m_lstItems;
};

// True when the NE's owner (NE proxy) is a transmission NE manager (process
// types 189, 4025, 4026, 4027); false for id 0, a non-NE id or an unknown
// owner.
bool IsTransNe(unsigned long neId);
// The process that owns the NE: 0, the NE proxy's code, or 0x42008136 for an
// empty owner.
int GetProcIDbyNEID(unsigned long neId, CProcID& proc);
// The ONE paired with the NE in the list when the end FDN names no board
// ("S"); 0 otherwise or for an empty FDN.
unsigned long FindOneByNeFdn(const std::string& fdn, const std::list<std::pair<unsigned long, unsigned long>>& oneNe,
                             unsigned long neId);

// Orders by instance: false when the first is outside 1..10000 or both are
// equal, else first below second.
struct CProcIDInstLess {
  bool operator()(const CProcID& a, const CProcID& b) const;
};

// The slot number, "-" and the middle word of a board name "A-B-...-D"
// (the part between its first and last "-", up to its first "-"); "" when
// there is none.
std::string BuildSlotNameFromCPName(const TNCPInfo& board, unsigned long slot);
// "CREATE_FIBER_SUCCESS" for 0, else "CREATE_FIBER_FAIL"; text unchanged
// when the host has none.
void GetCreateFiberResultText(unsigned int result, std::string& text);
// The value of the first item of that name, else the default.
std::string GetNVSValue(const qcommon::QAsnNVSList& list, const std::string& name, const std::string& defaultValue);

// A source value into an optional member (created when absent); no source:
// nothing.
void SetOptIntFromInt(const AsnInt* source, refl::MayNullPointer<AsnInt>& target);
// The same setter under the name the power-port conversion uses.
inline void SetOptIntFromInt_2(const AsnInt* source, refl::MayNullPointer<AsnInt>& target) {
  SetOptIntFromInt(source, target);
}
void SetOptTinyIntFromInt(const AsnInt* source, refl::MayNullPointer<AsnTinyInt>& target);
void SetOptIntFromTinyInt(const AsnTinyInt* source, refl::MayNullPointer<AsnInt>& target);
// A broken-down time into the message's date-time (year and month from 1).
void Tm2AsnFiberDateTime(const tm& t, AsnDateTimeType& out);
