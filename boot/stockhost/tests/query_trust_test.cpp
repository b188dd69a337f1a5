// Who may have the inventory process's commands served: each write command
// and resource against every kind of caller.
//
// The query engine and the customer module of a real inventory process
// (tolva-launch stockhost, the sample network loaded), on both database back
// ends: client windows answer only to the user who opened them, change
// notices between processes are refused to users, described queries show a
// user only the rows of the NEs it manages, and the customer commands serve
// only users holding the command's right and, for a change of a customer,
// authorised to that customer. A refused command changes nothing: every
// table reads the state back.
#include <gtest/gtest.h>
#include <nats/nats.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "NoTokenCall.h"
#include "PlinthCommon.h"
#include "QuestorMsg.h"
#include "StockhostInstall.h"
#include "ZetoNatsIdentity.h"

namespace {

using stockhost_test::Contents;
using stockhost_test::WaitFor;

constexpr long kRefused = 0x42005079;
constexpr uint16_t kInventory = 3023;
constexpr uint8_t kQueryTm = 8;     // described queries
constexpr uint8_t kEngineTm = 231;  // window commands, change notices
constexpr uint32_t kWindowCmd = 12636;
constexpr uint32_t kChangeNotice = 12653;

// NEs of the sample network.
constexpr long kArden = 3145729, kBelmont = 3145730, kKelso = 3145985;

// A client of the inventory process over the test's NATS server, joined as
// a client tool joins it (process 5000, a handle of the client range, its
// own answer subject). Each request carries the token of the user sending
// it (or none): several users may work through one client, as the users of
// one desktop process do.
class Client {
 public:
  struct Answer {
    bool got = false;
    uint32_t error = 0;
    std::string body;
  };

  explicit Client(const std::string& url) {
    natsOptions* opts = nullptr;
    natsStatus s = natsOptions_Create(&opts);
    if (s == NATS_OK) s = ZetoNatsSetServers(opts, url);
    if (s == NATS_OK) s = natsOptions_SetTimeout(opts, 2000);
    if (s == NATS_OK && ZetoNatsApplyIdentity(opts, ZetoNatsRole::Client) != 0) s = NATS_NOT_PERMITTED;
    if (s == NATS_OK) s = ZetoNatsConnect(&m_nc, opts);
    natsOptions_Destroy(opts);
    if (s != NATS_OK) {
      m_nc = nullptr;
      return;
    }
    std::random_device rd;
    m_handle = static_cast<uint16_t>(50001 + rd() % 10000);
    const std::string own = "tolva.u.5000." + std::to_string(m_handle);
    if (natsConnection_Subscribe(&m_sub, m_nc, own.c_str(), &Client::OnMsg, this) != NATS_OK ||
        natsConnection_FlushTimeout(m_nc, 2000) != NATS_OK) {
      natsConnection_Destroy(m_nc);
      m_nc = nullptr;
    }
  }
  ~Client() {
    if (m_sub != nullptr) natsSubscription_Destroy(m_sub);
    if (m_nc != nullptr) natsConnection_Destroy(m_nc);
  }
  bool Connected() const { return m_nc != nullptr; }
  uint16_t Handle() const { return m_handle; }

  // One request to task manager `tm` of the inventory process, with the
  // user's token (from the terminal 127.0.0.1 the tokens are issued for);
  // its first answer within the time-out.
  Answer Call(const std::string& token, uint8_t tm, uint32_t cmd, const std::string& body, int timeoutMs = 20000) {
    Answer a;
    if (m_nc == nullptr) return a;
    CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
    const uint16_t sn = ++m_sn;
    m->m_ulCmdCode = cmd;
    m->m_ucKind = ZETO_MSG_SYN_REQ;
    m->m_usSn = sn;
    m->m_usSrcProcId = 5000;
    m->m_usSrcHandle = m_handle;
    m->m_usDstProcId = kInventory;
    m->m_usDstHandle = 0;
    m->m_ucDstTmId = tm;
    m->m_ucFinalTm = tm;
    m->SetFinalProcBE(kInventory);
    m->SetTimeoutBE(static_cast<uint16_t>(timeoutMs / 1000 + 1));
    const uint8_t ip[4] = {127, 0, 0, 1};
    std::memcpy(&m->m_ulEventId, ip, 4);
    if (!token.empty() && ZetoMsgSetToken(m, token) != 0) {
      delete m;
      return a;
    }
    const bool sent =
        natsConnection_Publish(m_nc, "tolva.q.3023", m->Bytes(), static_cast<int>(m->WireLen())) == NATS_OK;
    delete m;
    if (!sent) return a;
    std::unique_lock<std::mutex> lock(m_mu);
    m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      for (auto it = m_got.begin(); it != m_got.end(); ++it) {
        const size_t len = ZetoCmdMsgOwnLen(it->data(), it->size());
        CmdMSG* r = len > 0 ? ZetoParseCmdMsg(it->data(), len) : nullptr;
        const bool mine = r != nullptr && r->m_usSn == sn && r->m_ulCmdCode == cmd;
        if (mine) {
          a.got = true;
          a.error = ZetoMsgGetErrorCode(r);
          a.body.assign(reinterpret_cast<const char*>(r->Body()), r->BodyLen());
        }
        delete r;
        if (mine) {
          m_got.erase(it);
          return true;
        }
      }
      return false;
    });
    return a;
  }

 private:
  static void OnMsg(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
    auto* self = static_cast<Client*>(closure);
    {
      std::lock_guard<std::mutex> lock(self->m_mu);
      self->m_got.emplace_back(natsMsg_GetData(msg), static_cast<size_t>(natsMsg_GetDataLength(msg)));
    }
    self->m_cv.notify_all();
    natsMsg_Destroy(msg);
  }

  natsConnection* m_nc = nullptr;
  natsSubscription* m_sub = nullptr;
  uint16_t m_handle = 0;
  uint16_t m_sn = 0;
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::vector<std::string> m_got;
};

