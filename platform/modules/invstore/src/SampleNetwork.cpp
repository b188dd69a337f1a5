// Loading a network description into the host inventory tables. The whole
// file is read and checked before the first row is written, and the rows go
// in one transaction, so a faulty file or a failed write leaves the tables
// as they were.
#include <json/json.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "CEmfCommDBEngine.h"
#include "HostInvStore.h"
#include "UtilMibIds.h"
#include "udao.h"

namespace ns_hostinv {

namespace {

// Thrown by the checks below and caught in ParseNetworkText, which hands the text on as the error.
// It does not derive from std::exception, so a handler for that type does not see it.
class Fault {
 public:
  explicit Fault(std::string text) : m_text(std::move(text)) {}
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};

// The result refers into obj, so it is good only as long as the document lives. A member that is
// present but null is returned like any other; the callers' type checks deal with it.
const Json::Value& Member(const Json::Value& obj, const char* key, const std::string& where) {
  if (!obj.isObject() || !obj.isMember(key)) throw Fault(where + ": \"" + key + "\" is missing");
  return obj[key];
}

// The test looks at the value, not at how it is written: 5 and 5.0 pass, while -1, 5.5 and the
// text "5" are faults.
unsigned long UInt(const Json::Value& obj, const char* key, const std::string& where) {
  const Json::Value& v = Member(obj, key, where);
  if (!v.isUInt64()) throw Fault(where + ": \"" + key + "\" must be a whole number of 0 or more");
  return v.asUInt64();
}

// Only an absent key gives the default. A key that is present with the wrong type is a fault, so a
// mistyped value is not silently replaced.
long Int(const Json::Value& obj, const char* key, const std::string& where, long def) {
  if (!obj.isMember(key)) return def;
  const Json::Value& v = obj[key];
  if (!v.isInt64()) throw Fault(where + ": \"" + key + "\" must be a whole number");
  return v.asInt64();
}

// A null def makes the key required; with any other def, even "", an absent key gives that text. A
// text that is present may be empty, and callers that mind must test for it.
std::string Text(const Json::Value& obj, const char* key, const std::string& where, const char* def = nullptr) {
  if (!obj.isMember(key)) {
    if (def != nullptr) return def;
    throw Fault(where + ": \"" + key + "\" is missing");
  }
  if (!obj[key].isString()) throw Fault(where + ": \"" + key + "\" must be a text");
  return obj[key].asString();
}

bool Flag(const Json::Value& obj, const char* key, const std::string& where) {
  if (!obj.isMember(key)) return false;
  if (!obj[key].isBool()) throw Fault(where + ": \"" + key + "\" must be true or false");
  return obj[key].asBool();
}

// An absent key gives an empty list. Order and repeated numbers are kept, so a caller that needs
// distinct numbers has to check that itself, as AddTopology does.
std::list<unsigned long> Numbers(const Json::Value& obj, const char* key, const std::string& where) {
  std::list<unsigned long> out;
  if (!obj.isMember(key)) return out;
  const Json::Value& v = obj[key];
  if (!v.isArray()) throw Fault(where + ": \"" + key + "\" must be a list of numbers");
  for (const auto& e : v) {
    if (!e.isUInt64()) throw Fault(where + ": \"" + key + "\" must be a list of numbers");
    out.push_back(e.asUInt64());
  }
  return out;
}

const Json::Value& List(const Json::Value& obj, const char* key, const std::string& where) {
  // The function returns a reference, so the stand-by for an absent key must outlive the call; a
  // local array would be gone by the time the caller's loop starts.
  static const Json::Value empty(Json::arrayValue);
  if (!obj.isMember(key)) return empty;
  if (!obj[key].isArray()) throw Fault(where + ": \"" + key + "\" must be a list");
  return obj[key];
}

// Parts that do not apply are left out: a ONE of 0, and a shelf or sub-slot below 0. So (0, 5, -1,
// 3, -1, 65537) gives "NE=5,SL=3,PP=65537", and (7, 5, 1, 3, 2, 65537) gives
// "ONE=7,NE=5,SH=1,SL=3,SS=2,PP=65537".
std::string PortFdn(unsigned long oneID, unsigned long neID, int shelf, unsigned long slot, int subSlot,
                    unsigned long port) {
  std::string fdn =
      oneID != 0 ? "ONE=" + std::to_string(oneID) + ",NE=" + std::to_string(neID) : "NE=" + std::to_string(neID);
  if (shelf >= 0) fdn += ",SH=" + std::to_string(shelf);
  fdn += ",SL=" + std::to_string(slot);
  if (subSlot >= 0) fdn += ",SS=" + std::to_string(subSlot);
  return fdn + ",PP=" + std::to_string(port);
}

// Everything Parse has read and checked, held in memory until Write stores it. The lists keep the
// order in which they were filled, and the writers rely on that. Each ONE is paired with its
// "code", and boards holds sub-boards as well as boards.
struct Network {
  std::list<std::pair<TNONEInfo, int>> ones;
  std::list<HostNE> nes;
  std::list<TNCPInfo> boards;
  std::list<HostPort> ports;
  std::list<HostLink> links;
  std::list<HostAlarm> alarms;
  std::list<HostTrail> trails;
  // The topology: subnets below the root, and one node per NE and subnet
  // showing it (its origin subnet, the root when no subnet names it).
  std::list<SubmapStruct> subnets;
  std::list<NodeStruct> nodes;
};

// Nodes and subnets with no other parent point at SubmapID(102), which is "S102", while
// WriteTopology stores the root under COMMDB_ROOT_SUBMAP. The two must stay the same text.
std::string SubmapID(unsigned long id) { return "S" + std::to_string(id); }

// Needs net.nes complete, since each NE number in a subnet is looked up there. An NE in the "nes"
// of subnet 200 and the "shows" of 201 gets two nodes: under S200 with Origin "1" and under S201
// with Origin "0". An NE that no subnet lists under "nes" gets its origin node under S102.
void AddTopology(Network& net, const Json::Value& doc) {
  std::map<unsigned long, const HostNE*> nes;
  // The pointers refer to elements of net.nes, which must not be changed while this map is in use.
  for (const auto& n : net.nes) nes[n.info.m_ulNeID] = &n;
  const unsigned long root = 102;
  std::set<unsigned long> known{root};
  std::map<unsigned long, std::string> originOf;
  std::list<std::pair<std::string, unsigned long>> shown;
  for (const auto& t : List(doc, "subnets", "file")) {
    const unsigned long id = UInt(t, "subnetID", "subnets");
    const std::string where = "subnets[" + std::to_string(id) + "]";
    if (id == 0 || id > 0xFFFFFFFFul) throw Fault(where + ": \"subnetID\" must be 1 to 4294967295");
    if (known.count(id) != 0) throw Fault(where + ": the subnet id appears twice (102 is the root)");
    const unsigned long parent = t.isMember("parentID") ? UInt(t, "parentID", where) : root;
    // The id joins known only after this check, so a subnet cannot be its own parent or sit below
    // a later one. That rules out cycles and means WriteTopology, which keeps the order, stores a
    // parent before its children.
    if (known.count(parent) == 0) throw Fault(where + ": the parent must be 102 or a subnet listed before it");
    known.insert(id);
    SubmapStruct s;
    s.strSubmapID = SubmapID(id);
    s.strParentSubmapID = SubmapID(parent);
    s.strLabel = Text(t, "name", where);
    if (s.strLabel.empty() || s.strLabel.find('/') != std::string::npos || s.strLabel.find(';') != std::string::npos)
      throw Fault(where + ": \"name\" must be a text without \"/\" and \";\"");
    s.strNativeID = "SUBNET=" + std::to_string(id);
    net.subnets.push_back(s);
    std::set<unsigned long> here;
    for (unsigned long ne : Numbers(t, "nes", where)) {
      if (nes.count(ne) == 0) throw Fault(where + ": NE " + std::to_string(ne) + " is not an NE of the file");
      // originOf spans all subnets, so this refuses an NE repeated within one "nes" list as well
      // as one claimed by two subnets.
      if (!originOf.emplace(ne, s.strSubmapID).second)
        throw Fault(where + ": NE " + std::to_string(ne) + " has its origin in two subnets");
      here.insert(ne);
    }
    for (unsigned long ne : Numbers(t, "shows", where)) {
      if (nes.count(ne) == 0) throw Fault(where + ": NE " + std::to_string(ne) + " is not an NE of the file");
      // here starts with the NEs that originate in this subnet, so an NE cannot be both at home
      // and shown in the same one. It is new for each subnet, so an NE may be shown in several.
      if (!here.insert(ne).second) throw Fault(where + ": NE " + std::to_string(ne) + " is listed twice");
      shown.emplace_back(s.strSubmapID, ne);
    }
  }
  // ne must be a key of nes: operator[] would add a null pointer for an unknown number, and the
  // label is read through it. Both loops below keep to this, one walking nes itself and the other
  // using numbers checked above.
  auto node = [&](const std::string& submap, unsigned long ne, bool origin) {
    NodeStruct n;
    n.strParentSubmapID = submap;
    n.uiDevID = static_cast<uint32_t>(ne);
    n.strFDN = "NE=" + std::to_string(ne);
    n.strLabel = nes[ne]->info.m_strName;
    n.mapProperty["Origin"] = origin ? "1" : "0";
    net.nodes.push_back(n);
  };
  for (const auto& kv : nes) {
    auto o = originOf.find(kv.first);
    node(o != originOf.end() ? o->second : SubmapID(root), kv.first, true);
  }
  for (const auto& sn : shown) node(sn.first, sn.second, false);
}

// Makes ports 1 to count for one board, all alike but for their number and names. subSlot is -1
// for ports on the board itself. A null spec stands for a board without ports and adds nothing.
void AddPorts(Network& net, const Json::Value& spec, const std::string& where, const HostNE& ne, int shelf,
              unsigned long slot, int subSlot, const std::string& boardName) {
  if (spec.isNull()) return;
  unsigned long count = UInt(spec, "count", where);
  if (count > 4096) throw Fault(where + ": more than 4096 ports on one board");
  unsigned long kind = UInt(spec, "kind", where);
  if (kind > 0xFF) throw Fault(where + ": \"kind\" must be below 256");
  std::string prefix = Text(spec, "prefix", where);
  std::list<unsigned long> waves = Numbers(spec, "waves", where);
  for (unsigned long n = 1; n <= count; ++n) {
    HostPort hp;
    TNCPPort& p = hp.port;
    // The port number packs three fields: n in the low 16 bits, kind in bits 16 to 23 and the
    // sub-slot in bits 24 to 27. The limits on count, kind and "subSlot" keep them from
    // overlapping. Kind 2, port 3 gives 131075; on sub-slot 1 it gives 16908291. Links in the file
    // must name ports by this packed number.
    unsigned long portNo = (kind << 16) | n;
    if (subSlot > 0) portNo |= static_cast<unsigned long>(subSlot & 0xF) << 24;
    p.m_index = ns_utilmib::TNCPPortIndex(ne.info.m_ulOneID, ne.info.m_ulNeID, shelf, slot, subSlot, portNo,
                                          prefix + std::to_string(n));
    p.m_iPortType = static_cast<int>(Int(spec, "portType", where, 0));
    p.m_uiLevel = static_cast<unsigned int>(Int(spec, "level", where, 0));
    // Port 3 with prefix "P" on board "4-AB" is named "4-AB-P-3", while its CLI name in the index
    // is just "P3".
    p.m_strPortName = boardName + "-" + prefix + "-" + std::to_string(n);
    p.m_usUseState = 0;  // free
    p.m_ucSignalKind = static_cast<unsigned char>(Int(spec, "signalKind", where, 255));
    p.m_ucFiberDir = 1;
    p.m_strFDN = PortFdn(ne.info.m_ulOneID, ne.info.m_ulNeID, shelf, slot, subSlot, portNo);
    hp.status.m_uiState1 = 1;  // up
    hp.status.m_uiState2 = 0;
    hp.waveLevel = static_cast<int>(Int(spec, "waveLevel", where, 0));
    hp.regEnable = p.m_iPortType != 1802;
    for (unsigned long w : waves) hp.waves.push_back(static_cast<int>(w));
    net.ports.push_back(hp);
  }
}

// The NE type serves as a template: each NE of the type gets its own copy of the type's boards,
// sub-boards and ports. The caller fills in what belongs to the single NE, and ne is taken by
// value so the type's fields can be added to it. Shelf is -1 for an NE outside a ONE. A type that
// no NE uses is not looked into.
void AddNE(Network& net, const Json::Value& types, HostNE ne, const std::string& typeKey, int shelf,
           const std::string& where) {
  if (!types.isMember(typeKey)) throw Fault(where + ": NE type \"" + typeKey + "\" is not in \"neTypes\"");
  const Json::Value& t = types[typeKey];
  std::string tw = "neTypes." + typeKey;
  ne.info.m_usNeType = static_cast<unsigned short>(Int(t, "neType", tw, 0));
  ne.info.m_strText = Text(t, "typeName", tw, typeKey.c_str());
  ne.info.m_lstDomain = Numbers(t, "domains", tw);
  ne.fiberSync = Flag(t, "fiberSync", tw);
  ne.csFiber = Flag(t, "csFiber", tw);
  // The list takes a copy, so each field of ne has to be set before this line.
  net.nes.push_back(ne);
  for (const auto& b : List(t, "boards", tw)) {
    std::string bw = tw + ".boards";
    TNCPInfo board;
    board.m_ulNeID = ne.info.m_ulNeID;
    board.m_ulOneID = ne.info.m_ulOneID;
    board.m_iShelfID = shelf;
    board.m_ulSlotID = UInt(b, "slot", bw);
    if (board.m_ulSlotID == 0 || board.m_ulSlotID > 0xFFFF) throw Fault(bw + ": \"slot\" must be 1 to 65535");
    board.m_iSubSlotID = -1;
    board.m_SlotTypeName = Text(b, "name", bw);
    board.m_strName = std::to_string(board.m_ulSlotID) + "-" + board.m_SlotTypeName;
    board.m_iBoardType = static_cast<int>(Int(b, "boardType", bw, 0));
    board.m_lstDomain = Numbers(b, "domains", bw);
    net.boards.push_back(board);
    // Without "ports" a null value is passed, which AddPorts takes as no ports.
    AddPorts(net, b.isMember("ports") ? b["ports"] : Json::Value(), bw + ".ports", ne, shelf, board.m_ulSlotID, -1,
             board.m_strName);
    for (const auto& s : List(b, "subBoards", bw)) {
      std::string sw = bw + ".subBoards";
      // Starting from a copy gives the sub-board its parent's NE, ONE, shelf, slot, board type and
      // domains; just the sub-slot and name differ. The name is taken as written, without the slot
      // number that a board's name gets in front.
      TNCPInfo sub = board;
      unsigned long subSlot = UInt(s, "subSlot", sw);
      // The port number has four bits for the sub-slot, hence 15 at most, and AddPorts leaves
      // those bits at 0 for a board's own ports, hence 1 at least.
      if (subSlot == 0 || subSlot > 15) throw Fault(sw + ": \"subSlot\" must be 1 to 15");
      sub.m_iSubSlotID = static_cast<int>(subSlot);
      sub.m_strName = Text(s, "name", sw);
      sub.m_SlotTypeName = board.m_SlotTypeName;
      net.boards.push_back(sub);
      AddPorts(net, s.isMember("ports") ? s["ports"] : Json::Value(), sw + ".ports", ne, shelf, board.m_ulSlotID,
               sub.m_iSubSlotID, sub.m_strName);
    }
  }
}

// Shelf and sub-slot default to -1, the values AddNE and AddPorts use for an NE outside a ONE and
// for a board's own ports, so simple ends can omit them. An end on a ONE's shelf has to name the
// shelf, even where the shelf's own entry left it at its default of 1.
ns_utilmib::TNCPPortIndex End(const Json::Value& l, const char* key, const std::string& where) {
  const Json::Value& e = Member(l, key, where);
  std::string ew = where + "." + key;
  ns_utilmib::TNCPPortIndex idx;
  idx.m_ulOneID = e.isMember("oneID") ? UInt(e, "oneID", ew) : 0;
  idx.m_ulNeID = UInt(e, "neID", ew);
  idx.m_iShelfID = static_cast<int>(Int(e, "shelf", ew, -1));
  idx.m_ulSlotID = UInt(e, "slot", ew);
  idx.m_iSubSlotID = static_cast<int>(Int(e, "subSlot", ew, -1));
  idx.m_ulPortID = UInt(e, "port", ew);
  return idx;
}

// The order matters: links are checked against the ports that the NEs brought in, and the topology
// against the NEs. Each section may be absent, and the first fault found ends the reading.
Network Parse(const Json::Value& doc) {
  if (!doc.isObject()) throw Fault("the file must hold one JSON object");
  Network net;
  // The choice between a member and a fresh object yields a temporary, and binding it to this
  // reference keeps it alive to the end of the function, where the AddNE calls need it.
  const Json::Value& types = doc.isMember("neTypes") ? doc["neTypes"] : Json::Value(Json::objectValue);
  if (!types.isObject()) throw Fault("\"neTypes\" must be an object");
  // One set serves both the shelves of ONEs and the plain NEs, so an NE id is unique in the whole
  // file. The port look-up for links builds on this.
  std::set<unsigned long> neIDs;
  auto addID = [&](unsigned long id, const std::string& where) {
    if (!ns_utilmib::IsNeID(id)) throw Fault(where + ": " + std::to_string(id) + " is not an NE id");
    if (!neIDs.insert(id).second) throw Fault(where + ": NE id " + std::to_string(id) + " appears twice");
  };
  for (const auto& o : List(doc, "ones", "file")) {
    TNONEInfo one;
    one.m_ulOneID = UInt(o, "oneID", "ones");
    if (!ns_utilmib::IsONeID(one.m_ulOneID) || ns_utilmib::IsIdelONeID(one.m_ulOneID))
      throw Fault("ones: " + std::to_string(one.m_ulOneID) + " is not a usable ONE id");
    one.m_strName = Text(o, "name", "ones");
    net.ones.emplace_back(one, static_cast<int>(Int(o, "code", "ones", 0)));
    for (const auto& s : List(o, "shelves", "ones")) {
      HostNE ne;
      ne.info.m_ulNeID = UInt(s, "neID", "ones.shelves");
      addID(ne.info.m_ulNeID, "ones.shelves");
      ne.info.m_ulOneID = one.m_ulOneID;
      ne.info.m_strName = Text(s, "name", "ones.shelves");
      long shelf = Int(s, "shelf", "ones.shelves", 1);
      if (shelf < 1 || shelf > 0x7FFF) throw Fault("ones.shelves: \"shelf\" must be 1 to 32767");
      // AddNE copies ne, so name, ids and ONE must be set before this call.
      AddNE(net, types, ne, Text(s, "type", "ones.shelves"), static_cast<int>(shelf), "ones.shelves");
    }
  }
  for (const auto& n : List(doc, "nes", "file")) {
    HostNE ne;
    ne.info.m_ulNeID = UInt(n, "neID", "nes");
    addID(ne.info.m_ulNeID, "nes");
    ne.info.m_strName = Text(n, "name", "nes");
    ne.syncValue = static_cast<unsigned long>(Int(n, "syncValue", "nes", 0));
    ne.ipAddr = Text(n, "ip", "nes", "");
    AddNE(net, types, ne, Text(n, "type", "nes"), -1, "nes");
  }
  // Ports are compared without ONE and CLI name, because a link end may leave out "oneID" and has
  // no CLI name. The NE id already tells the ports of different ONEs apart.
  std::set<ns_utilmib::TNCPPortIndex> known;
  for (const auto& p : net.ports) {
    ns_utilmib::TNCPPortIndex k = p.port.m_index;
    k.m_ulOneID = 0;
    k.m_strCliName.clear();
    known.insert(k);
  }
  std::set<unsigned long> linkIDs;
  for (const auto& l : List(doc, "links", "file")) {
    HostLink link;
    link.linkID = UInt(l, "linkID", "links");
    std::string lw = "links[" + std::to_string(link.linkID) + "]";
    if (!linkIDs.insert(link.linkID).second) throw Fault(lw + ": the link id appears twice");
    link.name = Text(l, "name", lw);
    // The temporary default text, such as "LINK=7", lives until the end of this statement, by
    // which time Text has copied it.
    link.nativeID = Text(l, "nativeID", lw, ("LINK=" + std::to_string(link.linkID)).c_str());
    link.linkType = static_cast<int>(Int(l, "linkType", lw, 310));
    link.direction = static_cast<int>(Int(l, "direction", lw, 1));
    link.src = End(l, "src", lw);
    link.snk = End(l, "snk", lw);
    for (const auto* e : {&link.src, &link.snk}) {
      // Only the copy is stripped for the look-up; the link keeps its ends as the file gives them.
      ns_utilmib::TNCPPortIndex k = *e;
      k.m_ulOneID = 0;
      if (known.count(k) == 0) throw Fault(lw + ": an end names a port the file does not have");
    }
    net.links.push_back(link);
  }
  // The ports at the ends of links stay free here: the links become fibres
  // of the fibre module (tolva-fibreload), which marks their ports used and
  // refuses a fibre on a port the inventory already calls used.
  for (const auto& a : List(doc, "alarms", "file")) {
    HostAlarm al;
    al.objKind = static_cast<int>(Int(a, "objKind", "alarms", 310));
    // Alarms and trails are taken as they stand: their object and fibre numbers are not looked up
    // among the links or NEs read above.
    al.objID = UInt(a, "objID", "alarms");
    al.level = static_cast<int>(Int(a, "level", "alarms", 0));
    if (al.level < 0 || al.level > 4) throw Fault("alarms: \"level\" must be 0 to 4");
    al.state = static_cast<int>(Int(a, "state", "alarms", 0));
    al.raiseTime = Int(a, "raiseTime", "alarms", 0);
    net.alarms.push_back(al);
  }
  for (const auto& t : List(doc, "trails", "file")) {
    HostTrail tr;
    tr.trailID = UInt(t, "trailID", "trails");
    tr.fiberID = static_cast<int>(UInt(t, "fiberID", "trails"));
    tr.name = Text(t, "name", "trails");
    tr.trailType = static_cast<int>(Int(t, "trailType", "trails", 0));
    tr.role = static_cast<int>(Int(t, "role", "trails", 0));
    tr.owner = Text(t, "owner", "trails", "");
    net.trails.push_back(tr);
  }
  // Comes after both NE loops, so that NEs on shelves and plain NEs alike can be placed in
  // subnets.
  AddTopology(net, doc);
  return net;
}

// The cast shows a negative code as its 32-bit pattern, so -1 becomes FFFFFFFF. The callers put
// the "0x" in front.
std::string Hex(int rc) {
  std::ostringstream s;
  s << std::hex << std::uppercase << static_cast<unsigned int>(rc);
  return s.str();
}

// Runs the writes in one transaction of a session on the database.
template <class F>
int InTransaction(const std::string& db, const char* what, std::string& error, F writes) {
  dao::CSqlSession s(db);
  dao::CExecStatus st = s.BeginTransaction();
  if (!st.IsOK()) {
    error = std::string(what) + ": the transaction cannot begin: " + st.GetErrMsg();
    return static_cast<int>(HOSTINV_ERR_DB);
  }
  // The callback gets no session, so s has to stay open around it. Any result but 0 undoes the
  // whole batch and is returned unchanged, while a failed begin or commit gives HOSTINV_ERR_DB.
  int rc = writes();
  if (rc != 0) {
    s.Rollback();
    error = std::string("writing the ") + what + " failed (code 0x" + Hex(rc) + ")";
    return rc;
  }
  // Until this succeeds nothing counts as written, so its result decides the outcome even when
  // each single write returned 0.
  st = s.Commit();
  if (!st.IsOK()) {
    error = std::string("committing the ") + what + " failed: " + st.GetErrMsg();
    return static_cast<int>(HOSTINV_ERR_DB);
  }
  return 0;
}

// Writes the root first, then the subnets in file order, parents before children, then the nodes.
// Once a write fails rc stays set, the remaining writes are skipped, and InTransaction rolls back.
int WriteTopology(const Network& net, CEmfCommDBEngine* topo) {
  SubmapStruct root;
  root.strSubmapID = COMMDB_ROOT_SUBMAP;
  root.strLabel = "Root";
  root.strNativeID = "SUBNET=102";
  int rc = topo->PutSubmap(root);
  for (const auto& s : net.subnets)
    if (rc == 0) rc = topo->PutSubmap(s);
  // Old nodes are removed in a pass of their own before any new one is stored, so an NE that moved
  // to another subnet does not linger in its former one. An NE can have several nodes; placed
  // makes the removal happen once for each NE. NEs that this file does not name are left alone.
  std::set<uint32_t> placed;
  for (const auto& n : net.nodes)
    if (rc == 0 && placed.insert(n.uiDevID).second) rc = topo->DeleteNodesOfNE(n.uiDevID);
  for (const auto& n : net.nodes)
    if (rc == 0) rc = topo->PutNode(n);
  return rc;
}

// Goes from the outside in: ONEs, NEs, boards, ports, then the links between ports. The first
// failing code stops further writes and is the one returned. Nothing is deleted beforehand.
int WriteInventory(const Network& net) {
  int rc = 0;
  for (const auto& o : net.ones)
    if (rc == 0) rc = PutONE(o.first.m_ulOneID, o.first.m_strName, o.second);
  for (const auto& n : net.nes)
    if (rc == 0) rc = PutNE(n);
  for (const auto& b : net.boards)
    if (rc == 0) rc = PutBoard(b);
  for (const auto& p : net.ports)
    if (rc == 0) rc = PutPort(p);
  for (const auto& l : net.links)
    if (rc == 0) rc = PutLink(l);
  for (const auto& a : net.alarms)
    if (rc == 0) rc = PutAlarm(a);
  for (const auto& t : net.trails)
    if (rc == 0) rc = PutTrail(t);
  return rc;
}

// The topology (common topology tables) and the inventory are two
// databases, each written in one transaction (one thread holds one writing
// transaction at a time): first the topology, whose rows a load of the same
// file replaces, then the inventory, whose NEs mark a loaded network. A
// load that fails anywhere leaves the inventory as it was, so an empty one
// is loaded again on the next first start.
int Write(const Network& net, std::string& error) {
  CEmfCommDBEngine* topo = CEmfCommDBEngine::Instance(CEmfCommDBEngine::GetModuleName());
  // The tables of both first, each made on its own database's connection.
  if (int rc = EnsureTables(); rc != 0) {
    error = "the inventory tables cannot be made (code 0x" + Hex(rc) + ")";
    return rc;
  }
  int rc = InTransaction(topo->DbName(), "topology tables", error, [&] { return WriteTopology(net, topo); });
  // Runs only after the topology has been committed, so a failure here undoes the inventory rows
  // but not the topology.
  if (rc == 0) rc = InTransaction(INV_DB_NAME, "inventory tables", error, [&] { return WriteInventory(net); });
  // A load changes most rows at once: the statistics follow it, so that the
  // look-ups right after it use the tables' indexes (a failure is logged;
  // the load itself stands).
  if (rc == 0) AnalyzeTables();
  return rc;
}

// A network file's text read and checked: 0, or HOSTINV_ERR_FILE with the
// fault in `error`.
int ParseNetworkText(const std::string& json, Network& net, std::string& error) {
  Json::CharReaderBuilder b;
  Json::Value doc;
  std::string errs;
  std::istringstream in(json);
  if (!Json::parseFromStream(b, in, &doc, &errs)) {
    error = "not valid JSON: " + errs;
    return static_cast<int>(HOSTINV_ERR_FILE);
  }
  try {
    // net is assigned only when Parse returns, so after a fault the caller's Network holds what it
    // held before.
    net = Parse(doc);
  } catch (const Fault& f) {
    error = f.Text();
    return static_cast<int>(HOSTINV_ERR_FILE);
  }
  return 0;
}

}  // namespace

// neCount is cleared first and set only after both commits, so every error return leaves it at 0.
// It counts the NEs on shelves too. The text "{}" is valid and gives 0 NEs with result 0, so
// callers must tell success by the result, not by the count.
int LoadNetworkText(const std::string& json, long& neCount, std::string& error) {
  neCount = 0;
  Network net;
  if (int rc = ParseNetworkText(json, net, error); rc != 0) return rc;
  int rc = Write(net, error);
  if (rc == 0) neCount = static_cast<long>(net.nes.size());
  return rc;
}

namespace {

// Binary mode keeps the bytes as they are. An empty file counts as read and gives an empty text,
// which the JSON parser then refuses.
bool ReadText(const std::string& path, std::string& text, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot read " + path;
    return false;
  }
  std::ostringstream all;
  all << f.rdbuf();
  text = all.str();
  return true;
}

}  // namespace

