// Fibres created per second through command 11534909 (batches of 1000) in
// the inventory process as tolva-launch runs it with libstockhost, over a
// private NATS server with JetStream, with the NE-manager and
// management-centre stand-ins; against raw batched inserts of the same rows
// (read back from "tFiber") through the driver (sqlite3 / libpq) into a copy
// of the table, and against a fair reference that also asks, before each
// row, what the command asks of the fibre's ends: both ends' boards of the
// same NE-manager stand-in (the same board query through the NE proxy over
// the same transport), then both ends' port rows with their board check
// through the driver (LinkEndReads.h). Each back end runs in a child process
// of its own; the command's ratio to each reference is printed at the end
// (min / median / max of the repetitions paired by their order, and of the
// medians).
//
//   build/bench/bench_linkweave_create
//   TOLVA_TEST_PG_CONNINFO="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/bench_linkweave_create
//   ... --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <limits.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AsnCodec.h"
#include "AsnFiberCreate.h"
#include "BackupNginx.h"
#include "BenchSupport.h"
#include "BootTestSupport.h"
#include "CmdMSG.h"
#include "DaoSession.h"
#include "DbTestEnv.h"
#include "FibreCreateRequest.h"
#include "FibreRows.h"
#include "HostInvStore.h"
#include "LinkEndReads.h"
#include "LinkweavePeers.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "VUDOProgress.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

using namespace std::chrono_literals;