template <class T>
std::string Encode(const T& message) {
  std::string bytes;
  EXPECT_NE(0, AsnEncode(message, bytes, 1 << 20));
  return bytes;
}

// A page of a described query: its code, the rows of "datas" as texts.
struct Page {
  bool got = false;
  long code = -1;
  std::vector<std::vector<std::string>> rows;
  // The first column of every row (the NE of every described query here).
  std::set<long> Firsts() const {
    std::set<long> out;
    for (const auto& r : rows)
      if (!r.empty()) out.insert(std::atol(r[0].c_str()));
    return out;
  }
};

Page ReadPage(const Client::Answer& a) {
  Page p;
  if (!a.got) return p;
  p.got = true;
  if (a.error != 0 || a.body.empty()) {
    p.code = static_cast<long>(a.error);
    return p;
  }
  Plinth::AsnCommonResponse rsp;
  if (AsnDecode(rsp, a.body) == 0) return p;
  p.code = static_cast<long>(static_cast<long long>(rsp.retCode));
  if (!rsp.database) return p;
  for (const Plinth::AsnTable& t : *rsp.database.get()) {
    if (!t.name || t.name.get()->str() != "datas") continue;
    for (const Plinth::AsnDataRow& row : t.rows) {
      std::vector<std::string> cells;
      for (const Plinth::AsnValue& v : row)
        cells.push_back(v.sVal   ? v.sVal.get()->str()
                        : v.iVal ? std::to_string(static_cast<long long>(*v.iVal.get()))
                                 : std::string());
      p.rows.push_back(cells);
    }
  }
  return p;
}

// One table of a common request: integer columns, one row per entry of
// `rows` (several rows make lists of the columns).
void AddTable(Plinth::AsnCommonRequest& req, const std::string& name, const std::vector<std::string>& columns,
              const std::vector<std::vector<long>>& rows) {
  Plinth::AsnTable* t = req.tables.GetOrCreate()->Append();
  t->name.GetOrCreate()->Set(name);
  for (const std::string& c : columns) {
    Plinth::AsnSchemaItem* item = t->schema.GetOrCreate()->Append();
    item->name.Set(c);
    item->type.Set(2);
  }
  for (const auto& r : rows) {
    Plinth::AsnDataRow* row = t->rows.Append();
    for (long v : r) row->Append()->iVal.GetOrCreate()->Set(v);
  }
}

// A request of a described query on client window `window`: the first
// query of the window with start row -1, a slide with another start row.
std::string QueryBody(int window, int startRow, int rows, int indexNo = -1,
                      const std::pair<std::string, std::vector<long>>& filter = {}, const std::string& sortBy = "",
                      const std::string& nameFilter = "") {
  Plinth::AsnCommonRequest req;
  req.userID = 0;
  if (indexNo >= 0)
    AddTable(req, "queryCommon", {"iWndID", "iStartRow", "iRowCount", "iIndexNo"}, {{window, startRow, rows, indexNo}});
  else
    AddTable(req, "queryCommon", {"iWndID", "iStartRow", "iRowCount"}, {{window, startRow, rows}});
  if (!filter.first.empty()) {
    std::vector<std::vector<long>> values;
    for (long v : filter.second) values.push_back({v});
    AddTable(req, "filter", {filter.first}, values);
  }
  auto addText = [&](const std::string& table, const std::string& column, const std::string& text,
                     const std::vector<std::pair<std::string, long>>& ints) {
    Plinth::AsnTable* t = req.tables.GetOrCreate()->Append();
    t->name.GetOrCreate()->Set(table);
    Plinth::AsnSchemaItem* item = t->schema.GetOrCreate()->Append();
    item->name.Set(column);
    item->type.Set(4);
    Plinth::AsnDataRow* row = t->rows.Append();
    row->Append()->sVal.GetOrCreate()->Set(text);
    for (const auto& i : ints) {
      Plinth::AsnSchemaItem* n = t->schema.GetOrCreate()->Append();
      n->name.Set(i.first);
      n->type.Set(2);
      row->Append()->iVal.GetOrCreate()->Set(i.second);
    }
  };
  if (!sortBy.empty()) addText("sort", "strFild", sortBy, {{"iOrder", 2}});
  if (!nameFilter.empty()) addText("filter", "strName", nameFilter, {});
  return Encode(req);
}

