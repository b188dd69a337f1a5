/*
 * Turns the store's records into named SQL statements and rows back into records. Values go into a
 * Params set, Exec, ExecCount or Query runs the statement in a session of its own, and Code
 * reduces the outcome to 0 or a logged error code. Reads add to the caller's container, taking the
 * fields in the order of the statement's columns, so statement and reader must change together.
 * Ports are stored as given; an asked port is brought to the stored form by NormalisePort before
 * it is compared. EnsureTables comes first, since the other statements need the tables.
 */
#include "HostInvStore.h"

#include <cstdlib>
#include <sstream>
#include <tuple>

#include "CEmfCommDBEngine.h"
#include "DaoCatalogue.h"
#include "ZetoHostLog.h"
#include "udao.h"

namespace ns_hostinv {

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be private to this source file.
const char* const INV_DB_NAME = "InventoryDB";

namespace {

// A static object, so its constructor runs while the module is loaded, ahead of the calls that run
// statements by name. Passing its own address before it is constructed is allowed as long as the
// object is not read through it.
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/invstore.xml"));

using dao::CDbValue;
using dao::CParamSet;
using dao::CParamValue;
using dao::ToDbValue;

// Collects the named parameters of a statement in one expression. Both operator() and List return
// the object itself, so calls chain, as in Params()("objKind", 3).List("ids", ids). The names have
// to match those the statement uses.
class Params {
 public:
  template <class T>
  Params& operator()(const std::string& name, const T& v) {
    m_set.Set(name, CParamValue(ToDbValue(v)));
    return *this;
  }
  // Binds a whole container under one name and keeps its order, which PutTopoLinks relies on to
  // pair its lists. The functions that take a list of ids return early when it is empty, so they
  // do not bind an empty id list.
  template <class C>
  Params& List(const std::string& name, const C& c) {
    std::vector<CDbValue> items;
    for (const auto& e : c) items.push_back(ToDbValue(e));
    m_set.Set(name, CParamValue::List(std::move(items)));
    return *this;
  }
  const CParamSet& Set() const { return m_set; }

 private:
  CParamSet m_set;
};

int Code(const dao::CExecStatus& st, const char* what) {
  if (st.IsOK()) return 0;
  ZetoHostLog(ZETO_HLOG_ERROR, "hostinv", "%s failed: %s", what, st.GetErrMsg().c_str());
  // A failed status may carry code 0, which callers would read as success; HOSTINV_ERR_DB takes
  // its place. That constant is below 0x80000000, so it stays positive as an int.
  return st.GetErrCode() != 0 ? static_cast<int>(st.GetErrCode()) : static_cast<int>(HOSTINV_ERR_DB);
}

// The statement's name also serves as the text logged on failure. The row count is dropped here;
// callers that need it use ExecCount.
int Exec(const char* name, const Params& p) {
  dao::CSqlSession s(INV_DB_NAME);
  return Code(s.ExecAnySql(name, p.Set()), name);
}

int ExecCount(const char* name, const Params& p, long& affected) {
  dao::CSqlSession s(INV_DB_NAME);
  dao::CExecStatus st = s.ExecAnySql(name, p.Set());
  // Set before the status is judged, so the caller's variable is written on failure as well.
  affected = static_cast<long>(st.GetAffectedRows());
  return Code(st, name);
}

// The session ends on return, while the callers go on to fetch the rows from r.
int Query(const char* name, const Params& p, dao::CExecResult& r) {
  dao::CSqlSession s(INV_DB_NAME);
  return Code(s.Select(name, p.Set(), r), name);
}

// The one text column of the row a query for fiberID answers, if any.
int QueryFiberText(const char* name, int fiberID, std::string& text, bool& found) {
  dao::CExecResult r;
  // Cleared before the query, so it stays false both when the query fails and when there is no
  // row. In those cases text keeps its old value, and a return of 0 alone does not mean a text was
  // read.
  found = false;
  int rc = Query(name, Params()("fiberID", fiberID), r);
  if (rc == 0 && r.FetchNextRow()) {
    r >> text;
    found = true;
  }
  return rc;
}

// The address column goes to HostNE::ipAddr; info.m_strIpAddr is not filled. The type and the two
// flags are read as int, the form PutNE binds them in, and converted afterwards.
HostNE ReadNE(dao::CExecResult& r) {
  HostNE ne;
  std::string domains;
  int neType = 0, fiberSync = 0, csFiber = 0;
  r >> ne.info.m_ulNeID >> ne.info.m_ulOneID >> ne.info.m_strName >> neType >> ne.info.m_strText >> domains >>
      ne.syncValue >> fiberSync >> csFiber >> ne.ipAddr;
  ne.info.m_usNeType = static_cast<unsigned short>(neType);
  ne.info.m_lstDomain = SplitNumbers(domains);
  ne.fiberSync = fiberSync != 0;
  ne.csFiber = csFiber != 0;
  return ne;
}

std::vector<int> SplitInts(const std::string& text) {
  std::vector<int> out;
  // PutPort widens each wave to unsigned long, and this cast undoes it. With a 64-bit unsigned
  // long, -1 is stored as 18446744073709551615 and comes back as -1.
  for (unsigned long v : SplitNumbers(text)) out.push_back(static_cast<int>(v));
  return out;
}

}  // namespace

// Testing s for the first item works because every number adds at least one digit. An empty list
// gives an empty text, which SplitNumbers turns back into an empty list.
std::string JoinNumbers(const std::list<unsigned long>& values) {
  std::string s;
  for (unsigned long v : values) {
    if (!s.empty()) s += ",";
    s += std::to_string(v);
  }
  return s;
}

std::list<unsigned long> SplitNumbers(const std::string& text) {
  std::list<unsigned long> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    // Empty items are skipped, so "1,,3," gives 1 and 3.
    if (item.empty()) continue;
    // An item without leading digits counts as 0 and is not dropped: "1,x" gives 1 and 0.
    out.push_back(std::strtoul(item.c_str(), nullptr, 10));
  }
  return out;
}