int LoadNetworkFile(const std::string& path, long& neCount, std::string& error) {
  std::string text;
  if (!ReadText(path, text, error)) {
    // LoadNetworkText, which otherwise clears the count, is not reached on this path.
    neCount = 0;
    return static_cast<int>(HOSTINV_ERR_FILE);
  }
  return LoadNetworkText(text, neCount, error);
}

// Reads and checks the file just as a load does but writes nothing to the databases. A fault
// anywhere, even in an alarm, means no links at all; the list is cleared first, so it is empty on
// every error.
int ReadNetworkLinks(const std::string& path, std::list<NetworkLink>& links, std::string& error) {
  links.clear();
  std::string text;
  if (!ReadText(path, text, error)) return static_cast<int>(HOSTINV_ERR_FILE);
  Network net;
  if (int rc = ParseNetworkText(text, net, error); rc != 0) return rc;
  // The CLI names of the end ports, by port without ONE and name.
  std::map<ns_utilmib::TNCPPortIndex, std::string> cliNames;
  for (const auto& p : net.ports) {
    ns_utilmib::TNCPPortIndex k = p.port.m_index;
    k.m_ulOneID = 0;
    k.m_strCliName.clear();
    cliNames[k] = p.port.m_index.m_strCliName;
  }
  // The end is stripped in the same way as the keys above, or nothing would match. An end with
  // port 131075 (kind 2, port 3) and prefix "P" finds "P3". Parse has already matched each end to
  // a port, so the empty text is just a fallback.
  auto cliName = [&](const ns_utilmib::TNCPPortIndex& end) {
    ns_utilmib::TNCPPortIndex k = end;
    k.m_ulOneID = 0;
    k.m_strCliName.clear();
    auto it = cliNames.find(k);
    return it != cliNames.end() ? it->second : std::string();
  };
  for (const auto& l : net.links) {
    NetworkLink nl;
    // A copy, because net ends with this function while the caller keeps the list.
    nl.link = l;
    nl.srcCliName = cliName(l.src);
    nl.snkCliName = cliName(l.snk);
    links.push_back(nl);
  }
  return 0;
}

}  // namespace ns_hostinv
