// The host module "tn_invtdatalayer": TNInvtDataLayerIF and TNMDBI answered
// from the host inventory tables.
#include <cctype>

#include "HostInvStore.h"
#include "HostModule.h"
#include "TNInvViews.h"
#include "TNInvtDataLayerIF.h"
#include "TNMDBI.h"
#include "UtilMibIds.h"
#include "ZetoHostLog.h"

namespace {

// Logs the code and widens it through unsigned int, so that a negative rc is not sign-extended
// where unsigned long has 64 bits: -1 comes out as 0xFFFFFFFF. The TNMDBI methods cast the answer
// back to int and so return the rc they started with.
unsigned long Fail(int rc, const char* what) {
  ZetoHostLog(ZETO_HLOG_ERROR, "tn_invtdatalayer", "%s failed, ErrorCode: 0x%08X", what, static_cast<unsigned int>(rc));
  return static_cast<unsigned long>(static_cast<unsigned int>(rc));
}

class TNInvtDataLayerImpl : public TNInvtDataLayerIF {
 public:
  // Asks the store once for all fibres, then pairs rows with fibres by id. A failed query returns
  // before trails or cache is touched.
  unsigned long GetTrailPrgpByFiberList(
      const std::string&, const std::string&, int, int, const std::list<ns_utilmib::TELinkweave>& fibers,
      std::map<std::string, std::string>& cache,
      std::map<ns_utilmib::TELinkweave, std::list<ns_utilmib::TETrailPrgp>>& trails) override {
    std::list<int> ids;
    for (const auto& f : fibers) ids.push_back(f.m_iFiberID);
    std::list<ns_hostinv::HostTrail> rows;
    int rc = ns_hostinv::GetTrailsOfFibers(ids, rows);
    if (rc != 0) return Fail(rc, "GetTrailPrgpByFiberList");
    for (const auto& f : fibers) {
      std::string known;
      for (const auto& r : rows) {
        if (r.fiberID != f.m_iFiberID) continue;
        ns_utilmib::TETrailPrgp t;
        t.m_ulTrailID = r.trailID;
        t.m_strTrailName = r.name;
        t.m_iTrailType = r.trailType;
        t.m_iProtectRole = r.role;
        t.m_strOwner = r.owner;
        trails[f].push_back(t);
        known += (known.empty() ? "" : ",") + std::to_string(r.trailID);
      }
      // Written for a fibre without trails too, with an empty text, and replaces an earlier entry.
      // Trails 12 and 15 on fibre 7 give "fiber:7" -> "12,15".
      cache["fiber:" + std::to_string(f.m_iFiberID)] = known;
    }
    return 0;
  }

  unsigned long GetOpticalNEList(std::list<std::pair<unsigned long, unsigned long>>& oneAndNe) override {
    std::list<ns_hostinv::HostNE> nes;
    int rc = ns_hostinv::GetAllNEs(nes);
    if (rc != 0) return Fail(rc, "GetOpticalNEList");
    // An NE whose ONE id is 0 is left out: it would give a pair that names no ONE.
    for (const auto& n : nes)
      if (n.info.m_ulOneID != 0) oneAndNe.emplace_back(n.info.m_ulOneID, n.info.m_ulNeID);
    return 0;
  }