// Works on a copy. Slot 0x20005 with shelf -1 or 2 becomes shelf 2, slot 5; with shelf 3 it stays
// combined, because shelf and slot disagree. Normalising a result again changes nothing, so
// callers may pass an index in either form.
ns_utilmib::TNCPPortIndex NormalisePort(const ns_utilmib::TNCPPortIndex& idx) {
  ns_utilmib::TNCPPortIndex n = idx;
  // A combined slot also comes with its own shelf kept beside it (the
  // fibre module's pairs to the NEs and edge points).
  if (n.m_ulSlotID > 0x10000UL && (n.m_iShelfID == -1 || n.m_iShelfID == static_cast<int>(n.m_ulSlotID >> 16))) {
    // The shelf has to be taken first, as the next line clears the upper half it comes from.
    n.m_iShelfID = static_cast<int>(n.m_ulSlotID >> 16);
    n.m_ulSlotID &= 0xFFFFUL;
  }
  // This comes before the port number is looked at, so that an asked sub-slot of 0 also picks up
  // the one in the port number. Port 0x03000001 with sub-slot 0 or -1 gives sub-slot 3; the port
  // number itself keeps those bits.
  if (n.m_iSubSlotID == 0) n.m_iSubSlotID = -1;  // 0 also means "no sub-board"
  if (n.m_iSubSlotID == -1 && ns_utilmib::GetSubSlotOfPort(n.m_ulPortID) != 0)
    n.m_iSubSlotID = ns_utilmib::GetSubSlotOfPort(n.m_ulPortID);
  return n;
}

// The arguments are not interchangeable: only the asked index is normalised, and only its shelf
// can be a wildcard. The stored index must already have shelf and slot apart and -1 for no
// sub-board; a stored sub-slot of 0 would match nothing, since a normalised one is never 0.
bool SamePort(const ns_utilmib::TNCPPortIndex& stored, const ns_utilmib::TNCPPortIndex& asked) {
  ns_utilmib::TNCPPortIndex a = NormalisePort(asked);
  return stored.m_ulNeID == a.m_ulNeID && (a.m_iShelfID == -1 || stored.m_iShelfID == a.m_iShelfID) &&
         stored.m_ulSlotID == a.m_ulSlotID && stored.m_iSubSlotID == a.m_iSubSlotID &&
         stored.m_ulPortID == a.m_ulPortID;
}

int EnsureTables() {
  int rc = Exec("HostInvDAO::CreateTables__ExecSql", Params());
  // The common topology tables are tried only once the host's own exist, and the first code that
  // is not 0 is the one returned.
  if (rc == 0) rc = CEmfCommDBEngine::Instance(CEmfCommDBEngine::GetModuleName())->CreateTables();
  return rc;
}