// A window command (0 register, 1 handshake, 2 release) for the window
// `window` of the sending client, in the session of `user` (its id and
// token).
std::string WindowBody(int cmd, int window, uint32_t user, const std::string& token) {
  AsnKLDWindowHandleReq req;
  req.iCmdType = cmd;
  req.oQueryClientHandle->iProcID = 0;  // the sending client's own window
  req.oQueryClientHandle->iProcHandle = 0;
  req.oQueryClientHandle->iDeskID = 0;
  req.oQueryClientHandle->iControlHandle = window;
  req.iTableType = 0;
  req.iUserID = user;
  req.strSessionID.Set(token);
  return Encode(req);
}

// iRegResult of a window command's answer; -1 without one.
long RegResult(const Client::Answer& a) {
  AsnKLDWindowHandleRsp rsp;
  if (!a.got || a.error != 0 || AsnDecode(rsp, a.body) == 0) return -1;
  return static_cast<long>(static_cast<long long>(rsp.iRegResult));
}

// A memory-table change notice deleting the NE rows of `ne` from the open
// windows of resource type NE.
std::string DeleteNeNotice(long ne) {
  AsnKLDMemTableChgNotify n;
  n.strResType.Set("NE");
  n.bIsNotify = true;
  AsnMemCellDataLst* row = n.poLstDataTable.GetOrCreate()->Append();
  AsnMemCellData* id = row->Append();
  id->strName.Set("a.neID");
  id->octCellValue.Set(std::to_string(ne));
  id->iValueType = 14;  // an integer
  AsnMemCellData* kind = row->Append();
  kind->strName.Set("iResult");
  kind->octCellValue.Set("0");  // delete
  kind->iValueType = 14;
  return Encode(n);
}

class QueryTrust : public stockhost_test::StockhostInstall {
 protected:
  void TearDown() override {
    for (auto it = m_procs.rbegin(); it != m_procs.rend(); ++it) {
      (*it)->Signal(SIGTERM);
      (*it)->Wait(10000);
    }
    m_procs.clear();
  }

  // The tables and the sample network (once per database), the centre
  // stand-in the message frame reads its process tables from, and the
  // inventory process.
  void StartInventory() {
    MakeTables(false);
    if (HasFatalFailure()) return;
    std::string o;
    ASSERT_EQ(0, Tool({tolva_test::BinaryPath("tolva-invload"), "--conf", m_conf, "--if-empty",
                       m_root + "etc/sample/sample-network.json"},
                      Env(), o))
        << o;
    tolva_test::WriteFile(
        m_dir.File("mc-tables.json"),
        R"({"locateError": 0, "excludeProcs": [], "locateNames": [], "devices": [], "cmdRoutes": {}})");
    std::vector<std::string> mcEnv = Env();
    mcEnv.insert(mcEnv.end(), {"SIMMC_TABLES=" + m_dir.File("mc-tables.json"), "SIMMC_READY=" + m_dir.File("mc.ready"),
                               "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()});
    m_procs.emplace_back(new tolva_test::ChildProcess());
    ASSERT_TRUE(m_procs.back()->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"}, mcEnv,
                                      m_dir.File("mc.out")));
    ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(m_dir.File("mc.ready")); }, 20000))
        << Contents(m_dir.File("mc.out"));
    m_procs.emplace_back(new tolva_test::ChildProcess());
    ASSERT_TRUE(StartStockhost(*m_procs.back(), Out())) << Contents(Out());
  }
  std::string Out() const { return m_dir.File("stockhost.out"); }

  // A user made with tolva-token (a name of this test and process: on
  // PostgreSQL the tests of this program share one database): its id and
  // token, its token also in a file for tolva-call.
  struct User {
    uint32_t id = 0;
    std::string token;
    std::string file;
  };
  User MakeUser(const std::string& base, const std::vector<std::vector<std::string>>& rights,
                const std::vector<long>& nes) {
    User u;
    const std::string name = base + "-" + std::to_string(getpid()) + "-" + std::to_string(++m_users);
    std::string o;
    EXPECT_EQ(0, Token({"add-user", name}, o)) << o;
    std::smatch m;
    if (std::regex_search(o, m, std::regex("has id ([0-9]+)"))) u.id = static_cast<uint32_t>(std::stoul(m[1]));
    for (const auto& r : rights) {
      std::vector<std::string> g = {"grant", name};
      g.insert(g.end(), r.begin(), r.end());
      EXPECT_EQ(0, Token(g, o)) << o;
    }
    for (long ne : nes) EXPECT_EQ(0, Token({"add-device", name, std::to_string(ne)}, o)) << o;
    EXPECT_EQ(0, Token({"issue", name, "--ip", "127.0.0.1"}, o)) << o;
    u.token = o.substr(0, o.find('\n'));
    u.file = m_dir.File("token-of-" + name);
    tolva_test::WriteFile(u.file, u.token);
    EXPECT_NE(0u, u.id) << name;
    return u;
  }

  // A customer command through tolva-call on the customer module's task
  // manager: tolva-call's output.
  std::string Customer(const User& u, uint32_t cmd, const std::string& req, const std::string& json,
                       const std::string& rsp) {
    std::string o;
    Call(u.file, {"--tm", "14", "3023", std::to_string(cmd), req, json, rsp}, o);
    return o;
  }

  std::vector<std::unique_ptr<tolva_test::ChildProcess>> m_procs;
  int m_users = 0;
};