namespace {

using lwtest::Contents;
using lwtest::WaitFor;

constexpr uint16_t kSelf = 9486;
// The first of kNes consecutive NE ids. Pair 1, for example, is 3145731 and 3145732.
constexpr unsigned long kNeA = 3145729;
// Also the number of rows per PostgreSQL insert and per SQLite commit in the references, so that
// they write in the same portions as the command.
constexpr int kBatch = 1000;
// Commands per repetition, hence 4 * 1000 = 4000 fibres per NE pair. The port count in
// Setup::Start is derived from this product.
constexpr int kBatches = 4;

using tolva_bench::kFibreColumnCount;
using tolva_bench::kFibreColumns;

// Stays empty in the parent process, which merely starts one child per back end.
std::string g_backend;
std::string g_dataDir;  // the SQLite files
std::string g_pgConnInfo;
// The keys "command", "raw insert" and "fair reference" are shared by the measures and Summary.
// The order of the entries matters, as Summary pairs them by position.
std::map<std::string, std::vector<double>> g_rates;  // items/s of each measure, one entry per repetition

// Records a measure's rate of this repetition over its timed seconds.
void Record(benchmark::State& state, const std::string& name, double secs, int64_t items) {
  // A measure that stored nothing leaves no entry, which also keeps the division away from zero
  // seconds.
  if (secs > 0 && items > 0) g_rates[name].push_back(static_cast<double>(items) / secs);
  state.SetItemsProcessed(items);
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Fibres of at most this many repetitions, each between an NE pair of its
// own, after the pair of the references' rows.
constexpr int kMaxRepetitions = 5;
// 2 * (5 + 1) = 12 NEs: pair 0 for the references' rows and pairs 1 to 5 for the repetitions.
constexpr int kNes = 2 * (kMaxRepetitions + 1);

// Fibres first..first+count-1 between NE pair `pair` (NEs kNeA + 2 pair and
// the next one), ports numbered as the fibres.
asnfiber::AsnCreateFibersReq CreateRequest(int pair, int first, int count) {
  // The last argument moves on by 4000 per pair, the number of fibres a pair receives: 100000 for
  // pair 0, 104000 for pair 1.
  asnfiber::AsnCreateFibersReq req = lwtest::CreateRequest(first, count, 100000 + pair * kBatch * kBatches);
  // Overwrites the NEs of both ends and leaves the rest of the shared request as it is. Pair 2
  // runs from 3145733 to 3145734.
  for (asnfiber::AsnCreateFiberReq& f : req.creatFiberReqList) {
    f.fiber->src->neID = static_cast<long long>(kNeA + 2 * pair);
    f.fiber->dst->neID = static_cast<long long>(kNeA + 2 * pair + 1);
  }
  return req;
}

// The progress reports the command sends to its client: taken and dropped.
int OnProgress(CmdMSG*, std::string&, ZetoGnlTask*) { return 0; }

// Gives the benchmark's own thread a task through which it can send commands and wait for the
// answers.
class Requester : public ZetoTask {
 public:
  explicit Requester(ZetoTaskMgr* mgr) : ZetoTask(mgr, "Requester") {}
};
// Null until Setup::Start has created it, so SendCreate may be called only after Start has
// returned true.
Requester* g_requester = nullptr;

// Sends one 11534909 and gathers its packages; the number of fibres created.
int SendCreate(const asnfiber::AsnCreateFibersReq& req) {
  std::string body;
  AsnEncode(req, body, 1 << 26);
  CmdMSG* msg = ZetoMakeCmdMsg(body.data(), body.size());
  msg->m_ulCmdCode = 11534909;
  // The inventory process, the same number as in the "process 3023 running" line that Setup::Start
  // waits for.
  msg->m_usDstProcId = 3023;
  msg->m_ucDstTmId = 8;
  msg->m_ucKind = ZETO_MSG_SYN_REQ;
  // Copied byte by byte, so the address lies in memory as 127, 0, 0, 1 whatever the byte order of
  // the machine.
  const uint8_t terminal[4] = {127, 0, 0, 1};
  std::memcpy(&msg->m_ulEventId, terminal, 4);
  g_requester->FillCmdMsgHead(msg);
  // The hold begins before the send and is given back at the single way out below, which a failed
  // send and a missing answer reach too.
  g_requester->HoldForWait();
  int created = 0;
  size_t packages = 0;
  // A failed send gives 0 created fibres, which the callers see as a short batch.
  if (g_requester->ZetoCmdSendAnsFrameCB(msg) == 0) {
    for (;;) {
      // The answer is owned here and freed after each round. When none comes within the wait, the
      // loop ends with the fibres counted so far.
      std::unique_ptr<CmdMSG> a(g_requester->ZetoSynRecv(120, 11534909));
      if (!a) break;
      asnfiber::AsnCreateFibersRsp rsp;
      AsnDecode(rsp, std::string(reinterpret_cast<const char*>(a->Body()), a->BodyLen()));
      ++packages;
      for (const asnfiber::AsnCreateFiberRsp& r : rsp.createResult)
        if (r.result->isSuccess.Value()) ++created;
      // Packages are counted, not matched by number, so their order does not matter. With
      // totalPackage 3 the loop goes on after the first and second and ends after the third; a
      // total of 0 or 1 ends it after the first.
      if (static_cast<size_t>(static_cast<long long>(rsp.totalPackage)) <= packages) break;
    }
  }
  g_requester->ReleaseWait();
  return created;
}

void BM_Create11534909(benchmark::State& state) {
  // Every repetition creates its fibres between an NE pair of its own.
  static int pair = 0;
  // Incremented before use, so the first repetition gets pair 1 and pair 0 stays with the rows
  // made in main. A sixth repetition would need NEs that the network does not have, so it is
  // skipped.
  if (++pair > kMaxRepetitions) return state.SkipWithError("more repetitions than NE pairs");
  // Runs 1, 1001, 2001, 3001 over the four iterations. More iterations would go past the ports
  // configured for the pair.
  int next = 1;
  int64_t created = 0;
  // Taken outside the loop, so the rate covers building and encoding the requests as well as the
  // wait for the answers.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const int n = SendCreate(CreateRequest(pair, next, kBatch));
    next += kBatch;
    created += n;
    // A short batch ends the measure, as its rate would no longer describe full batches. What was
    // created is added to the count first.
    if (n != kBatch) {
      state.SkipWithError(("created " + std::to_string(n) + " of " + std::to_string(kBatch)).c_str());
      break;
    }
  }
  Record(state, "command", Since(start), created);
}

// The fair reference's questions about a stored row's two ends (columns of
// kFibreColumns: cANE 2, cASlot 5, cACliName 8, cZNE 9, cZSlot 12, cZCliName
// 15): both boards, then both ports, by `readPort`.
bool AskEnds(const std::vector<std::unique_ptr<std::string>>& row,
             const std::function<bool(unsigned long, int, const std::string&, std::string&)>& readPort,
             std::string& why) {
  // Both ends are parsed before anything is asked, so a row with a missing end costs no query.
  struct End {
    unsigned long ne;
    int slot;
    std::string cli;
  };
  End ends[2];
  for (int e = 0; e < 2; ++e) {
    // The two ends have the same layout seven columns apart: NE, slot and port name at 2, 5, 8 and
    // at 9, 12, 15. A change to the order of kFibreColumns must be carried over to these offsets.
    const int at = e == 0 ? 2 : 9;
    // A NULL column is a null pointer here and must be caught before the conversions below
    // dereference it.
    if (!row[at] || !row[at + 3] || !row[at + 6]) {
      why = "a stored row without its ends";
      return false;
    }
    ends[e] = {std::stoul(*row[at]), std::stoi(*row[at + 3]), *row[at + 6]};
  }
  // Both boards are asked before either port. The first failure ends the questions, with `why` set
  // by the helper that failed.
  for (const End& e : ends)
    if (!lwbench::AskBoard(e.ne, e.slot, e.cli, why)) return false;
  for (const End& e : ends)
    if (!readPort(e.ne, e.slot, e.cli, why)) return false;
  return true;
}

// The rows the command stored, as texts (NULL as nullptr), for the raw inserts.
struct Rows {
  // One inner vector per row, indexed in the order of kFibreColumns. The insert functions pass
  // pointers into these strings to the drivers, so the rows must outlive the statements.
  std::vector<std::vector<std::unique_ptr<std::string>>> rows;
};

// Called before the timing of each reference starts. A failed query gives no rows; the insert
// loops then store nothing and Record keeps no rate.
Rows ReadBack() {
  Rows out;
  dao::CSqlSession s("InventoryDB");
  dao::CCursorTable cursor;
  // The fibres made before the benchmarks (NE pair 0).
  if (!s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_SELECT,
                              std::string("select ") + kFibreColumns + " from tFiber order by cID limit " +
                                  std::to_string(kBatch * kBatches),
                              dao::no_param, cursor)
           .IsOK())
    return out;
  while (cursor.FetchNextRow()) {
    std::vector<std::unique_ptr<std::string>> row;
    // NULL is kept apart from an empty string, so the raw inserts can write back the same values.
    for (int c = 0; c < kFibreColumnCount; ++c)
      row.emplace_back(cursor.IsNull(c) ? nullptr : new std::string(cursor.GetValue(c).AsText()));
    out.rows.push_back(std::move(row));
  }
  return out;
}