int AnalyzeTables() { return Exec("HostInvDAO::AnalyzeTables__ExecSql", Params()); }

int CountNEs(long& count) {
  dao::CExecResult r;
  int rc = Query("HostInvDAO::CountNE__ExecSql", Params(), r);
  // Set to 0 after the query, so a failed call leaves 0 in count and not an old value.
  count = 0;
  if (rc == 0 && r.FetchNextRow()) r >> count;
  return rc;
}

int PutONE(unsigned long oneID, const std::string& name, int code) {
  return Exec("HostInvDAO::PutONE__ExecSql", Params()("oneID", oneID)("name", name)("code", code));
}

// Domains are stored as one comma-separated text and flags as 0 or 1. The record's m_ulThirdID,
// m_usCode and two flag bytes are not bound, so an NE read back has their defaults.
int PutNE(const HostNE& ne) {
  return Exec("HostInvDAO::PutNE__ExecSql",
              Params()("neID", ne.info.m_ulNeID)("oneID", ne.info.m_ulOneID)("name", ne.info.m_strName)(
                  "neType", int(ne.info.m_usNeType))("typeName", ne.info.m_strText)(
                  "domains", JoinNumbers(ne.info.m_lstDomain))("syncValue", ne.syncValue)(
                  "fiberSync", ne.fiberSync ? 1 : 0)("csFiber", ne.csFiber ? 1 : 0)("ipAddr", ne.ipAddr));
}

// The board's ONE id is not bound; GetBoards gets it from the NE instead, so a value set in
// m_ulOneID is not kept through here.
int PutBoard(const TNCPInfo& b) {
  return Exec("HostInvDAO::PutBoard__ExecSql",
              Params()("neID", b.m_ulNeID)("shelfID", b.m_iShelfID)("slotID", b.m_ulSlotID)(
                  "subSlotID", b.m_iSubSlotID)("name", b.m_strName)("label", b.m_SlotTypeName)(
                  "boardType", b.m_iBoardType)("domains", JoinNumbers(b.m_lstDomain)));
}

// The index is bound as it stands. It must already have the form SamePort expects of a stored
// port: shelf and slot apart, and a sub-slot of -1 when there is none.
int PutPort(const HostPort& hp) {
  const TNCPPort& p = hp.port;
  std::list<unsigned long> waves;
  for (int w : hp.waves) waves.push_back(static_cast<unsigned long>(w));
  return Exec(
      "HostInvDAO::PutPort__ExecSql",
      Params()("neID", p.m_index.m_ulNeID)("shelfID", p.m_index.m_iShelfID)("slotID", p.m_index.m_ulSlotID)(
          "subSlotID", p.m_index.m_iSubSlotID)("portID", p.m_index.m_ulPortID)("cliName", p.m_index.m_strCliName)(
          "portType", p.m_iPortType)("portLevel", p.m_uiLevel)("name", p.m_strPortName)(
          "useState", int(p.m_usUseState))("signalKind", int(p.m_ucSignalKind))("fiberDir", int(p.m_ucFiberDir))(
          "fdn", p.m_strFDN)("status1", hp.status.m_uiState1)("status2", hp.status.m_uiState2)(
          "ipAddr", hp.ip.m_strIpAddr)("ipMask", hp.ip.m_strMask)("descr", hp.ip.m_strDesc)("waveLevel", hp.waveLevel)(
          "regEnable", hp.regEnable ? 1 : 0)("waves", JoinNumbers(waves))("speed", p.m_strText5)(
          "tdd", static_cast<int>(p.m_uiNumber3)));
}

// Line style, width and direction of drawing are not among the parameters, so values set in those
// fields of the link are not saved here; SetLinkStyle writes them.
int PutLink(const HostLink& l) {
  return Exec("HostInvDAO::PutLink__ExecSql",
              Params()("linkID", l.linkID)("nativeID", l.nativeID)("name", l.name)("linkType", l.linkType)(
                  "srcOne", l.src.m_ulOneID)("srcNE", l.src.m_ulNeID)("srcShelf", l.src.m_iShelfID)(
                  "srcSlot", l.src.m_ulSlotID)("srcSubSlot", l.src.m_iSubSlotID)("srcPort", l.src.m_ulPortID)(
                  "snkOne", l.snk.m_ulOneID)("snkNE", l.snk.m_ulNeID)("snkShelf", l.snk.m_iShelfID)(
                  "snkSlot", l.snk.m_ulSlotID)("snkSubSlot", l.snk.m_iSubSlotID)("snkPort", l.snk.m_ulPortID)(
                  "direction", l.direction));
}