// The first integer after `"key" : ` in tolva-call's output; -1 when none.
long Field(const std::string& out, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("\"" + key + "\" : (-?[0-9]+)"))) return -1;
  return std::stol(m[1]);
}

// Client windows answer only to their owner: another user (with or without
// rights, managing the NEs or not) can neither page, replace nor release a
// user's window, even through the same client process; nobody is refused
// by the transport. The owner pages and releases it.
TEST_P(QueryTrust, WindowsAnswerOnlyToTheirOwner) {
  ASSERT_NO_FATAL_FAILURE(StartInventory());
  const User owner = MakeUser("wowner", {}, {kArden, kKelso});
  const User other = MakeUser("wother", {}, {});
  const User mighty = MakeUser("wmighty", {{"-1", "-1", "-1", "-1"}}, {kArden, kBelmont, kKelso});
  Client client(m_nats->Url());
  ASSERT_TRUE(client.Connected());
  constexpr int kWindow = 11;
  // The owner's window: its first screen.
  Page first = ReadPage(client.Call(owner.token, kQueryTm, 12700, QueryBody(kWindow, -1, 5)));
  ASSERT_EQ(0, first.code) << Contents(Out());
  const std::set<long> rows = first.Firsts();
  ASSERT_FALSE(rows.empty());
  auto ownerPages = [&] {
    Page p = ReadPage(client.Call(owner.token, kQueryTm, 12700, QueryBody(kWindow, 0, 5)));
    return p.code == 0 && p.Firsts() == rows;
  };
  ASSERT_TRUE(WaitFor(ownerPages, 20000)) << "the owner's window pages once loaded";

  // Nobody is refused by the transport, before the engine.
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), kInventory, kWindowCmd, std::string(), kEngineTm));
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), kInventory, 12700, std::string(), kQueryTm));
  struct Case {
    const char* who;
    const User* user;
  };
  for (const Case& c : {Case{"another user", &other}, Case{"a user of every right and NE", &mighty}}) {
    // Release, handshake and register of the owner's window are refused.
    for (int cmd : {2, 1, 0})
      EXPECT_EQ(0, RegResult(client.Call(c.user->token, kEngineTm, kWindowCmd,
                                         WindowBody(cmd, kWindow, c.user->id, c.user->token))))
          << c.who << ": window command " << cmd;
    // A slide, a refresh or a first query of it are refused and show nothing.
    Page slide = ReadPage(client.Call(c.user->token, kQueryTm, 12700, QueryBody(kWindow, 0, 5)));
    EXPECT_EQ(kRefused, slide.code) << c.who;
    EXPECT_TRUE(slide.rows.empty()) << c.who;
    Page replace = ReadPage(client.Call(c.user->token, kQueryTm, 12700, QueryBody(kWindow, -1, 5)));
    EXPECT_EQ(kRefused, replace.code) << c.who;
    EXPECT_TRUE(replace.rows.empty()) << c.who;
    // The owner's window is as it was.
    EXPECT_TRUE(ownerPages()) << c.who;
  }
  // The owner's own window commands act; after its release the window is gone.
  EXPECT_EQ(1,
            RegResult(client.Call(owner.token, kEngineTm, kWindowCmd, WindowBody(1, kWindow, owner.id, owner.token))));
  EXPECT_EQ(1,
            RegResult(client.Call(owner.token, kEngineTm, kWindowCmd, WindowBody(2, kWindow, owner.id, owner.token))));
  Page gone = ReadPage(client.Call(owner.token, kQueryTm, 12700, QueryBody(kWindow, 0, 5)));
  EXPECT_NE(0, gone.code);
  EXPECT_TRUE(gone.rows.empty());
  // Released, the window may be another user's.
  Page theirs = ReadPage(client.Call(other.token, kQueryTm, 12700, QueryBody(kWindow, -1, 5)));
  EXPECT_EQ(0, theirs.code);
  EXPECT_TRUE(theirs.rows.empty()) << "a user who manages no NE sees none";
}