// Builds the value groups of a multi-row insert. With three columns, two rows would give
// "($1,$2,$3),($4,$5,$6)" for PostgreSQL, and one row "(?,?,?)" for SQLite.
std::string Placeholders(int rows, bool pg) {
  std::string sql;
  // Runs on across the rows, since PostgreSQL numbers the parameters over the whole statement;
  // RawInsertPostgres fills its flat value array in the same order.
  int n = 0;
  for (int r = 0; r < rows; ++r) {
    sql += r ? ",(" : "(";
    for (int c = 0; c < kFibreColumnCount; ++c)
      sql += (c ? "," : "") + (pg ? "$" + std::to_string(++n) : std::string("?"));
    sql += ")";
  }
  return sql;
}

// Stores the rows one at a time through a single prepared statement, with a commit after every
// kBatch rows. With `fair` set, AskEnds runs before each insert and inside the timed part.
void RawInsertSqlite(benchmark::State& state, bool fair) {
  const Rows data = ReadBack();
  sqlite3* db = nullptr;
  // Opens the database file of the installation itself. "where 0" selects no rows, so the copy
  // takes over the columns but neither data nor indexes, and later repetitions find it already
  // there.
  if (sqlite3_open((g_dataDir + "/inventorydb.db").c_str(), &db) != SQLITE_OK ||
      sqlite3_exec(db, "create table if not exists tFiberRaw as select * from tFiber where 0", nullptr, nullptr,
                   nullptr) != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails. The message belongs to that handle,
    // so it is read before the close; closing a null handle does nothing.
    state.SkipWithError(db ? sqlite3_errmsg(db) : "no database");
    sqlite3_close(db);
    return;
  }
  // Up to ten seconds of waiting for a lock held by another connection to the file, instead of
  // failing at once.
  sqlite3_busy_timeout(db, 10000);
  // Prepared by ReadPortSqlite at its first call and then reused. In the raw measure it stays
  // null, which sqlite3_finalize accepts.
  sqlite3_stmt* port = nullptr;
  const auto readPort = [&](unsigned long ne, int slot, const std::string& cli, std::string& why) {
    return lwbench::ReadPortSqlite(db, port, ne, slot, cli, why);
  };
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(
      db, (std::string("insert into tFiberRaw(") + kFibreColumns + ") values " + Placeholders(1, false)).c_str(), -1,
      &st, nullptr);
  int64_t items = 0;
  std::string why;
  // Summed by hand for Record, so that emptying the table between iterations stays out of the
  // rate.
  double secs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Without an explicit transaction SQLite would commit after each row, and the measure would be
    // mostly the cost of commits.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    for (const auto& row : data.rows) {
      // In the raw measure the test stops at `fair` and nothing is asked.
      if (fair && !AskEnds(row, readPort, why)) {
        state.SkipWithError(why.c_str());
        break;
      }
      // SQLite numbers parameters from 1, hence c + 1. NULL has to be bound explicitly because a
      // reset keeps the old bindings, and the previous row's value would be stored again.
      // SQLITE_STATIC makes no copy, which holds because `data` lives until the function returns.
      for (int c = 0; c < kFibreColumnCount; ++c)
        if (row[c])
          sqlite3_bind_text(st, c + 1, row[c]->c_str(), static_cast<int>(row[c]->size()), SQLITE_STATIC);
        else
          sqlite3_bind_null(st, c + 1);
      if (sqlite3_step(st) != SQLITE_DONE) {
        state.SkipWithError(sqlite3_errmsg(db));
        break;
      }
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(st);
      ++items;
      // With 4000 rows the commits fall after rows 1000, 2000, 3000 and 4000. The last one opens
      // another, empty transaction, which the commit after the loop closes.
      if (items % kBatch == 0) {
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
      }
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    secs += Since(start);
    // Keeps the cleanup out of the time the benchmark library reports; `secs` has already been
    // taken.
    state.PauseTiming();
    sqlite3_exec(db, "delete from tFiberRaw", nullptr, nullptr, nullptr);
    state.ResumeTiming();
  }
  // Both statements go before the connection, since sqlite3_close refuses to close while a
  // statement is still open.
  sqlite3_finalize(st);
  sqlite3_finalize(port);
  sqlite3_close(db);
  Record(state, fair ? "fair reference" : "raw insert", secs, items);
}