int PutAlarm(const HostAlarm& a) {
  return Exec("HostInvDAO::PutAlarm__ExecSql", Params()("objKind", a.objKind)("objID", a.objID)("level", a.level)(
                                                   "state", a.state)("raiseTime", a.raiseTime));
}

int PutTrail(const HostTrail& t) {
  return Exec("HostInvDAO::PutTrail__ExecSql", Params()("trailID", t.trailID)("fiberID", t.fiberID)("name", t.name)(
                                                   "trailType", t.trailType)("role", t.role)("owner", t.owner));
}

int GetNEs(const std::list<unsigned long>& ids, std::list<HostNE>& out) {
  // Without ids there is nothing to ask: no session is opened and out keeps what it held. The
  // other functions that take an id list do the same.
  if (ids.empty()) return 0;
  dao::CExecResult r;
  int rc = Query("HostInvDAO::GetNEs__ExecSql", Params().List("ids", ids), r);
  while (rc == 0 && r.FetchNextRow()) out.push_back(ReadNE(r));
  return rc;
}

int GetAllNEs(std::list<HostNE>& out) {
  dao::CExecResult r;
  int rc = Query("HostInvDAO::GetAllNEs__ExecSql", Params(), r);
  while (rc == 0 && r.FetchNextRow()) out.push_back(ReadNE(r));
  return rc;
}

// A ONE without shelves gives 0 and adds nothing, so the caller can't tell it from an unknown id
// by the return code.
int GetShelvesOfONE(unsigned long oneID, std::list<unsigned long>& neIDs) {
  dao::CExecResult r;
  int rc = Query("HostInvDAO::GetShelvesOfONE__ExecSql", Params()("oneID", oneID), r);
  while (rc == 0 && r.FetchNextRow()) {
    unsigned long id = 0;
    r >> id;
    neIDs.push_back(id);
  }
  return rc;
}

// Reads the ONEs with one statement, then the shelves with one more for each ONE found: three ONEs
// take four statements.
int GetONEs(const std::list<unsigned long>& ids, std::list<TNONEInfo>& out) {
  if (ids.empty()) return 0;
  dao::CExecResult r;
  int rc = Query("HostInvDAO::GetONEs__ExecSql", Params().List("ids", ids), r);
  // Collected apart from out, so that the caller never receives a ONE whose shelves could not be
  // read.
  std::list<TNONEInfo> found;
  while (rc == 0 && r.FetchNextRow()) {
    TNONEInfo one;
    int code = 0;
    r >> one.m_ulOneID >> one.m_strName >> code;
    one.m_usCode = static_cast<unsigned short>(code);
    found.push_back(one);
  }
  for (auto& one : found) {
    // After the first failure the remaining ONEs are passed over and that code is returned.
    if (rc == 0) rc = GetShelvesOfONE(one.m_ulOneID, one.m_lstNeID);
  }
  // Moves the list nodes over without copying the records.
  if (rc == 0) out.splice(out.end(), found);
  return rc;
}

// Boards and ports are read with the ONE of their NE (0 for an NE not
// stored), in one statement.
int GetBoards(const std::list<unsigned long>& neIDs, std::list<HostBoard>& out) {
  if (neIDs.empty()) return 0;
  dao::CExecResult r;
  int rc = Query("HostInvDAO::GetBoardsOfNEs__ExecSql", Params().List("ids", neIDs), r);
  while (rc == 0 && r.FetchNextRow()) {
    HostBoard b;
    std::string domains;
    // The ONE id is the last column, behind the board's own fields.
    r >> b.info.m_ulNeID >> b.info.m_iShelfID >> b.info.m_ulSlotID >> b.info.m_iSubSlotID >> b.info.m_strName >>
        b.info.m_SlotTypeName >> b.info.m_iBoardType >> domains >> b.info.m_ulOneID;
    b.info.m_lstDomain = SplitNumbers(domains);
    out.push_back(b);
  }
  return rc;
}