  unsigned long GetOneShelfSlotList(unsigned long oneID, unsigned long neID,
                                    std::list<ns_utilmib::TNOneCPKey>& boards) override {
    std::list<unsigned long> shelves;
    std::list<TNONEInfo> ones;
    int rc = ns_hostinv::GetONEs({oneID}, ones);
    if (rc != 0) return Fail(rc, "GetOneShelfSlotList");
    // Returned without Fail, so asking for an unknown ONE leaves no error in the log.
    if (ones.empty()) return TNIDL_ERR_ONE_NOT_FOUND;
    // The ONE's own shelf list is filtered, instead of neID being taken as given, so a shelf of
    // another ONE is never put in the selection.
    for (unsigned long s : ones.front().m_lstNeID)
      if (neID == 0 || s == neID) shelves.push_back(s);
    std::list<ns_hostinv::HostBoard> found;
    rc = ns_hostinv::GetBoards(shelves, found);
    if (rc != 0) return Fail(rc, "GetOneShelfSlotList");
    for (const auto& b : found) {
      ns_utilmib::TNOneCPKey k;
      k.m_ulOneID = oneID;
      k.m_ulNeID = b.info.m_ulNeID;
      k.m_iShelfID = b.info.m_iShelfID;
      k.m_ulBigSlotID = ns_utilmib::GetBigSlotByShelfSlot(b.info.m_iShelfID, b.info.m_ulSlotID);
      k.m_iSubSlotID = b.info.m_iSubSlotID;
      boards.push_back(k);
    }
    return 0;
  }
};

class TNInvtDataLayerModule : public ns_hostinv::HostModuleObject {
 public:
  TNInvtDataLayerModule() : HostModuleObject("tn_invtdatalayer", 4104, true) {
    AddInterface(new TNInvtDataLayerImpl());
  }
  // The base's Init comes first and its failure ends the start. Making the views can hold the
  // start up: when the statements keep failing, the retries add 900 ms of sleep.
  int Init() override {
    int rc = HostModuleObject::Init();
    if (rc != 0) return rc;
    // The views are read by the inventory engines; without them the module
    // still serves its interfaces.
    ns_invtdatalayer::RefreshInventoryViews();
    return 0;
  }
};

TNInvtDataLayerModule g_module;

// Letters, digits, '_', '.' and '#' pass, so "InventoryDB..tFiberPipeRel" is accepted, while a
// space, a quote or a semicolon is refused. The cast is needed because std::isalnum is undefined
// for a negative char.
bool PlainName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '#') return false;
  return true;
}

// rc is looked at first, as the row count matters only after a statement that succeeded. No
// deleted row gives TNMDBI_NO_RECORD, which is not logged as a failure.
int Result(int rc, long deleted, const char* what) {
  if (rc != 0) return static_cast<int>(Fail(rc, what));
  return deleted > 0 ? 0 : ns_invtdatalayer::TNMDBI_NO_RECORD;
}

}  // namespace

namespace ns_invtdatalayer {

int TNMDBI::CheckDBConnection() {
  int rc = ns_hostinv::CheckConnection();
  return rc == 0 ? 0 : static_cast<int>(Fail(rc, "CheckDBConnection"));
}

int TNMDBI::DeleteRecordByID(const std::string& table, const std::string& column, long id) {
  if (!PlainName(table) || !PlainName(column)) return TNMDBI_BAD_NAME;
  long deleted = 0;
  int rc = ns_hostinv::DeleteRecordByID(table, column, id, deleted);
  return Result(rc, deleted, "DeleteRecordByID");
}

// Widens the ids to long so that both forms share one body; the std::list<long> argument selects
// the other overload, so this does not call itself.
int TNMDBI::DeleteRecordByIDlist(const std::string& table, const std::string& column, const std::list<int>& ids) {
  return DeleteRecordByIDlist(table, column, std::list<long>(ids.begin(), ids.end()));
}

int TNMDBI::DeleteRecordByIDlist(const std::string& table, const std::string& column, const std::list<long>& ids) {
  if (!PlainName(table) || !PlainName(column)) return TNMDBI_BAD_NAME;
  // Checked after the names, so a bad name is reported even with an empty list; the store is not
  // called.
  if (ids.empty()) return TNMDBI_NO_RECORD;
  long deleted = 0;
  int rc = ns_hostinv::DeleteRecordByIDList(table, column, ids, deleted);
  return Result(rc, deleted, "DeleteRecordByIDlist");
}

}  // namespace ns_invtdatalayer