// The counterpart of RawInsertSqlite, but with one multi-row statement per kBatch rows. No
// transaction is opened, so each statement commits by itself, which gives the same 1000 rows per
// commit.
void RawInsertPostgres(benchmark::State& state, bool fair) {
  const Rows data = ReadBack();
  PGconn* c = PQconnectdb(g_pgConnInfo.c_str());
  // libpq returns a connection object for a failed attempt too; it carries the error text and must
  // still be released with PQfinish.
  if (PQstatus(c) != CONNECTION_OK) {
    state.SkipWithError(PQerrorMessage(c));
    PQfinish(c);
    return;
  }
  // Silences the notice that "if not exists" raises when the table is already there.
  PQclear(PQexec(c, "set client_min_messages = warning"));
  // A plain "like" copies columns and not-null rules but no indexes, so the inserts maintain none.
  PQclear(PQexec(c, "create table if not exists inventorydb.tFiberRaw (like inventorydb.tFiber)"));
  // A prepared statement belongs to its connection, so the flag lives exactly as long as `c`.
  bool portPrepared = false;
  const auto readPort = [&](unsigned long ne, int slot, const std::string& cli, std::string& why) {
    return lwbench::ReadPortPostgres(c, portPrepared, ne, slot, cli, why);
  };
  int64_t items = 0;
  std::string why;
  double secs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Steps through the rows in portions: 4000 rows give four of 1000, while 2500 would give 1000,
    // 1000 and 500.
    for (size_t first = 0; first < data.rows.size(); first += kBatch) {
      const size_t n = std::min<size_t>(kBatch, data.rows.size() - first);
      bool asked = true;
      // Asks about the whole portion before inserting it and stops at the first failure. In the
      // raw measure `asked` simply stays true.
      for (size_t r = first; fair && asked && r < first + n; ++r) asked = AskEnds(data.rows[r], readPort, why);
      if (!asked) {
        state.SkipWithError(why.c_str());
        break;
      }
      // Row after row in one flat array, matching the numbering from Placeholders. A null pointer
      // is how libpq takes NULL, and the others point into `data`.
      std::vector<const char*> values;
      for (size_t r = first; r < first + n; ++r)
        for (int col = 0; col < kFibreColumnCount; ++col)
          values.push_back(data.rows[r][col] ? data.rows[r][col]->c_str() : nullptr);
      // PostgreSQL accepts at most 65535 parameters in a statement, so kBatch * kFibreColumnCount
      // must stay within that when either grows.
      const std::string sql = std::string("insert into inventorydb.tFiberRaw(") + kFibreColumns + ") values " +
                              Placeholders(static_cast<int>(n), true);
      PGresult* res =
          PQexecParams(c, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
      // Status and message are read before PQclear, which frees them.
      const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
      if (!ok) state.SkipWithError(PQresultErrorMessage(res));
      PQclear(res);
      if (!ok) break;
      items += static_cast<int64_t>(n);
    }
    secs += Since(start);
    state.PauseTiming();
    PQclear(PQexec(c, "delete from inventorydb.tFiberRaw"));
    state.ResumeTiming();
  }
  PQfinish(c);
  Record(state, fair ? "fair reference" : "raw insert", secs, items);
}