namespace {

// The ports of a board named by one of some CLI names (ReadPorts): the
// board's shelf (-1 any) and sub-slot, and the names.
struct NamedPortsOfBoard {
  int shelf;
  int subSlot;
  // A reference, so the caller's list must live as long as this object does; GetPortsOfBoardSlot
  // uses it only within its own call.
  const std::list<std::string>& cliNames;
};

// The ports of the NEs: all of them, those numbered as portIDs says (when not
// empty), or those in slot (when not negative; named cliName when that is
// not empty, or as `named` says of the board in the slot when given).
int ReadPorts(const std::list<unsigned long>& neIDs, const std::list<unsigned long>& portIDs, std::list<HostPort>& out,
              long slot = -1, const std::string& cliName = std::string(),
              const NamedPortsOfBoard* named = nullptr) {
  if (neIDs.empty()) return 0;
  dao::CExecResult r;
  // The first condition that holds picks the statement, so the order matters: a named board, then
  // a CLI name in a slot, then a whole slot, then port numbers. With a slot given, portIDs is
  // ignored. Slot 0 counts as a slot, which is why "no slot" is -1.
  const int rc = slot >= 0 && named != nullptr
             ? Query("HostInvDAO::GetPortsOfBoardByNames__ExecSql",
                     Params()
                         .List("ids", neIDs)("slot", slot)("shelf", named->shelf)("subSlot", named->subSlot)
                         .List("cliNames", named->cliNames),
                     r)
         : slot >= 0 && !cliName.empty() ? Query("HostInvDAO::GetNamedPortsOfSlot__ExecSql",
                                                 Params().List("ids", neIDs)("slot", slot)("cliName", cliName), r)
         : slot >= 0       ? Query("HostInvDAO::GetPortsOfSlot__ExecSql", Params().List("ids", neIDs)("slot", slot), r)
         : portIDs.empty() ? Query("HostInvDAO::GetPortsOfNEs__ExecSql", Params().List("ids", neIDs), r)
                           : Query("HostInvDAO::GetPortsOfNEsByNumber__ExecSql",
                                   Params().List("ids", neIDs).List("ports", portIDs), r);
  while (rc == 0 && r.FetchNextRow()) {
    HostPort hp;
    TNCPPort& p = hp.port;
    // Narrow fields are read as int, the type PutPort binds them with, and converted below.
    int useState = 0, signalKind = 0, fiberDir = 0, reg = 0, tdd = 0;
    std::string waves;
    // The ONE id, speed and TDD flag close the row, after the fields of the port itself.
    // m_usUseState2 is not among the columns and keeps its default of 4.
    r >> p.m_index.m_ulNeID >> p.m_index.m_iShelfID >> p.m_index.m_ulSlotID >> p.m_index.m_iSubSlotID >>
        p.m_index.m_ulPortID >> p.m_index.m_strCliName >> p.m_iPortType >> p.m_uiLevel >> p.m_strPortName >> useState >>
        signalKind >> fiberDir >> p.m_strFDN >> hp.status.m_uiState1 >> hp.status.m_uiState2 >> hp.ip.m_strIpAddr >>
        hp.ip.m_strMask >> hp.ip.m_strDesc >> hp.waveLevel >> reg >> waves >> p.m_index.m_ulOneID >> p.m_strText5 >>
        tdd;
    p.m_uiNumber3 = static_cast<unsigned int>(tdd);
    p.m_usUseState = static_cast<unsigned short>(useState);
    p.m_ucSignalKind = static_cast<unsigned char>(signalKind);
    p.m_ucFiberDir = static_cast<unsigned char>(fiberDir);
    hp.regEnable = reg != 0;
    hp.waves = SplitInts(waves);
    out.push_back(hp);
  }
  return rc;
}

}  // namespace

int GetPorts(const std::list<unsigned long>& neIDs, std::list<HostPort>& out) { return ReadPorts(neIDs, {}, out); }

// The slot is not normalised here, so it has to be the plain slot number, not one combined with a
// shelf. It must also fit a long, because ReadPorts takes a negative value as no slot at all.
int GetPortsOfSlot(unsigned long neID, unsigned long slot, std::list<HostPort>& out, const std::string& cliName) {
  return ReadPorts({neID}, {}, out, static_cast<long>(slot), cliName);
}

int GetPortsOfBoardSlot(unsigned long neID, int shelf, unsigned long slot, int subSlot,
                        const std::list<std::string>& cliNames, std::list<HostPort>& out) {
  // Lives on the stack, which is enough because ReadPorts has finished with it when it returns.
  const NamedPortsOfBoard named{shelf, subSlot, cliNames};
  return ReadPorts({neID}, {}, out, static_cast<long>(slot), std::string(), &named);
}