// Memory-table change notices come from server processes only: a notice
// from nobody is refused by the transport; one from a user without rights or
// from a user of every right and NE is dropped unanswered, as no notice is
// answered; the open window it would change stays as it was.
TEST_P(QueryTrust, ChangeNoticesFromUsersAreRefused) {
  ASSERT_NO_FATAL_FAILURE(StartInventory());
  const User owner = MakeUser("nowner", {}, {kArden, kKelso});
  const User plain = MakeUser("nplain", {}, {});
  const User mighty = MakeUser("nmighty", {{"-1", "-1", "-1", "-1"}}, {kArden, kBelmont, kKelso});
  Client client(m_nats->Url());
  ASSERT_TRUE(client.Connected());
  constexpr int kWindow = 21;
  Page first = ReadPage(client.Call(owner.token, kQueryTm, 12700, QueryBody(kWindow, -1, 5)));
  ASSERT_EQ(0, first.code) << Contents(Out());
  const std::set<long> rows = first.Firsts();
  ASSERT_EQ(1u, rows.count(kArden));
  auto unchanged = [&] {
    Page p = ReadPage(client.Call(owner.token, kQueryTm, 12700, QueryBody(kWindow, 0, 5)));
    return p.code == 0 && p.Firsts() == rows;
  };
  ASSERT_TRUE(WaitFor(unchanged, 20000));
  const std::string notice = DeleteNeNotice(kArden);
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), kInventory, kChangeNotice, notice, kEngineTm));
  for (const User* u : {&plain, &mighty, &owner}) {
    Client::Answer a = client.Call(u->token, kEngineTm, kChangeNotice, notice, 3000);
    EXPECT_FALSE(a.got) << u->id;
    EXPECT_TRUE(unchanged()) << "after the notice of user " << u->id;
  }
}

// Described queries are open to every user, and a user sees only the rows
// of the NEs it manages: the NE list, the ports of a list of NEs and the
// boards of one NE, for a user managing no NE, one managing another NE and
// one managing two; nobody is refused.
TEST_P(QueryTrust, DescribedQueriesShowOnlyTheCallersNEs) {
  ASSERT_NO_FATAL_FAILURE(StartInventory());
  const User none = MakeUser("dnone", {{"-1", "-1", "-1", "-1"}}, {});
  const User belmont = MakeUser("dbelmont", {}, {kBelmont});
  const User two = MakeUser("dtwo", {}, {kArden, kKelso});
  Client client(m_nats->Url());
  ASSERT_TRUE(client.Connected());
  for (uint32_t code : {12700u, 12701u, 12702u})
    EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), kInventory, code, std::string(), kQueryTm)) << code;

  struct Query {
    const char* what;
    uint32_t code;
    int indexNo;
    std::pair<std::string, std::vector<long>> filter;
  };
  const std::vector<Query> queries = {
      {"every NE", 12700, -1, {}},
      {"ports of two ADMs", 12701, -1, {"neIDs", {kArden, kBelmont}}},
      {"boards of one ADM", 12702, 1, {"iNeID", {kArden}}},
      {"boards of another ADM", 12702, 1, {"iNeID", {kBelmont}}},
  };
  struct Case {
    const char* who;
    const User* user;
    std::vector<std::set<long>> nes;  // per query: the NEs of the rows
  };
  const std::vector<Case> cases = {
      {"every right, no NE", &none, {{}, {}, {}, {}}},
      {"another NE", &belmont, {{kBelmont}, {kBelmont}, {}, {kBelmont}}},
      {"two NEs", &two, {{kArden, kKelso}, {kArden}, {kArden}, {}}},
  };
  int window = 30;
  for (const Case& c : cases)
    for (size_t q = 0; q < queries.size(); ++q) {
      const Query& query = queries[q];
      Page p = ReadPage(
          client.Call(c.user->token, kQueryTm, query.code, QueryBody(++window, -1, 50, query.indexNo, query.filter)));
      EXPECT_EQ(0, p.code) << c.who << ", " << query.what << "\n" << Contents(Out());
      EXPECT_EQ(c.nes[q], p.Firsts()) << c.who << ", " << query.what;
      if (!c.nes[q].empty()) {
        EXPECT_FALSE(p.rows.empty()) << c.who << ", " << query.what;
      }
    }
  // The user of two NEs lists exactly their two rows of the 24 NEs, in the
  // order asked for; a name filter still applies within them.
  Page list = ReadPage(client.Call(two.token, kQueryTm, 12700, QueryBody(++window, -1, 50, -1, {}, "neName")));
  ASSERT_EQ(2u, list.rows.size());
  EXPECT_EQ("ADM-Arden", list.rows[0].size() > 1 ? list.rows[0][1] : "");
  EXPECT_EQ("PTN-Kelso", list.rows[1].size() > 1 ? list.rows[1][1] : "");
  Page ptn = ReadPage(client.Call(two.token, kQueryTm, 12700, QueryBody(++window, -1, 50, -1, {}, "", "PTN")));
  EXPECT_EQ(0, ptn.code);
  EXPECT_EQ((std::set<long>{kKelso}), ptn.Firsts());
}