// The command's ratio to each reference.
void Summary() {
  // Without a rate for the command there is nothing to compare, and a reference without one is
  // passed over below.
  auto command = g_rates.find("command");
  if (command == g_rates.end()) return;
  for (const char* kind : {"raw insert", "fair reference"}) {
    auto reference = g_rates.find(kind);
    if (reference == g_rates.end()) continue;
    tolva_bench::PrintPairedRatios("11534909 on " + g_backend, "the command", command->second, kind, reference->second);
  }
}

// The NEs of the network: "ADM-0", "ADM-1", ...
std::string Nes() {
  std::string nes;
  for (int i = 0; i < kNes; ++i)
    nes += std::string(i ? "," : "") + R"({ "neID": )" + std::to_string(kNeA + i) + R"(, "name": "ADM-)" +
           std::to_string(i) + R"(", "type": "adm" })";
  return nes;
}

// The process set-up of one back end; false with the reason printed.
struct Setup {
  // Declared first and so destroyed last, after the server and processes whose files lie in it.
  tolva_test::TempDir dir;
  std::unique_ptr<tolva_test::NatsServer> nats;
  tolva_test::ChildProcess nemgr, nemgmt, mc, host;
  backuptest::Nginx nginx;
  std::string root, conf;

  // The order follows what each part needs: the transport first, then the NE manager whose handle
  // the management centre's table contains, then this process, the database and the network, and
  // the inventory process at the end. The first failure ends the set-up.
  bool Start(const std::string& backend) {
    // One install: this process, its peers and the inventory process sign
    // and verify under one key.
    ZetoKeyStore::Instance().SetPath(dir.File("keys/tolva.key"));
    nats.reset(new tolva_test::NatsServer(dir.Path(), true));
    if (!nats->Start()) return Fail("cannot start nats-server", "");
    const std::string natsConf = nats->WriteDeployFile();
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(natsConf) != 0) return Fail("no NATS settings", "");
    const std::string lib = "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir();
    // Slot, type, name and domain repeat those of the network text further down; a change to one
    // has to be made in the other.
    std::string boards;
    for (int i = 0; i < kNes; ++i)
      boards += std::string(i ? "," : "") + R"({"neID": )" + std::to_string(kNeA + i) +
                R"(, "slot": 1, "shelf": -1, "type": 101, "name": "SL64", "domains": [1]})";
    tolva_test::WriteFile(dir.File("nemgr.json"), "{\"boards\": [" + boards + "]}");
    // A started process is not yet a ready one, so the ready file is awaited as well. Its content
    // is read a few steps further on.
    if (!nemgr.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "nemgrpeer"},
                     {"APP_CONF_FILE=" + natsConf, "APP_ROOT=" + dir.Path(), "NEMGRPEER_PROC=2301",
                      "NEMGRPEER_SCRIPT=" + dir.File("nemgr.json"), "NEMGRPEER_READY=" + dir.File("nemgr.ready"), lib},
                     dir.File("nemgr.out")) ||
        !WaitFor([&] { return tolva_test::FileExists(dir.File("nemgr.ready")); }, 20000))
      return Fail("the NE manager does not start", dir.File("nemgr.out"));
    // The NE management service the inventory process asks at start.
    if (!tolva_test::StartNeManagementStandIn(nemgmt,
                                              {"APP_CONF_FILE=" + natsConf, "APP_ROOT=" + dir.Path(),
                                               "NEMGRPEER_SCRIPT=" + dir.File("nemgr.json")},
                                              dir.File("nemgmt.ready"), dir.File("nemgmt.out")))
      return Fail("the NE management service does not start", dir.File("nemgmt.out"));
    // The first line of the ready file is the handle. It goes into tables.json unquoted, so it
    // must be valid JSON as it stands.
    std::string handle = tolva_test::ReadFile(dir.File("nemgr.ready"));
    handle = handle.substr(0, handle.find('\n'));
    std::string devices;
    for (int i = 0; i < kNes; ++i)
      devices += std::string(i ? "," : "") + R"({"devId": )" + std::to_string(kNeA + i) +
                 R"(, "neType": 21, "managers": [{"procId": 2301, "handle": )" + handle + "}]}";
    tolva_test::WriteFile(dir.File("tables.json"), "{\"devices\": [" + devices + "]}");
    if (!mc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                  {"APP_CONF_FILE=" + natsConf, "SIMMC_TABLES=" + dir.File("tables.json"),
                   "SIMMC_READY=" + dir.File("mc.ready"), lib},
                  dir.File("mc.out")) ||
        !WaitFor([&] { return tolva_test::FileExists(dir.File("mc.ready")); }, 20000))
      return Fail("the management centre does not start", dir.File("mc.out"));
    // Uses the NATS settings loaded above, so it cannot move ahead of them.
    if (!InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true)) return Fail("cannot join the transport", "");
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 8, 2);
    if (mgr->InitEnv() == 0) return Fail("no task manager", "");
    app->TMInsertTaskMgr(mgr, false);
    g_requester = new Requester(mgr);
    // A second task manager for the progress reports, apart from the one that holds the Requester.
    // Its number 6 is repeated in RegisterRawCmd below.
    auto* reports = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 6, 1);
    if (reports->InitEnv() == 0) return Fail("no task manager", "");
    app->TMInsertTaskMgr(reports, false);
    // Registered before the inventory process is started, so the handler is in place when the
    // first report arrives.
    ZetoTaskCreator::Instance()->RegisterRawCmd(VUDO_util::ZETO_PROGRESS_REPORT_CMD, 6, nullptr, &OnProgress);

    // The closing slash matters: "var/db" here and "var/log" in Env() are appended directly.
    root = dir.Path() + "/inst/";
    g_dataDir = root + "var/db";
    if (!tolva_test::InstallPackageTree(root)) return Fail("cannot make the installation", "");
    // Started before the deployment file is written, because the file contains its address.
    if (!nginx.Start(dir)) return Fail("cannot start nginx", "");
    conf = dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(
        conf, backend, g_dataDir,
        R"("defaultDatabase": "MCDB", "nats": { "url": ")" + nats->Url() +
            R"(" }, "web": { "bind": "127.0.0.1", "port": 0 }, "rest": { "url": ")" + nginx.Base("dm1") + R"(" })");
    if (!why.empty()) return Fail(why, "");
    // Env() uses `root` and `conf`, so both must be set by now.
    std::string output;
    if (tolva_test::RunToEnd(
            {tolva_test::BinaryPath("tolva-dbinit"), "--conf", conf, "--sql", tolva_test::LibraryDir() + "/sql"}, Env(),
            dir.File("dbinit.out"), 120000, output) != 0)
      return Fail("tolva-dbinit fails: " + output, "");
    // Replaces the NATS-only settings in this process with the full deployment, so that the
    // sessions opened here, ReadBack's among them, reach the database being measured.
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0 || ns_hostinv::EnsureTables() != 0)
      return Fail("no database", "");
    // 4 * 1000 + 10 = 4010 ports per board: one for each fibre of a pair, and ten to spare.
    const std::string ports = std::to_string(kBatch * kBatches + 10);
    const std::string network = R"({"neTypes": {"adm": { "neType": 21, "typeName": "ADM-64", "domains": [1],
        "fiberSync": false, "boards": [ { "slot": 1, "name": "SL64", "boardType": 101, "domains": [1],
        "ports": { "count": )" + ports +
                                R"(, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "STM" } } ] } },
      "nes": [)" + Nes() + "]}";
    long nes = 0;
    std::string error;
    if (ns_hostinv::LoadNetworkText(network, nes, error) != 0) return Fail("the network does not load: " + error, "");
    const std::string out = dir.File("stockhost.out");
    // The start counts as done when the running line appears in the process's output, so that text
    // must stay in step with what the process prints.
    if (!host.Start({tolva_test::BinaryPath("tolva-launch"), "stockhost"}, Env(), out) ||
        !WaitFor([&] { return Contents(out).find("stockhost: process 3023 running") != std::string::npos; }, 90000))
      return Fail("the inventory process does not start", out);
    return true;
  }

  // The key file is the one given to ZetoKeyStore in Start, so child processes sign with the key
  // this process verifies with.
  std::vector<std::string> Env() const {
    return {"APP_ROOT=" + root, "APP_CONF_FILE=" + conf, "_APP_LOG_DIR=" + root + "var/log",
            "TOLVA_KEY_FILE=" + dir.File("keys/tolva.key")};
  }

  // Returns false so that Start can report and leave in one statement. When a log is named, its
  // content is printed after the reason.
  bool Fail(const std::string& why, const std::string& log) {
    std::fprintf(stderr, "%s%s%s\n", why.c_str(), log.empty() ? "" : ":\n", Contents(log).c_str());
    return false;
  }

  void Stop() {
    // The inventory process goes first, while the peers it talks to are still running. Each is
    // waited for before the next gets its signal.
    for (tolva_test::ChildProcess* p : {&host, &mc, &nemgr}) {
      p->Signal(SIGTERM);
      p->Wait(10000);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Takes two path parts off the program's own path: /x/build/bench/bench_linkweave_create becomes
  // /x/build. A value set by the caller is kept.
  if (std::getenv("TOLVA_BINARY_DIR") == nullptr) {
    // readlink writes no terminating zero; one byte is held back, and the string is built from the
    // returned length.
    char buf[PATH_MAX] = {0};
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
    std::string bin = exe.substr(0, exe.rfind('/'));
    setenv("TOLVA_BINARY_DIR", bin.substr(0, bin.rfind('/')).c_str(), 1);
  }
  if (std::getenv("TOLVA_SOURCE_DIR") == nullptr) setenv("TOLVA_SOURCE_DIR", TOLVA_SOURCE_TREE, 1);
  g_backend = tolva_bench::TakeBackend(argc, argv);
  // The parent does no set-up of its own: it runs the children and passes their result on as the
  // exit code.
  if (g_backend.empty()) return tolva_bench::RunEachBackend(argc, argv);
  Setup setup;
  if (!setup.Start(g_backend)) {
    // No PostgreSQL server: nothing to measure on that back end.
    return g_backend == "postgresql" ? 0 : 1;
  }
  if (g_backend == "postgresql") g_pgConnInfo = tolva_test::DbBackend::Get("postgresql", "tolva").ConnInfo();
  // The rows the references store: the command's own, between NE pair 0,
  // made before any measure.
  for (int b = 0; b < kBatches; ++b)
    if (SendCreate(CreateRequest(0, 1 + b * kBatch, kBatch)) != kBatch) {
      // The references replay exactly these rows, so a short batch ends the run, after the started
      // processes have been stopped.
      std::fprintf(stderr, "the references' fibres are not created\n");
      setup.Stop();
      return 1;
    }
  const std::string suffix = g_backend == "sqlite" ? "/sqlite" : "/postgresql";
  // Fixed at four iterations of one command each, so a repetition creates 4000 fibres and uses up
  // exactly one NE pair.
  benchmark::RegisterBenchmark(("BM_Create11534909" + suffix).c_str(), BM_Create11534909)
      ->Iterations(kBatches)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  // Both functions take the same arguments, so one pointer serves the raw and the fair measure;
  // the lambdas copy it and differ in the flag.
  const auto insert = g_backend == "sqlite" ? RawInsertSqlite : RawInsertPostgres;
  benchmark::RegisterBenchmark(("BM_RawInsert" + suffix).c_str(), [insert](benchmark::State& s) { insert(s, false); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  // One pass is enough: 4000 rows with two ends each mean 8000 board queries and 8000 port reads.
  benchmark::RegisterBenchmark(("BM_FairReference" + suffix).c_str(),
                               [insert](benchmark::State& s) { insert(s, true); })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Summary();
  benchmark::Shutdown();
  setup.Stop();
  ZetoAppMgr::Destroy();
  return 0;
}