// Reads all candidates for every asked port in one go and matches them in memory, so the number of
// statements does not grow with the number of ports. A port that is not stored is simply absent
// from found, with a return of 0.
int FindPorts(const std::list<ns_utilmib::TNCPPortIndex>& asked, std::map<ns_utilmib::TNCPPortIndex, HostPort>& found) {
  std::list<unsigned long> nes, numbers;
  for (const auto& a : asked) {
    nes.push_back(a.m_ulNeID);
    numbers.push_back(NormalisePort(a).m_ulPortID);
  }
  // unique removes only neighbouring duplicates, so each list is sorted first.
  nes.sort();
  nes.unique();
  numbers.sort();
  numbers.unique();
  // Only the ports numbered as asked are read: an NE can hold thousands.
  std::list<HostPort> ports;
  // Up to 500 different numbers are sent along as a filter. From 501 on the list passed is empty,
  // which ReadPorts takes as every port of those NEs; the matching below gives the same result
  // either way.
  int rc = ReadPorts(nes, numbers.size() <= 500 ? numbers : std::list<unsigned long>(), ports);
  if (rc != 0) return rc;
  // Ports by NE, slot, sub-slot and port; the shelf is checked per candidate.
  std::multimap<std::tuple<unsigned long, unsigned long, int, unsigned long>, const HostPort*> index;
  // The index points into ports, which must not change while it is in use. The shelf is left out
  // of the key because an asked shelf may be -1. Port 1 in slot 3 on shelves 0 and 1 of an NE
  // therefore gives two entries under one key, hence the multimap.
  for (const auto& p : ports) {
    const auto& i = p.port.m_index;
    index.emplace(std::make_tuple(i.m_ulNeID, i.m_ulSlotID, i.m_iSubSlotID, i.m_ulPortID), &p);
  }
  for (const auto& a : asked) {
    ns_utilmib::TNCPPortIndex n = NormalisePort(a);
    auto range = index.equal_range(std::make_tuple(n.m_ulNeID, n.m_ulSlotID, n.m_iSubSlotID, n.m_ulPortID));
    for (auto it = range.first; it != range.second; ++it) {
      // Takes the asked index in its original form, as SamePort normalises it itself. With a shelf
      // of -1 the first candidate in the order read wins.
      if (SamePort(it->second->port.m_index, a)) {
        // Keyed by the index as the caller wrote it, not the normalised one, so the caller can
        // look it up with what it passed in.
        found[a] = *it->second;
        break;
      }
    }
  }
  return 0;
}

// The end ports come back without CLI names, since the row has no column for them.
int GetLinks(std::list<HostLink>& out) {
  dao::CExecResult r;
  int rc = Query("HostInvDAO::GetLinks__ExecSql", Params(), r);
  while (rc == 0 && r.FetchNextRow()) {
    HostLink l;
    r >> l.linkID >> l.nativeID >> l.name >> l.linkType >> l.src.m_ulOneID >> l.src.m_ulNeID >> l.src.m_iShelfID >>
        l.src.m_ulSlotID >> l.src.m_iSubSlotID >> l.src.m_ulPortID >> l.snk.m_ulOneID >> l.snk.m_ulNeID >>
        l.snk.m_iShelfID >> l.snk.m_ulSlotID >> l.snk.m_iSubSlotID >> l.snk.m_ulPortID >> l.direction >> l.lineStyle >>
        l.lineWidth >> l.lineDir;
    out.push_back(l);
  }
  return rc;
}

// The same style, width and direction go to every listed link. How many rows changed is not
// reported.
int SetLinkStyle(const std::list<unsigned long>& ids, int style, int width, int dir) {
  if (ids.empty()) return 0;
  return Exec("HostInvDAO::SetLinkStyle__ExecSql",
              Params().List("ids", ids)("lineStyle", style)("lineWidth", width)("lineDir", dir));
}

int DeleteLinks(const std::list<unsigned long>& ids) {
  if (ids.empty()) return 0;
  return Exec("HostInvDAO::DeleteLinks__ExecSql", Params().List("ids", ids));
}