// The customer commands that change state, each against nobody, a user
// without the command's right, a user with the right but not authorised
// to the customer (or, for the authorisation commands, no security
// administrator; for a group, not its creator) and a user with both:
// refused, refused, refused, served. Each refusal is read back as no
// change.
TEST_P(QueryTrust, CustomerCommandsByCaller) {
  ASSERT_NO_FATAL_FAILURE(StartInventory());
  const std::vector<std::string> customerRight = {"201", "16", "-1", "-1"};
  const User plain = MakeUser("cplain", {}, {});
  const User clerk = MakeUser("cclerk", {customerRight}, {});
  const User owner = MakeUser("cowner", {customerRight}, {});
  const User boss = MakeUser("cboss", {{"-1", "-1", "-1", "-1"}}, {});
  const std::string tag = std::to_string(getpid()) + "-" + GetParam();
  auto customerJson = [](long id, const std::string& name) {
    return R"({"userId": 0, "customerList": [{"customerId": )" + std::to_string(id) + R"(, "name": ")" + name +
           R"(", "abbreviation": "", "linkman": "", "phone": "", "email": "", "address": "", "zipcode": "",
               "memo": "", "linkManJob": "", "vcnStatus": 0}]})";
  };
  auto add = [&](const User& u, const std::string& name) {
    return Customer(u, 11535168, "asncustomer::AsnAddCustomerReq", customerJson(0, name),
                    "asncustomer::AsnAddCustomerRsp");
  };
  // Every customer and group, as the administrator reads them.
  auto everything = [&] {
    return Customer(boss, 11534723, "asncustomer::AsnCustomerQueryReq", R"({"userId": 0})",
                    "asncustomer::AsnCustomerQueryRsp");
  };
  auto exists = [&](const std::string& name) { return everything().find("\"" + name + "\"") != std::string::npos; };
  auto idOf = [](const std::string& out) {
    std::smatch m;
    return std::regex_search(out, m, std::regex("\"customerIdList\" :\\s*\\[\\s*([0-9]+)")) ? std::stol(m[1]) : -1L;
  };
  const std::string acme = "Acme-" + tag, clerks = "ClerkCo-" + tag, group = "Group-" + tag;
  // The served additions: each user's customer, authorised to its creator.
  std::string o = add(owner, acme);
  ASSERT_EQ(0, Field(o, "retCode")) << o << Contents(Out());
  const long acmeId = idOf(o);
  ASSERT_GT(acmeId, 0) << o;
  o = add(clerk, clerks);
  ASSERT_EQ(0, Field(o, "retCode")) << o;
  const long clerksId = idOf(o);
  ASSERT_GT(clerksId, 0) << o;
  o = Customer(owner, 11535436, "asncustomer::AsnCustomerGroupOperationReq",
               R"({"userId": 0, "operationId": 0, "customerGroupList": [{"customerGroupId": 0,
                   "customerGroupName": ")" +
                   group + R"(", "parentId": -1}]})",
               "asncustomer::AsnCustomerGroupOperationRsp");
  ASSERT_EQ(0, Field(o, "retCode")) << o;
  const long groupId = Field(o, "objID");
  ASSERT_GT(groupId, 0) << o;

  // Nobody is refused by the transport, before the module.
  for (uint32_t code : {11535168u, 11535172u, 11535169u, 2115129u, 11535439u, 11535451u, 11535537u, 11535436u,
                        11535437u, 11534724u, 11535438u, 11534725u, 11535498u, 11535674u})
    EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), kInventory, code, std::string(), 14)) << code;
  EXPECT_TRUE(exists(acme) && exists(clerks) && exists(group));

  const std::string groupOp = R"({"userId": 0, "operationId": %OP%, "customerGroupList": [{"customerGroupId": )" +
                              std::to_string(groupId) + R"(, "customerGroupName": "%NAME%", "parentId": -1}]})";
  auto groupJson = [&](int op, const std::string& name) {
    std::string j = std::regex_replace(groupOp, std::regex("%OP%"), std::to_string(op));
    return std::regex_replace(j, std::regex("%NAME%"), name);
  };
  const std::string authorise = R"({"userId": 0, "isCancelExistedCustomer": 0, "userList": [)" +
                                std::to_string(plain.id) + R"(], "customerList": [)" + std::to_string(clerksId) + "]}";
  auto customersOfPlain = [&] {
    return Customer(boss, 11534727, "asncustomer::AsnCustomersForUsersQueryReq",
                    R"({"userId": 0, "userIDList": [)" + std::to_string(plain.id) + "]}",
                    "asncustomer::AsnCustomersForUsersQueryRsp");
  };
  struct Case {
    const char* what;
    const User* user;
    uint32_t code;
    std::string req, json, rsp;
    std::string key;              // the answer's code member
    long expect;                  // its value
    std::function<bool()> state;  // the state afterwards
  };
  const std::string renamed = acme + "-renamed", other = "Other-" + tag, bulk = "Bulk-" + tag;
  const std::vector<Case> cases = {
      // Creating a customer.
      {"add, no right", &plain, 11535168, "asncustomer::AsnAddCustomerReq", customerJson(0, other),
       "asncustomer::AsnAddCustomerRsp", "retCode", kRefused, [&] { return !exists(other); }},
      // Changing one: the right and the customer's authorisation.
      {"modify, no right", &plain, 11535172, "asncustomer::AsnAddCustomerReq", customerJson(acmeId, renamed),
       "asncustomer::AsnDeleteCustomerRsp", "retCode", kRefused, [&] { return exists(acme) && !exists(renamed); }},
      {"modify, not authorised", &clerk, 11535172, "asncustomer::AsnAddCustomerReq", customerJson(acmeId, renamed),
       "asncustomer::AsnDeleteCustomerRsp", "retCode", kRefused, [&] { return exists(acme) && !exists(renamed); }},
      {"modify, authorised", &owner, 11535172, "asncustomer::AsnAddCustomerReq", customerJson(acmeId, renamed),
       "asncustomer::AsnDeleteCustomerRsp", "retCode", 0, [&] { return exists(renamed) && !exists(acme); }},
      {"delete, no right", &plain, 11535169, "asncustomer::AsnDeleteCustomerReq",
       R"({"userId": 0, "customerIdList": [)" + std::to_string(acmeId) + "]}", "asncustomer::AsnDeleteCustomerRsp",
       "retCode", kRefused, [&] { return exists(renamed); }},
      {"delete, not authorised", &clerk, 11535169, "asncustomer::AsnDeleteCustomerReq",
       R"({"userId": 0, "customerIdList": [)" + std::to_string(acmeId) + "]}", "asncustomer::AsnDeleteCustomerRsp",
       "retCode", kRefused, [&] { return exists(renamed); }},
      // The bulk addition: a user without the right adds nothing.
      {"bulk add, no right", &plain, 2115129, "qcustomer::QAsnAddCustomersReq",
       R"({"userId": 0, "customerList": [{"customerId": 0, "name": ")" + bulk +
           R"(", "abbreviation": "", "linkman": "", "phone": "", "email": "", "address": "", "zipcode": "",
               "memo": "", "linkManJob": ""}]})",
       "qcustomer::QAsnAddCustomersReq", "customerId", -1, [&] { return !exists(bulk); }},
      // Records of the client's own operations.
      {"save record, no right", &plain, 11535439, "asncustomer::AsnCustomerOperLogReq",
       R"({"userId": 0, "errorCode": 0})", "AsnSingleReturn", "retCode", kRefused, [] { return true; }},
      {"save record, right", &clerk, 11535439, "asncustomer::AsnCustomerOperLogReq", R"({"userId": 0, "errorCode": 0})",
       "AsnSingleReturn", "retCode", 0, [] { return true; }},
      {"print record, no right", &plain, 11535451, "asncustomer::AsnCustomerOperLogReq",
       R"({"userId": 0, "errorCode": 0})", "AsnSingleReturn", "retCode", kRefused, [] { return true; }},
      {"print record, right", &clerk, 11535451, "asncustomer::AsnCustomerOperLogReq",
       R"({"userId": 0, "errorCode": 0})", "AsnSingleReturn", "retCode", 0, [] { return true; }},
      // Groups: the right only. The group's iUserID names its last changer,
      // so its creator still changes it after another user did.
      {"add group, no right", &plain, 11535436, "asncustomer::AsnCustomerGroupOperationReq", groupJson(0, other),
       "asncustomer::AsnCustomerGroupOperationRsp", "retCode", kRefused, [&] { return !exists(other); }},
      {"rename group, no right", &plain, 11535437, "asncustomer::AsnCustomerGroupOperationReq", groupJson(2, other),
       "asncustomer::AsnCustomerGroupOperationRsp", "retCode", kRefused,
       [&] { return exists(group) && !exists(other); }},
      {"rename group, another user with the right", &clerk, 11535437, "asncustomer::AsnCustomerGroupOperationReq",
       groupJson(2, other), "asncustomer::AsnCustomerGroupOperationRsp", "retCode", 0,
       [&] { return exists(other) && !exists(group); }},
      {"move group, another user with the right", &clerk, 11534724, "asncustomer::AsnCustomerGroupOperationReq",
       groupJson(3, ""), "asncustomer::AsnCustomerGroupOperationRsp", "retCode", 0, [&] { return exists(other); }},
      {"rename group back, its creator after another user", &owner, 11535437,
       "asncustomer::AsnCustomerGroupOperationReq", groupJson(2, group), "asncustomer::AsnCustomerGroupOperationRsp",
       "retCode", 0, [&] { return exists(group) && !exists(other); }},
      {"rename group, its creator", &owner, 11535437, "asncustomer::AsnCustomerGroupOperationReq",
       groupJson(2, group + "-renamed"), "asncustomer::AsnCustomerGroupOperationRsp", "retCode", 0,
       [&] { return exists(group + "-renamed"); }},
      {"delete group, its creator", &owner, 11535438, "asncustomer::AsnCustomerGroupOperationReq", groupJson(0, group),
       "asncustomer::AsnCustomerGroupOperationRsp", "retCode", 0, [&] { return !exists(group + "-renamed"); }},
      // Authorisations: the right, and a security administrator.
      {"authorise, no right", &plain, 11534725, "asncustomer::AsnCustomerAuthorizeReq", authorise,
       "asncustomer::AsnCustomerAuthorizeRsp", "retCode", kRefused,
       [&] { return customersOfPlain().find(clerks) == std::string::npos; }},
      {"authorise, no administrator", &clerk, 11534725, "asncustomer::AsnCustomerAuthorizeReq", authorise,
       "asncustomer::AsnCustomerAuthorizeRsp", "retCode", kRefused,
       [&] { return customersOfPlain().find(clerks) == std::string::npos; }},
      {"authorise to groups, no administrator", &clerk, 11535498, "asncustomer::AsnCustomerAuthorizeReq", authorise,
       "asncustomer::AsnCustomerAuthorizeRsp", "retCode", kRefused,
       [&] { return customersOfPlain().find(clerks) == std::string::npos; }},
      {"authorise, administrator", &boss, 11534725, "asncustomer::AsnCustomerAuthorizeReq", authorise,
       "asncustomer::AsnCustomerAuthorizeRsp", "retCode", 0,
       [&] { return customersOfPlain().find(clerks) != std::string::npos; }},
      // Authorised now, the user may change the customer; the deletion last.
      {"delete, authorised", &owner, 11535169, "asncustomer::AsnDeleteCustomerReq",
       R"({"userId": 0, "customerIdList": [)" + std::to_string(acmeId) + "]}", "asncustomer::AsnDeleteCustomerRsp",
       "retCode", 0, [&] { return !exists(renamed); }},
      // A client registers its process for its own user only.
      {"register another user", &plain, 11535674, "qcustomer::QAsnUserAuthorizeReq",
       R"({"action": 0, "userIDList": [)" + std::to_string(clerk.id) + "]}", "qcustomer::QAsnUserAuthorizeRsp",
       "result", kRefused, [] { return true; }},
      {"register itself", &plain, 11535674, "qcustomer::QAsnUserAuthorizeReq",
       R"({"action": 0, "userIDList": [)" + std::to_string(plain.id) + "]}", "qcustomer::QAsnUserAuthorizeRsp",
       "result", 0, [] { return true; }},
  };
  for (const Case& c : cases) {
    o = Customer(*c.user, c.code, c.req, c.json, c.rsp);
    EXPECT_EQ(c.expect, Field(o, c.key)) << c.what << "\n" << o;
    EXPECT_TRUE(c.state()) << c.what << "\n" << everything();
  }
  // A holder of the right adds in bulk.
  o = Customer(boss, 2115129, "qcustomer::QAsnAddCustomersReq",
               R"({"userId": 0, "customerList": [{"customerId": 0, "name": ")" + bulk +
                   R"(", "abbreviation": "", "linkman": "", "phone": "", "email": "", "address": "", "zipcode": "",
                       "memo": "", "linkManJob": ""}]})",
               "qcustomer::QAsnAddCustomersReq");
  EXPECT_GT(Field(o, "customerId"), 0) << o;
  EXPECT_TRUE(exists(bulk)) << everything();
}

INSTANTIATE_TEST_SUITE_P(Backends, QueryTrust, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