int GetAlarm(int objKind, unsigned long objID, HostAlarm& alarm, bool& found) {
  dao::CExecResult r;
  found = false;
  int rc = Query("HostInvDAO::GetAlarm__ExecSql", Params()("objKind", objKind)("objID", objID), r);
  if (rc == 0 && r.FetchNextRow()) {
    // alarm is written only when a row was found; otherwise it keeps the caller's values, so found
    // has to be checked.
    alarm.objKind = objKind;
    alarm.objID = objID;
    r >> alarm.level >> alarm.state >> alarm.raiseTime;
    found = true;
  }
  return rc;
}

int GetAlarms(int objKind, const std::list<unsigned long>& objIDs, std::map<unsigned long, HostAlarm>& alarms) {
  if (objIDs.empty()) return 0;
  dao::CExecResult r;
  int rc = Query("HostInvDAO::GetAlarms__ExecSql", Params()("objKind", objKind).List("ids", objIDs), r);
  while (rc == 0 && r.FetchNextRow()) {
    HostAlarm a;
    // The kind is the one asked for, as the row carries only the id and the alarm's values.
    a.objKind = objKind;
    r >> a.objID >> a.level >> a.state >> a.raiseTime;
    // Should an id come in more than one row, the last one read stays. An entry already in the map
    // under that id is replaced as well.
    alarms[a.objID] = a;
  }
  return rc;
}

int GetTrailsOfFibers(const std::list<int>& fiberIDs, std::list<HostTrail>& out) {
  if (fiberIDs.empty()) return 0;
  dao::CExecResult r;
  int rc = Query("HostInvDAO::GetTrailsOfFibers__ExecSql", Params().List("ids", fiberIDs), r);
  while (rc == 0 && r.FetchNextRow()) {
    HostTrail t;
    // The fibre id is read with each trail, so the caller can tell which of the asked fibres it
    // belongs to.
    r >> t.trailID >> t.fiberID >> t.name >> t.trailType >> t.role >> t.owner;
    out.push_back(t);
  }
  return rc;
}

int PutTopoLink(const std::string& key, int fiberID, const std::string& name, int linkType, int mode) {
  return Exec("HostInvDAO::PutTopoLink__ExecSql",
              Params()("topoKey", key)("fiberID", fiberID)("name", name)("linkType", linkType)("mode", mode));
}

int PutTopoLinks(const std::vector<HostTopoLinkPut>& links, int mode) {
  if (links.empty()) return 0;
  // A single link goes through the scalar form of the same statement.
  if (links.size() == 1) return PutTopoLink(links[0].key, links[0].fiberID, links[0].name, links[0].linkType, mode);
  // One list for each column, all filled in the same loop so that position i in each belongs to
  // link i. Two links give topoKey {k1, k2} beside fiberID {f1, f2}, while mode is one value
  // shared by all. A field added to the statement needs a list of the same length.
  std::vector<std::string> keys, names;
  std::vector<int> fibers, types;
  for (const HostTopoLinkPut& l : links) {
    keys.push_back(l.key);
    fibers.push_back(l.fiberID);
    names.push_back(l.name);
    types.push_back(l.linkType);
  }
  return Exec("HostInvDAO::PutTopoLink__ExecSql", Params()
                                                      .List("topoKey", keys)
                                                      .List("fiberID", fibers)
                                                      .List("name", names)
                                                      .List("linkType", types)("mode", mode));
}

// Exec drops the row count, so the caller does not learn how many rows had this key. The same goes
// for DeleteTopoLink.
int RenameTopoLink(const std::string& key, const std::string& name) {
  return Exec("HostInvDAO::RenameTopoLink__ExecSql", Params()("topoKey", key)("name", name));
}

int DeleteTopoLink(const std::string& key) {
  return Exec("HostInvDAO::DeleteTopoLink__ExecSql", Params()("topoKey", key));
}

int GetTopoLinks(std::list<TopoLinkRow>& out) {
  dao::CExecResult r;
  int rc = Query("HostInvDAO::GetTopoLinks__ExecSql", Params(), r);
  while (rc == 0 && r.FetchNextRow()) {
    TopoLinkRow t;
    r >> t.key >> t.fiberID >> t.name >> t.linkType >> t.mode;
    out.push_back(t);
  }
  return rc;
}

int PutEdgePoint(unsigned long neID, unsigned long slot, unsigned long port) {
  return Exec("HostInvDAO::PutEdgePoint__ExecSql", Params()("neID", neID)("slotID", slot)("portID", port));
}

// Slot and port are bound unchanged, as in PutEdgePoint, so an edge point has to be deleted with
// the numbers it was put with. One put with the combined slot 0x20005 is not named by slot 5.
int DeleteEdgePoint(unsigned long neID, unsigned long slot, unsigned long port) {
  return Exec("HostInvDAO::DeleteEdgePoint__ExecSql", Params()("neID", neID)("slotID", slot)("portID", port));
}

namespace {
// Used for both putting and deleting, so the two name a fibre in the same way. Shelf and sub-slot
// are not bound; a shelf takes part only when it is held in the slot number.
Params PairParams(const PairPort& p) {
  return Params()("srcNE", p.m_srcPort.m_ulNeID)("srcSlot", p.m_srcPort.m_ulSlotID)("srcPort", p.m_srcPort.m_ulPortID)(
      "snkNE", p.m_snkPort.m_ulNeID)("snkSlot", p.m_snkPort.m_ulSlotID)("snkPort", p.m_snkPort.m_ulPortID);
}
}  // namespace

int PutNEFiber(const PairPort& pair) { return Exec("HostInvDAO::PutNEFiber__ExecSql", PairParams(pair)); }

// A return of 0 with deleted at 0 means that the statement ran but removed no fibre.
int DeleteNEFiber(const PairPort& pair, long& deleted) {
  return ExecCount("HostInvDAO::DeleteNEFiber__ExecSql", PairParams(pair), deleted);
}

// Only NE, slot and port of both ends are filled in; the other index fields keep their defaults. A
// slot stored in combined form comes back combined, and NormalisePort splits it.
int GetNEFibers(unsigned long neID, std::list<PairPort>& out) {
  dao::CExecResult r;
  int rc = Query("HostInvDAO::GetNEFibers__ExecSql", Params()("neID", neID), r);
  while (rc == 0 && r.FetchNextRow()) {
    PairPort p;
    r >> p.m_srcPort.m_ulNeID >> p.m_srcPort.m_ulSlotID >> p.m_srcPort.m_ulPortID >> p.m_snkPort.m_ulNeID >>
        p.m_snkPort.m_ulSlotID >> p.m_snkPort.m_ulPortID;
    out.push_back(p);
  }
  return rc;
}

int PutFiberUUID(int fiberID, const std::string& uuid) {
  return Exec("HostInvDAO::PutFiberUUID__ExecSql", Params()("fiberID", fiberID)("uuid", uuid));
}

// A fibre without a UUID gives 0 with found false and leaves uuid as it was; GetFiberName behaves
// the same way.
int GetFiberUUID(int fiberID, std::string& uuid, bool& found) {
  return QueryFiberText("HostInvDAO::GetFiberUUID__ExecSql", fiberID, uuid, found);
}

int PutFiberName(int fiberID, const std::string& name) {
  return Exec("HostInvDAO::PutFiberName__ExecSql", Params()("fiberID", fiberID)("name", name));
}

int GetFiberName(int fiberID, std::string& name, bool& found) {
  return QueryFiberText("HostInvDAO::GetFiberName__ExecSql", fiberID, name, found);
}

int DeleteRecordByID(const std::string& table, const std::string& column, long id, long& deleted) {
  return ExecCount("HostInvDAO::DeleteByID__ExecSql", Params()("table", table)("column", column)("id", id), deleted);
}

int DeleteRecordByIDList(const std::string& table, const std::string& column, const std::list<long>& ids,
                         long& deleted) {
  // Set here because the early return for an empty list never reaches ExecCount, which otherwise
  // writes the count.
  deleted = 0;
  if (ids.empty()) return 0;
  return ExecCount("HostInvDAO::DeleteByIDList__ExecSql", Params()("table", table)("column", column).List("ids", ids),
                   deleted);
}

int CheckConnection() {
  dao::CSqlSession s(INV_DB_NAME);
  // Checked by itself so that a failed connection is logged as such and not as a failed statement.
  // The ping that follows makes sure that the database also answers a statement.
  if (!s.GetConnectStatus().IsOK()) return Code(s.GetConnectStatus(), "connect to the inventory database");
  dao::CExecResult r;
  return Code(s.Select("HostInvDAO::Ping__ExecSql", dao::no_param, r), "HostInvDAO::Ping__ExecSql");
}

}  // namespace ns_hostinv
