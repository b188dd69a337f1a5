// One suite, run on both back ends: SQLite in a temporary data folder and
// PostgreSQL in a fresh database of the cluster named by TOLVA_TEST_PG_CONNINFO.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "DaoTransaction.h"
#include "ZetoHostLog.h"
#include "udao.h"

namespace {

// A record described by the reflection library, as the system's records are.
struct FiberRow {
  int cID = 0;
  std::string cName;
  double cLength = 0;
  // The tests store 5000000001 and up here, values beyond 32 bits, so a column or conversion of
  // the narrower width would show as a changed number.
  long long cDelayTime = 0;
  float cWane = 0;

  // The reflection library gets the slot by reference, together with the record's size, its create
  // and destroy functions and Register. The string passed is the record's name; the fields are
  // added by Register.
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "FiberRow", sizeof(FiberRow), refl::ReflCreateOf<FiberRow>,
                                             refl::ReflDestroyOf<FiberRow>, &Register);
  }
  // The macro takes the member's own identifier, so renaming a member here also renames the field
  // that a statement can ask for.
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, FiberRow, cID);
    REFL_FIELD(ci, a, FiberRow, cName);
    REFL_FIELD(ci, a, FiberRow, cLength);
    REFL_FIELD(ci, a, FiberRow, cDelayTime);
    REFL_FIELD(ci, a, FiberRow, cWane);
  }
};

// A parameter record with a nested member and column vectors.
struct Position {
  int x = 0;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "Position", sizeof(Position), refl::ReflCreateOf<Position>,
                                             refl::ReflDestroyOf<Position>, &Register);
  }
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) { REFL_FIELD(ci, a, Position, x); }
};
struct NoteBuffer {
  // Its field is reached as {pos.x}: the outer member, a dot, the inner field. It holds one value
  // while the vectors beside it hold many, so a list-bound insert uses the same pos.x for each
  // row.
  Position pos;
  // Filled with as many elements as notes in the test, because element i of both goes into row i.
  std::vector<int> ids;
  std::vector<std::string> notes;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "NoteBuffer", sizeof(NoteBuffer), refl::ReflCreateOf<NoteBuffer>,
                                             refl::ReflDestroyOf<NoteBuffer>, &Register);
  }
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, NoteBuffer, pos);
    REFL_FIELD(ci, a, NoteBuffer, ids);
    REFL_FIELD(ci, a, NoteBuffer, notes);
  }
};

// A record with an unsigned 64-bit id, as the NE and NM records have.
struct BigIdRow {
  // Its field names have to stay equal to the "id" and "tag" keys of the maps and sets, because
  // the record goes through the same AddBigId statement as they do.
  unsigned long long id = 0;
  std::string tag;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "BigIdRow", sizeof(BigIdRow), refl::ReflCreateOf<BigIdRow>,
                                             refl::ReflDestroyOf<BigIdRow>, &Register);
  }
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, BigIdRow, id);
    REFL_FIELD(ci, a, BigIdRow, tag);
  }
};

// A record without a description, bound through its layout.
struct NoteRow {
  // ReadRecord and Insert reach these members through the CRecordTraits specialisation below,
  // which pairs each one with a name.
  int id = 0;
  std::string note;
};

}  // namespace

// A specialisation belongs to the namespace of its template, so the unnamed namespace is closed
// before it and opened again after it. It also has to stand before the first use of NoteRow as a
// record, or the general template would already have been chosen.
template <>
struct dao::CRecordTraits<NoteRow> {
  static const dao::CRecordLayout<NoteRow>& Layout() {
    // Built on the first call and kept for the run, so returning a reference is sound and threads
    // calling at once still build it a single time. The strings are the names a statement uses,
    // and the member pointers say where each value lies.
    static const auto layout =
        dao::CRecordLayout<NoteRow>("NoteRow").Field("id", &NoteRow::id).Field("note", &NoteRow::note);
    return layout;
  }
};

namespace {

using tolva_test::ParseConnInfo;

// Gives an open connection which the caller ends with PQfinish, or null after recording a test
// failure. Callers have to test for null before they use the result.
PGconn* AdminConnect(const std::string& conninfo) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    ADD_FAILURE() << "cannot connect to " << conninfo << ": " << PQerrorMessage(c);
    // PQconnectdb hands back an object even when connecting failed, so it has to be freed on this
    // path too. The message above is read first because its text belongs to that object.
    PQfinish(c);
    return nullptr;
  }
  return c;
}

// Runs one text outside the layer under test. firstValue is set on success only: the first column
// of the first row, or an empty text when there are no rows. After a failure it keeps what the
// caller put there, which the polling loops below rely on when they start with a value that means
// "not yet".
bool AdminExec(PGconn* c, const std::string& sql, std::string* firstValue = nullptr) {
  PGresult* r = PQexec(c, sql.c_str());
  // A command such as "create database" answers COMMAND_OK and a query answers TUPLES_OK, so both
  // count as success.
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  if (!ok) ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
  // The value is copied into the string here because PQgetvalue points into the result, which
  // PQclear frees on the next line.
  if (ok && firstValue != nullptr) *firstValue = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
  PQclear(r);
  return ok;
}

// The deployment of one back end, set up on first use and kept for the run.
struct Backend {
  std::string name;
  // Held by pointer so that the map can make an empty Backend before there is a folder. The folder
  // then lives as long as the map entry, that is to the end of the run, since the configuration
  // and the SQLite files lie inside it.
  std::unique_ptr<tolva_test::TempDir> dir;
  std::string confFile;
  std::string pgConnInfo;  // admin connection (PostgreSQL)
  std::string pgDatabase;
  // Together with skipReason this records how the set-up ended. Either one being set makes
  // GetBackend return at once, so neither a success nor a failure is worked out twice.
  bool ready = false;
  std::string skipReason;
};

// Gives the one deployment of a name and sets it up on the first call. The returned reference
// stays valid while other names are added, because a std::map does not move its elements. The lock
// is held during the whole set-up, so a second caller waits for a finished entry instead of seeing
// half of one.
Backend& GetBackend(const std::string& name) {
  static std::map<std::string, Backend> backends;
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  Backend& b = backends[name];
  // A skip reason is remembered like a success: a cluster that cannot be reached is tried once and
  // not again by each later test.
  if (b.ready || !b.skipReason.empty()) return b;
  b.name = name;
  b.dir = std::make_unique<tolva_test::TempDir>();
  std::string dbEntry;
  if (name == "sqlite") {
    dbEntry = R"({ "type": "sqlite", "user": "", "password": "" })";
  } else {
    const char* ci = getenv("TOLVA_TEST_PG_CONNINFO");
    // An empty variable is treated like an unset one, since libpq would take an empty string as a
    // request for its defaults and connect to whatever server those name.
    if (ci == nullptr || *ci == '\0') {
      b.skipReason = "TOLVA_TEST_PG_CONNINFO is not set";
      return b;
    }
    b.pgConnInfo = ci;
    auto kv = ParseConnInfo(ci);
    // The process id keeps runs side by side apart: process 4321 works in tolva_dao_4321. TearDown
    // at the end of the file drops the same name.
    b.pgDatabase = "tolva_dao_" + std::to_string(getpid());
    PGconn* admin = AdminConnect(ci);
    if (admin == nullptr) {
      b.skipReason = std::string("cannot connect to PostgreSQL (") + ci + ")";
      return b;
    }
    // Process ids come round again, so a database of this name may be left from a run that was
    // stopped before its TearDown. Drop and create are sent as two calls because PostgreSQL
    // refuses both inside a transaction block, and several statements in one PQexec text form one.
    AdminExec(admin, "drop database if exists " + b.pgDatabase);
    AdminExec(admin, "create database " + b.pgDatabase);
    PQfinish(admin);
    // A connection string may leave the port out; 5432 is PostgreSQL's standard port.
    std::string port = kv.count("port") ? kv["port"] : "5432";
    // The port goes into the JSON without quotes, as a number, while user, host and database name
    // are quoted strings. Host falls back to the local machine when the connection string has
    // none.
    dbEntry = R"({ "type": "postgresql", "user": ")" + kv["user"] + R"(", "password": "", "accessHost": ")" +
              (kv.count("host") ? kv["host"] : "127.0.0.1") + R"(", "accessPort": )" + port + R"(, "serviceName": ")" +
              b.pgDatabase + R"(" })";
  }
  b.confFile = b.dir->File("deploy.json");
  // The single entry stands under "*", and that is what serves InventoryDB and MCDB in the tests,
  // neither of which has an entry of its own. InventoryDB is the default database, so a bare table
  // name such as tFiber means the table there.
  tolva_test::WriteFile(b.confFile, R"({ "dataDir": ")" + b.dir->Path() + R"(/db", "defaultDatabase": "InventoryDB",
    "databases": { "*": [ )" + dbEntry + R"( ] } })");
  // Set last, after the file is written, so that only a complete deployment is ever handed out as
  // ready.
  b.ready = true;
  return b;
}

// Registers the test statements once per process, however many tests call it. The registering
// object is static and so lives to the end of the run. A failed ASSERT leaves just the lambda,
// which call_once counts as done, so the failure is reported by the first test alone.
void LoadCatalogue() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::string path = tolva_test::SourceDir() + "/host/dao/tests/sql/test_udao.xml";
    static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule reg(path);
    ASSERT_EQ(reg.GetResult(), 0) << path;
  });
}

// Written by CaptureLog and read by the tests, both under g_logMutex. A test that looks for
// something in the log clears the list first where earlier lines would disturb it.
std::vector<std::string> g_logLines;
std::mutex g_logMutex;
// The sink given to ZetoHostLogSetSink. It takes g_logMutex itself, so a test must not hold that
// lock while it runs statements that may log. A line comes out as level, component and text with
// blanks between.
void CaptureLog(int level, const char* component, const char* text) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_logLines.push_back(std::to_string(level) + " " + component + " " + text);
}

// Counts through a statement whose table name is a parameter, so qualified names and bare ones can
// be passed alike. When the query fails or gives no row the answer is -1, which no expected count
// equals.
int64_t CountRows(dao::CSqlSession& s, const std::string& table) {
  dao::CCursorTable c;
  dao::CExecStatus st = s.Select("TestDAO::CountFrom__ExecSql", table, c);
  EXPECT_TRUE(st.IsOK()) << st.GetErrMsg();
  int64_t n = -1;
  if (c.FetchNextRow()) c >> n;
  return n;
}

// The server's process id of the session's connection (PostgreSQL), 0 when
// it cannot be read.
int BackendPid(dao::CSqlSession& s) {
  dao::CExecResult r;
  // The status is looked at before the row, so a dead connection gives 0 and not a leftover value.
  // Callers compare against 0 to tell "could not be read" from a real process id.
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("t", 0, "select pg_backend_pid()", dao::no_param, r);
  int p = 0;
  if (st.IsOK() && r.FetchNextRow()) r >> p;
  return p;
}

// The same for a session of its own.
int AloneBackendPid() {
  // The session ends when the function returns, so its connection is idle again by the time the
  // caller has the number. That is what lets two calls in a row be compared for reuse.
  dao::CSqlSession s;
  return BackendPid(s);
}

class DaoTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Runs before each test. The configuration is loaded again every time because it is held by one
  // instance for the whole process and a test may have put another file in its place. It has to be
  // in place before the first session, which connects according to it.
  void SetUp() override {
    Backend& b = GetBackend(GetParam());
    if (tolva_test::ServiceMissing(b.skipReason)) return;
    ASSERT_EQ(ZETOcommon::SysConfReader::Instance()->LoadFromFile(b.confFile), 0);
    LoadCatalogue();
    dao::CSqlSession s;
    ASSERT_TRUE(s.GetConnectStatus().IsOK()) << s.GetConnectStatus().GetErrMsg();
    // The tests count rows from zero and insert fixed keys, so they depend on this script leaving
    // the tables empty, whatever the test before did with them.
    dao::CExecStatus st = s.ExecAnySql("TestDAO::CreateTables__ExecSql", dao::no_param);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  }
  // Compares with the same word that names the back end in GetBackend and in the list of
  // parameters at INSTANTIATE_TEST_SUITE_P; the three have to agree.
  bool IsPg() const { return GetParam() == "postgresql"; }

  // Inserts one note and expects exactly one affected row. A failed ASSERT returns from this
  // helper only, so the calling test records the failure and goes on.
  static void AddNote(dao::CSqlSession& s, int id, const std::string& note) {
    std::map<std::string, dao::CDbValue> p{{"id", dao::CDbValue::Int(id)}, {"note", dao::CDbValue::Text(note)}};
    dao::CExecStatus st = s.Insert("TestDAO::AddNote__ExecSql", p);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
    EXPECT_EQ(st.GetAffectedRows(), 1);
  }
};

TEST_P(DaoTest, RecordStatementsCreateReadUpdateDelete) {
  dao::CSqlSession s;
  EXPECT_EQ(s.GetDBServerType(), IsPg() ? dao::DB_SERVER_POSTGRESQL : dao::DB_SERVER_SQLITE);
  EXPECT_EQ(dao::GetDBServerType_OnlyForFrame(), s.GetDBServerType());
  for (int i = 1; i <= 3; ++i) {
    FiberRow r;
    r.cID = i;
    r.cName = "fiber-" + std::to_string(i);
    r.cLength = 1.5 * i;
    // Row 2 gets 5000000002, which is more than 32 bits hold; the read below would notice a value
    // cut to its lower half.
    r.cDelayTime = 5000000000LL + i;
    r.cWane = 0.25f * i;
    dao::CExecStatus st = s.Insert("TestDAO::CreateFiber__WrapSql", r);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
    EXPECT_EQ(st.GetAffectedRows(), 1);
  }
  dao::CCursorTable c;
  // A bare value serves as the statement's parameter without a name. The second FetchNextRow
  // further down has to fail, which shows that the key picked exactly one row.
  ASSERT_TRUE(s.Select("TestDAO::GetFiber__WrapSql", 2, c).IsOK());
  ASSERT_TRUE(c.FetchNextRow());
  FiberRow got;
  dao::ReadRecord(c, got);
  EXPECT_EQ(got.cID, 2);
  EXPECT_EQ(got.cName, "fiber-2");
  EXPECT_DOUBLE_EQ(got.cLength, 3.0);
  EXPECT_EQ(got.cDelayTime, 5000000002LL);
  EXPECT_FLOAT_EQ(got.cWane, 0.5f);
  EXPECT_FALSE(c.FetchNextRow());

  got.cName = "renamed";
  got.cLength = 9.75;
  dao::CExecStatus st = s.Update("TestDAO::ModifyFiber__WrapSql", got);
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  EXPECT_EQ(st.GetAffectedRows(), 1);
  // The whole record is passed where a plain id was passed before; its cID is still 2, so the same
  // row is found. The cursor is used a second time, and its new result takes the place of the old
  // one.
  ASSERT_TRUE(s.Select("TestDAO::GetFiber__WrapSql", got, c).IsOK());
  ASSERT_TRUE(c.FetchNextRow());
  int id = 0;
  std::string name;
  double length = 0;
  // Values are taken by position, from the first column on. The row has more columns than are read
  // here, and the rest may be left unread.
  c >> id >> name >> length;
  EXPECT_EQ(id, 2);
  EXPECT_EQ(name, "renamed");
  EXPECT_DOUBLE_EQ(length, 9.75);

  // With row 1 gone, the renamed row 2 and the untouched row 3 are what the column tables below
  // have to show.
  st = s.Delete("TestDAO::DeleteFiber__WrapSql", 1);
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  EXPECT_EQ(st.GetAffectedRows(), 1);

  // Column table: one vector per column, row i in element i.
  std::vector<int> ids;
  // Vectors are bound by position, the first to the first column, and have to outlive the Select
  // that fills them.
  std::vector<std::string> names;
  dao::CColumnTable t;
  t.BindColumn(ids, 100);
  t.BindColumn(names, 100);
  ASSERT_TRUE(s.Select("TestDAO::GetAllFiber__WrapSql__branch_0", dao::no_param, t).IsOK());
  ASSERT_EQ(t.GetRowNum(), 2u);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(names[0], "renamed");
  EXPECT_EQ(ids[1], 3);
  EXPECT_EQ(names[1], "fiber-3");

  // A limit caps the rows read.
  std::vector<int> one;
  dao::CColumnTable limited;
  // The third argument is the limit: two rows would match, one is read.
  limited.BindColumn(one, 0, 1);
  ASSERT_TRUE(s.Select("TestDAO::GetAllFiber__WrapSql__branch_0", dao::no_param, limited).IsOK());
  EXPECT_EQ(limited.GetRowNum(), 1u);
}

TEST_P(DaoTest, CursorRowsOutliveTheSession) {
  // Declared outside the inner block so that it outlives the session. No row is fetched until the
  // session is gone, so the rows must already be held by the cursor and not be waiting on the
  // connection.
  dao::CCursorTable c;
  {
    dao::CSqlSession s;
    NoteRow n;
    n.id = 1;
    n.note = "kept";
    ASSERT_TRUE(s.Insert("TestDAO::AddNote__ExecSql", n).IsOK());
    ASSERT_TRUE(s.Select("TestDAO::FindNote__ExecSql", std::string("kept"), c).IsOK());
  }
  ASSERT_TRUE(c.FetchNextRow());
  NoteRow back;
  // NoteRow has no reflection, so this read goes through the layout of the specialisation above,
  // as the insert of the same record did.
  dao::ReadRecord(c, back);
  EXPECT_EQ(back.id, 1);
  EXPECT_EQ(back.note, "kept");
}

// Results of many rows, read through the cursor (and copies and moves of it
// taken mid-way) and through a column table, come back whole and in order;
// parameter sets past their first few values keep every value.
TEST_P(DaoTest, ManyRowsComeBackWholeThroughCopiesMovesAndColumnTables) {
  dao::CSqlSession s;
  constexpr int kRows = 300;
  std::vector<int> ids;
  std::vector<std::string> notes;
  // The texts differ in length as well as content: row 45 gets "note-45" and five x, row 39 gets
  // 39 of them. A value taken from a neighbouring row or cut short would therefore not match.
  // Multiples of 7 get an empty text, which is turned into NULL below.
  for (int i = 0; i < kRows; ++i) {
    ids.push_back(i);
    notes.push_back(i % 7 == 0 ? std::string() : "note-" + std::to_string(i) + std::string(i % 40, 'x'));
  }
  // Both parameters are lists of 300, so one call writes 300 rows, element i of each list forming
  // row i. The affected rows are the sum over all of them.
  std::map<std::string, dao::CParamValue> lists{{"id", dao::detail::ToParamValue(ids)},
                                                {"note", dao::detail::ToParamValue(notes)}};
  dao::CExecStatus st = s.Insert("TestDAO::AddNote__ExecSql", lists);
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  ASSERT_EQ(st.GetAffectedRows(), kRows);
  // After this the notes of rows 0, 7, 14 and so on are NULL. Reading NULL into a string gives an
  // empty one, so notes[i] still fits and IsNull is needed to tell the two apart.
  ASSERT_TRUE(s.ExecAnySql("TestDAO::ClearNoteOfMultiples__ExecSql", 7).IsOK());

  dao::CCursorTable c;
  ASSERT_TRUE(s.Select("TestDAO::AllNotes__ExecSql", dao::no_param, c).IsOK());
  // A held result knows its size before the first fetch, unlike a streamed one, whose count grows
  // as it is read.
  ASSERT_EQ(c.GetRowCount(), static_cast<size_t>(kRows));
  // Checks the row the cursor stands on. id and note start with values no row has, so a read that
  // leaves them untouched is noticed. It takes the base type, so it serves the cursor and its
  // copies alike.
  auto expectRow = [&](dao::CExecResult& r, int i) {
    int id = -1;
    std::string note = "?";
    r >> id >> note;
    EXPECT_EQ(id, i);
    EXPECT_EQ(note, notes[i]) << "row " << i;
    EXPECT_EQ(r.IsNull(1), i % 7 == 0) << "row " << i;
    EXPECT_TRUE(r.GetValue(2).IsNull());  // past the last column
  };
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(c.FetchNextRow());
    expectRow(c, i);
  }
  // A copy goes on from the row the original is at; the original is unchanged.
  dao::CExecResult copy(c);
  dao::CExecResult assigned;
  assigned = c;
  // One hundred fetches have brought c to row 99, and both copies stand there too, without a fetch
  // of their own.
  EXPECT_EQ(copy.GetValue(0).AsInt64(), 99);
  EXPECT_EQ(assigned.GetValue(0).AsInt64(), 99);
  // Only c moves on here. The copies must still be at row 99 afterwards, which the loops below
  // confirm by starting from 100.
  for (int i = 100; i < 200; ++i) {
    ASSERT_TRUE(c.FetchNextRow());
    expectRow(c, i);
  }
  // The move takes over the position along with the rows, so the first fetch on the new cursor
  // gives row 100.
  dao::CExecResult moved(std::move(copy));
  EXPECT_TRUE(copy.GetValue(0).IsNull());  // a moved-from cursor has no row
  for (int i = 100; i < kRows; ++i) {
    ASSERT_TRUE(moved.FetchNextRow());
    expectRow(moved, i);
  }
  EXPECT_FALSE(moved.FetchNextRow());
  EXPECT_TRUE(moved.GetValue(0).IsNull());
  // This copy has not moved while c and the moved cursor were read, the latter to its end, so its
  // next row is still 100.
  ASSERT_TRUE(assigned.FetchNextRow());
  expectRow(assigned, 100);

  std::vector<int> idColumn;
  std::vector<std::string> noteColumn;
  dao::CColumnTable t;
  // Binding with << follows the order of the columns in the query: id first, then note. NULL notes
  // arrive as empty strings, as they do through the cursor.
  t << idColumn << noteColumn;
  ASSERT_TRUE(s.Select("TestDAO::AllNotes__ExecSql", dao::no_param, t).IsOK());
  ASSERT_EQ(t.GetRowNum(), static_cast<size_t>(kRows));
  for (int i = 0; i < kRows; ++i) {
    EXPECT_EQ(idColumn[i], i);
    EXPECT_EQ(noteColumn[i], notes[i]);
  }

  // Six named values: more than a set holds in place; copies and moves keep them.
  dao::CParamSet p;
  // The insert below asks for id and note alone, so these six names also show that values a
  // statement does not use do no harm.
  for (const char* n : {"a", "b", "c", "d", "e", "f"}) p.Set(n, dao::CParamValue(dao::CDbValue::Text(n)));
  p.Set("id", dao::CParamValue(dao::CDbValue::Int(1000)));
  p.Set("note", dao::CParamValue(dao::CDbValue::Text("eighth")));
  // The set that reaches the statement has been copied once and then moved once. The original p is
  // looked at afterwards to show that neither step took anything from it.
  dao::CParamSet copied(p);
  dao::CParamSet movedSet(std::move(copied));
  ASSERT_TRUE(s.Insert("TestDAO::AddNote__ExecSql", movedSet).IsOK());
  ASSERT_TRUE(s.Select("TestDAO::FindNote__ExecSql", std::string("eighth"), c).IsOK());
  ASSERT_TRUE(c.FetchNextRow());
  EXPECT_EQ(c.GetValue(0).AsInt64(), 1000);
  ASSERT_NE(p.Find("f"), nullptr);
  EXPECT_EQ(p.Find("f")->Scalar().AsText(), "f");
}

// Streamed rows are those a held result gives, in order, whichever way the
// reading goes: to the end; interrupted by other statements on the same
// connection (the rest is read into memory first and nothing is lost);
// abandoned (the connection serves the next statement). A query of no rows
// and a failing query stream as they run held.
TEST_P(DaoTest, StreamedRowsAreTheHeldRowsWhateverRunsMeanwhile) {
  dao::CSqlSession s;
  constexpr int kRows = 500;
  std::vector<int> ids;
  std::vector<std::string> notes;
  for (int i = 0; i < kRows; ++i) {
    // As in the test above, text lengths change from row to row, and multiples of 9 become NULL
    // through the statement that follows. Row 1 is "n1y", the text the second session looks up
    // later.
    ids.push_back(i);
    notes.push_back(i % 9 == 0 ? std::string() : "n" + std::to_string(i) + std::string(i % 50, 'y'));
  }
  std::map<std::string, dao::CParamValue> lists{{"id", dao::detail::ToParamValue(ids)},
                                                {"note", dao::detail::ToParamValue(notes)}};
  ASSERT_TRUE(s.Insert("TestDAO::AddNote__ExecSql", lists).IsOK());
  ASSERT_TRUE(s.ExecAnySql("TestDAO::ClearNoteOfMultiples__ExecSql", 9).IsOK());

  enum Meanwhile { kNothing, kInsertAndSelect, kOtherSession, kAbandon };
  const struct {
    const char* what;
    Meanwhile meanwhile;
    // Counted from 1, because it is compared after the row has been added to got. A 0 therefore
    // never matches and the case runs undisturbed to the end.
    int at;  // rows read before it
  } cases[] = {
      {"read to the end", kNothing, 0},
      {"an insert and a held select on the same connection", kInsertAndSelect, 120},
      {"another session of the thread opened and used", kOtherSession, 1},
      {"the cursor dropped part way", kAbandon, 10},
  };
  // Well above the ids 0 to 499, so notes added on the way sort after the original rows. It also
  // counts the additions: after one insert it is 100001, and 500 + 100001 - 100000 gives the 501
  // rows expected from then on.
  int extra = 100000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows as they stand when the query runs: a row written meanwhile is not among them.
    const size_t before = static_cast<size_t>(kRows + extra - 100000);
    std::vector<std::pair<int64_t, std::string>> got;
    {
      dao::CCursorTable cur;
      // Has to be called before Select, since it decides how the result is fetched.
      cur.StreamRows();
      ASSERT_TRUE(s.Select("TestDAO::AllNotes__ExecSql", dao::no_param, cur).IsOK());
      while (cur.FetchNextRow()) {
        // While streaming, the count is the number of rows read so far, here equal to the rows
        // gathered plus the current one. It keeps that meaning after the rest has been read into
        // memory by an interruption.
        EXPECT_EQ(cur.GetRowCount(), got.size() + 1);
        int64_t id = -1;
        std::string note = "?";
        cur >> id >> note;
        EXPECT_EQ(cur.IsNull(1), id < kRows && id % 9 == 0);
        got.emplace_back(id, note);
        // The interruption happens once, after row number c.at. For all other rows the loop just
        // goes on.
        if (static_cast<int>(got.size()) != c.at) continue;
        if (c.meanwhile == kInsertAndSelect) {
          // Uses the session that is still streaming. The rest of the stream has to be taken off
          // the connection before the insert can run, and the new row must not turn up in the rows
          // still to come.
          AddNote(s, ++extra, "meanwhile");
          dao::CCursorTable held;
          ASSERT_TRUE(s.Select("TestDAO::FindNote__ExecSql", std::string("meanwhile"), held).IsOK());
          ASSERT_TRUE(held.FetchNextRow());
          EXPECT_EQ(held.GetValue(0).AsInt64(), extra);
        } else if (c.meanwhile == kOtherSession) {
          // A second session of this thread shares the connection, so it meets the same unfinished
          // stream as the case above although it is another object.
          dao::CSqlSession other;
          dao::CCursorTable one;
          ASSERT_TRUE(other.Select("TestDAO::FindNote__ExecSql", notes[1], one).IsOK());
          ASSERT_TRUE(one.FetchNextRow());
          EXPECT_EQ(one.GetValue(0).AsInt64(), 1);
        } else if (c.meanwhile == kAbandon) {
          // Leaves with rows still unread. The cursor is destroyed at the end of the block, and
          // the count after it shows that the connection then serves the next statement.
          break;
        }
      }
      EXPECT_TRUE(cur.IsOK()) << cur.GetExecStatus().GetErrMsg();
    }
    // Ten rows for the abandoned case. For the others it is the number that stood in the table
    // when the query began, so the row inserted meanwhile is not counted in its own case but is in
    // those that follow.
    ASSERT_EQ(got.size(), c.meanwhile == kAbandon ? static_cast<size_t>(c.at) : before);
    for (size_t i = 0; i < got.size(); ++i) {
      if (i < static_cast<size_t>(kRows)) {
        EXPECT_EQ(got[i].first, static_cast<int64_t>(i));
        EXPECT_EQ(got[i].second, notes[i]) << "row " << i;
      } else {
        EXPECT_EQ(got[i].second, "meanwhile");
      }
    }
    // The connection is free again and sees every row written meanwhile.
    dao::CCursorTable after;
    ASSERT_TRUE(s.Select("TestDAO::AllNotes__ExecSql", dao::no_param, after).IsOK());
    EXPECT_EQ(after.GetRowCount(), static_cast<size_t>(kRows + extra - 100000));
  }

  dao::CCursorTable none;
  none.StreamRows();
  ASSERT_TRUE(s.Select("TestDAO::FindNote__ExecSql", std::string("no such note"), none).IsOK());
  // An empty result is not an error: no row, a good status and a count of 0. The failing query
  // below also gives no row, so the status is what tells the two apart.
  EXPECT_FALSE(none.FetchNextRow());
  EXPECT_TRUE(none.IsOK());
  EXPECT_EQ(none.GetRowCount(), 0u);

  dao::CCursorTable bad;
  bad.StreamRows();
  EXPECT_FALSE(
      s.ExecSql_OnlyForFrame("stream", dao::SQL_TYPE_SELECT, "select nosuchcolumn from MCDB..tNote", dao::no_param, bad)
          .IsOK());
  EXPECT_FALSE(bad.FetchNextRow());
  EXPECT_FALSE(bad.IsOK());
}

// Values held in place bind like a map's, on the first run (the full path)
// and on later ones (bound at once); a name set again takes its new value; a
// missing value fails the call and writes nothing.
TEST_P(DaoTest, ValueRowsBindLikeMaps) {
  dao::CSqlSession s;
  for (int id = 1; id <= 3; ++id) {
    dao::CValueRow row;
    // Set gives the row back, so calls can be chained. The names are given in another order than
    // id, note, and note is set twice; the size stays 2 because the second value replaces the
    // first.
    row.Set("note", dao::CDbValue::Text("first")).Set("id", dao::CDbValue::Int(id));
    row.Set("note", dao::CDbValue::Text("row-" + std::to_string(id)));
    EXPECT_EQ(row.Size(), 2u);
    dao::CExecStatus st = s.Insert("TestDAO::AddNote__ExecSql", row);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
    EXPECT_EQ(st.GetAffectedRows(), 1);
  }
  dao::CExecStatus st = s.Insert("TestDAO::AddNote__ExecSql", dao::CValueRow().Set("id", dao::CDbValue::Int(9)));
  EXPECT_FALSE(st.IsOK());
  // The message has to name the parameter that is missing. The three rows read afterwards, with no
  // fourth, show that nothing was written by this call.
  EXPECT_NE(st.GetErrMsg().find("note"), std::string::npos) << st.GetErrMsg();
  dao::CCursorTable c;
  ASSERT_TRUE(s.Select("TestDAO::AllNotes__ExecSql", dao::no_param, c).IsOK());
  for (int id = 1; id <= 3; ++id) {
    ASSERT_TRUE(c.FetchNextRow());
    EXPECT_EQ(c.GetValue(0).AsInt64(), id);
    EXPECT_EQ(c.GetValue(1).AsText(), "row-" + std::to_string(id));
  }
  EXPECT_FALSE(c.FetchNextRow());
  dao::CCursorTable one;
  ASSERT_TRUE(s.Select("TestDAO::FindNote__ExecSql", dao::CValueRow().Set("note", dao::CDbValue::Text("row-2")), one)
                  .IsOK());
  ASSERT_TRUE(one.FetchNextRow());
  EXPECT_EQ(one.GetValue(0).AsInt64(), 2);
}

TEST_P(DaoTest, UnsignedIdsKeepEveryBitInBigintColumns) {
  dao::CSqlSession s;
  const uint64_t kTop = UINT64_MAX;
  // The ids lie on both sides of two borders: 2^31, the first value a signed 32-bit number cannot
  // hold, and 2^63 - 1, the last one a bigint holds as a positive number. 2^63 is stored as the
  // smallest bigint and 2^64 - 1 as -1.
  const uint64_t kSigned = static_cast<uint64_t>(INT64_MAX);
  // Each id stored through one parameter form.
  struct Case {
    uint64_t id;
    const char* form;
  } cases[] = {{0, "map"},    {1ull << 31, "set"}, {kSigned, "row"}, {kSigned + 1, "record"},
               {kTop, "map"}, {kTop - 1, "set"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form + std::string(" ") + std::to_string(c.id));
    const std::string tag = "t" + std::to_string(c.id);
    const std::string form = c.form;
    dao::CExecStatus st;
    if (form == "map") {
      std::map<std::string, dao::CDbValue> p{{"id", dao::CDbValue::UInt(c.id)}, {"tag", dao::CDbValue::Text(tag)}};
      st = s.Insert("TestDAO::AddBigId__ExecSql", p);
    } else if (form == "set") {
      dao::CParamSet p;
      // ToDbValue picks the kind of value from the C++ type, here an unsigned 64-bit one, while
      // the map branch names the kind itself through UInt. Both have to end in the same bits.
      p.Set("id", dao::CParamValue(dao::ToDbValue(c.id)));
      p.Set("tag", dao::CParamValue(dao::ToDbValue(tag)));
      st = s.Insert("TestDAO::AddBigId__ExecSql", p);
    } else if (form == "row") {
      st = s.Insert("TestDAO::AddBigId__ExecSql",
                    dao::CValueRow().Set("id", dao::ToDbValue(c.id)).Set("tag", dao::CDbValue::Text(tag)));
    } else {
      BigIdRow r;
      r.id = c.id;
      r.tag = tag;
      st = s.Insert("TestDAO::AddBigId__ExecSql", r);
    }
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  }
  // A second row of an id already stored is the same key.
  EXPECT_FALSE(s.Insert("TestDAO::AddBigId__ExecSql",
                        dao::CValueRow().Set("id", dao::CDbValue::UInt(kTop)).Set("tag", dao::CDbValue::Text("again")))
                   .IsOK());

  // Found by equality, read back whole: as an unsigned variable, AsUInt64 and a record.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    dao::CCursorTable cur;
    ASSERT_TRUE(s.Select("TestDAO::FindBigId__ExecSql", c.id, cur).IsOK());
    ASSERT_TRUE(cur.FetchNextRow());
    EXPECT_EQ(cur.GetValue(0).AsUInt64(), c.id);
    // The same bits read as signed: 2^64 - 1 gives -1, and ids up to 2^63 - 1 are unchanged.
    EXPECT_EQ(cur.GetValue(0).AsInt64(), static_cast<int64_t>(c.id));
    // Starts at 1, which is not among the stored ids, so a variable left unread would be noticed.
    unsigned long long id = 1;
    std::string tag;
    cur >> id >> tag;
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(tag, "t" + std::to_string(c.id));
    BigIdRow r;
    // Reads the row again from its first column although >> has already gone past both; the record
    // does not continue from there.
    dao::ReadRecord(cur, r);
    EXPECT_EQ(r.id, c.id);
    EXPECT_FALSE(cur.FetchNextRow());
  }

  // Joined into a text, the id is the bigint the column holds: run as a text
  // it finds the same row.
  std::string sql;
  // kTop is written into the text as -1, because an unsigned literal of 20 digits would be beyond
  // the bigint range and would not compare with the stored value.
  ASSERT_TRUE(s.JoinAnySql("TestDAO::FindBigId__ExecSql", kTop, sql).IsOK());
  EXPECT_NE(sql.find("id = -1"), std::string::npos) << sql;
  dao::CExecResult joined;
  ASSERT_TRUE(impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame(s, dao::AutoAssembleSqlID(__FILE__, "bigids", __LINE__),
                                                               dao::SQL_TYPE_SELECT, sql, dao::no_param, joined)
                  .IsOK());
  ASSERT_TRUE(joined.FetchNextRow());
  EXPECT_EQ(joined.GetValue(1).AsText(), "t" + std::to_string(kTop));

  // Lists in "in ()": every listed id and nothing else. Ids above 2^63-1 sort
  // first (as the negative bigints they are), those below in their own order.
  const std::vector<uint64_t> order = {kSigned + 1, kTop - 1, kTop, 0, 1ull << 31, kSigned};
  // In bigint order the ids are -9223372036854775808, -2, -1, 0, 2147483648 and
  // 9223372036854775807, which is the sequence set up above. The list asked for here holds 5 as
  // well, which is not stored and so adds nothing.
  dao::CCursorTable in;
  ASSERT_TRUE(s.Select("TestDAO::BigIdsIn__ExecSql", std::vector<uint64_t>{kTop, 0, kSigned + 1, 5}, in).IsOK());
  std::vector<uint64_t> got;
  while (in.FetchNextRow()) got.push_back(in.GetValue(0).AsUInt64());
  EXPECT_EQ(got, (std::vector<uint64_t>{kSigned + 1, kTop, 0}));

  // All rows, held and streamed.
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "streamed" : "held");
    dao::CCursorTable all;
    if (stream) all.StreamRows();
    ASSERT_TRUE(s.Select("TestDAO::AllBigIds__ExecSql", dao::no_param, all).IsOK());
    // The vector is used for both ways of reading, so it has to be emptied before each.
    got.clear();
    while (all.FetchNextRow()) {
      uint64_t id = 0;
      all >> id;
      got.push_back(id);
    }
    EXPECT_EQ(got, order);
  }

  // A list outside "in ()" deletes one row per element.
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame_Impl(
      s, dao::AutoAssembleSqlID(__FILE__, "bigids", __LINE__), dao::SQL_TYPE_DELETE,
      "delete from InventoryDB..tBigId where id = {id}", std::vector<uint64_t>{kTop, kSigned + 1, 1ull << 31});
  // Three of the six stored ids are in the list, each removing one row, so three are left.
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  EXPECT_EQ(st.GetAffectedRows(), 3);
  EXPECT_EQ(CountRows(s, "InventoryDB..tBigId"), 3);
}

TEST_P(DaoTest, ReflectionValuesAndReferencesAsParameters) {
  dao::CSqlSession s;
  int id = 5;
  std::string note = "by reference";
  refl::CRefrence rid, rnote;
  // The reference is told its type and then given the variable's address. It does not own the
  // variable, so id and note have to live until the insert has run.
  rid.GetType().ChangeTypeTo_BasicType(refl::Enum::DT_Int);
  rid.SetObject(&id);
  rnote.GetType().ChangeTypeTo_BasicType(refl::Enum::DT_StdString);
  rnote.SetObject(&note);
  std::map<std::string, refl::CRefrence> byRef{{"id", rid}, {"note", rnote}};
  ASSERT_TRUE(s.Insert("TestDAO::AddNote__ExecSql", byRef).IsOK());
  std::map<std::string, refl::CValue> byValue{{"id", refl::CValue(6)}, {"note", refl::CValue(std::string("v"))}};
  ASSERT_TRUE(s.Insert("TestDAO::AddNote__ExecSql", byValue).IsOK());
  dao::CCursorTable c;
  ASSERT_TRUE(s.Select("TestDAO::FindNote__ExecSql", refl::CValue(std::string("by reference")), c).IsOK());
  ASSERT_TRUE(c.FetchNextRow());
  // No type is given in advance; the values take it from the column, which is why As_int and
  // As_std_string can be asked for afterwards.
  refl::CValue gotId, gotNote;
  c >> gotId >> gotNote;
  EXPECT_EQ(gotId.As_int(), 5);
  EXPECT_EQ(gotNote.As_std_string(), "by reference");

  // A record of column vectors inserts one row per element; a nested member
  // is "member.field".
  NoteBuffer buf;
  // The single 1000 is added to each element of ids, so the rows get the ids 1010, 1011 and 1012.
  // "eleven" is the second element and is therefore found under 1011.
  buf.pos.x = 1000;
  buf.ids = {10, 11, 12};
  buf.notes = {"ten", "eleven", "twelve"};
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame_Impl(
      s, dao::AutoAssembleSqlID(__FILE__, "buffer", __LINE__), dao::SQL_TYPE_INSERT,
      "insert into MCDB..tNote (id, note) values ({ids} + {pos.x}, {notes})", buf);
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  EXPECT_EQ(st.GetAffectedRows(), 3);
  ASSERT_TRUE(s.Select("TestDAO::FindNote__ExecSql", std::string("eleven"), c).IsOK());
  ASSERT_TRUE(c.FetchNextRow());
  c >> gotId;
  EXPECT_EQ(gotId.As_int(), 1011);

  // The statement switch's setting, read as the system reads it.
  refl::CValue v;
  ASSERT_TRUE(impl_dao::CXdaoHelper::GetGlobalSetting("IsEnableXDAOCode", v));
  // Uses the != of the value class on purpose, with a text on the right, instead of comparing for
  // equality. An unknown name answers false.
  EXPECT_FALSE(v != "1");
  EXPECT_FALSE(impl_dao::CXdaoHelper::GetGlobalSetting("NoSuchSetting", v));
}

TEST_P(DaoTest, ValuesAreBoundLiterally) {
  dao::CSqlSession s;
  const std::vector<std::string> notes = {"it's", "O''Brien", "50%_off",     "50Xyoff",
                                          "a_b",  "aXb",      "back\\slash", "'; drop table tNote; --"};
  // The id is the position plus one, so the numbers in the cases below can be counted off in the
  // list above.
  for (size_t i = 0; i < notes.size(); ++i) AddNote(s, static_cast<int>(i + 1), notes[i]);

  for (size_t i = 0; i < notes.size(); ++i) {
    dao::CCursorTable c;
    // A comparison by equality must find the one row and no other: "O''Brien" with two quotes is a
    // text of its own and must not be read as an escaped single one.
    ASSERT_TRUE(s.Select("TestDAO::FindNote__ExecSql", notes[i], c).IsOK());
    ASSERT_TRUE(c.FetchNextRow()) << notes[i];
    int id = 0;
    std::string note;
    c >> id >> note;
    EXPECT_EQ(id, static_cast<int>(i + 1));
    EXPECT_EQ(note, notes[i]);
    EXPECT_FALSE(c.FetchNextRow()) << notes[i];
  }
  // Wildcards in a search text match only themselves.
  struct Case {
    std::string text;
    std::vector<int> ids;
  } cases[] = {{"50%_", {3}}, {"a_b", {5}}, {"%", {3}}, {"'", {1, 2, 8}}, {"\\", {7}}};
  // For "50%_" the answer is 3 alone. Row 4, "50Xyoff", would match as well if the two signs acted
  // as wildcards, just as row 6, "aXb", would for "a_b". The single quote occurs in rows 1, 2 and
  // 8.
  for (const auto& cs : cases) {
    // asSimpleLike puts a % at both ends and a backslash before each special sign, so "a_b"
    // becomes "%a\_b%" and is searched for anywhere in the note.
    std::map<std::string, std::string> p{{"pattern", dao::asSimpleLike(cs.text)}};
    dao::CCursorTable c;
    ASSERT_TRUE(s.Select("TestDAO::LikeNote__ExecSql", p, c).IsOK());
    std::vector<int> got;
    while (c.FetchNextRow()) {
      int id = 0;
      c >> id;
      got.push_back(id);
    }
    EXPECT_EQ(got, cs.ids) << cs.text;
  }
  // The table still exists with all its rows, so the note that looks like a statement was stored
  // and not run.
  EXPECT_EQ(CountRows(s, "MCDB..tNote"), static_cast<int64_t>(notes.size()));

  // The joined text carries quoted, escaped literals: run as a text it finds
  // exactly the same row.
  std::string sql;
  ASSERT_TRUE(s.JoinAnySql("TestDAO::FindNote__ExecSql", notes.back(), sql).IsOK());
  // Three quotes stand at the start: one opens the literal and two stand for the single quote the
  // value begins with.
  EXPECT_NE(sql.find("'''; drop table tNote; --'"), std::string::npos) << sql;
  // A caller's own condition text joins as it stands; values stay literals.
  std::map<std::string, std::string> jp{{"strFilter", "id > 7"}, {"note", notes.back()}};
  // strFilter goes into the text without quotes and note comes as a literal, within the same
  // statement. The statement's text decides which way a parameter is taken, not the caller's map,
  // where both are strings.
  std::string joined;
  ASSERT_TRUE(impl_dao::CSqlSession_Impl::JoinAnySql_Impl(s, "TestDAO::SelectWhere__JoinSql", jp, joined).IsOK());
  EXPECT_NE(joined.find("where id > 7 and note = '''; drop table tNote; --'"), std::string::npos) << joined;
  dao::CExecResult r;
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame(
      s, dao::AutoAssembleSqlID(__FILE__, "ValuesAreBoundLiterally", __LINE__), dao::SQL_TYPE_SELECT, sql,
      dao::no_param, r);
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  // The joined text is run without any parameters, so finding row 8 shows that the quoting inside
  // it is complete.
  ASSERT_TRUE(r.FetchNextRow());
  int id = 0;
  r >> id;
  EXPECT_EQ(id, 8);
}

TEST_P(DaoTest, TextWithANulByteIsKeptWholeOrRefusedNeverCut) {
  dao::CSqlSession s;
  AddNote(s, 1, "abc");
  // The length is given because a string made from the characters alone would end at the NUL. It
  // would then be "abc", exactly the note already stored under id 1, so a value cut on its way
  // would find that row.
  const std::string withNul("abc\0def", 7);
  std::map<std::string, dao::CDbValue> p{{"id", dao::CDbValue::Int(2)}, {"note", dao::CDbValue::Text(withNul)}};
  dao::CExecStatus st = s.Insert("TestDAO::AddNote__ExecSql", p);
  dao::CCursorTable found;
  dao::CExecStatus where = s.Select("TestDAO::FindNote__ExecSql", withNul, found);
  // The two servers differ here by nature, so the test accepts either result but not a third: a
  // value stored or searched for in shortened form.
  if (IsPg()) {
    // PostgreSQL text cannot hold NUL: refused, nothing stored.
    EXPECT_FALSE(st.IsOK());
    EXPECT_NE(st.GetErrMsg().find("NUL"), std::string::npos) << st.GetErrMsg();
    EXPECT_EQ(CountRows(s, "MCDB..tNote"), 1);
    EXPECT_FALSE(where.IsOK());
  } else {
    // SQLite keeps the whole value.
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
    ASSERT_TRUE(where.IsOK()) << where.GetErrMsg();
    ASSERT_TRUE(found.FetchNextRow());
    int id = 0;
    std::string note;
    found >> id >> note;
    EXPECT_EQ(id, 2);
    EXPECT_EQ(note, withNul);
  }
  // Never matched as its prefix.
  while (where.IsOK() && found.FetchNextRow()) {
    int id = 0;
    found >> id;
    EXPECT_NE(id, 1);
  }
  // Bytes with NUL travel whole as binary values on both.
  dao::CExecResult r;
  // Binary values carry their length, so the NUL needs no special treatment and the expectation is
  // the same for both back ends.
  std::map<std::string, dao::CDbValue> bp{{"b", dao::CDbValue::Blob(withNul)}};
  ASSERT_TRUE(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_SELECT, "select {b}", bp, r).IsOK());
  ASSERT_TRUE(r.FetchNextRow());
  EXPECT_EQ(r.GetValue(0).Bytes(), withNul);
}

TEST_P(DaoTest, ServerMessagesQuotingABoundValueAreMasked) {
  {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logLines.clear();
  }
  ZetoHostLogSetSink(CaptureLog);
  dao::CSqlSession s;
  const std::string secret = "Tr0ub4dor-secret";
  // A text where the server wants a number: PostgreSQL quotes the value in
  // its message; a value the server does not quote stays as it is.
  dao::CExecResult r;
  std::map<std::string, dao::CDbValue> p{{"v", dao::CDbValue::Text(secret)}};
  // Both texts have to fail, by different means. PostgreSQL refuses the cast and quotes the value
  // in its message. SQLite would quietly treat the text as a number, so there a missing table
  // provides the error.
  dao::CExecStatus st = s.ExecSql_OnlyForFrame(
      "t", dao::SQL_TYPE_SELECT, IsPg() ? "select 1 + {v}::int" : "select 1 + {v} from no_such_table", p, r);
  // Taken out before the checks, so that nothing is added while the lines are gone through.
  ZetoHostLogSetSink(nullptr);
  EXPECT_FALSE(st.IsOK());
  EXPECT_EQ(st.GetErrMsg().find(secret), std::string::npos) << st.GetErrMsg();
  if (IsPg()) {
    EXPECT_NE(st.GetErrMsg().find("\"***\""), std::string::npos) << st.GetErrMsg();
  }
  std::lock_guard<std::mutex> lock(g_logMutex);
  // Without this the loop below would also pass when nothing had been logged at all.
  EXPECT_FALSE(g_logLines.empty());
  for (const auto& l : g_logLines) EXPECT_EQ(l.find(secret), std::string::npos) << l;
}

TEST_P(DaoTest, ListsInListsAndRowsPerElement) {
  dao::CSqlSession s;
  for (int i = 1; i <= 6; ++i) AddNote(s, i, "n" + std::to_string(i));
  dao::CCursorTable c;
  // The list is given as 5, 2, 4 and the rows come as 2, 4, 5: the order is the statement's and
  // not the list's.
  ASSERT_TRUE(s.Select("TestDAO::NotesIn__ExecSql", std::vector<int>{5, 2, 4}, c).IsOK());
  std::vector<int> got;
  while (c.FetchNextRow()) {
    int id;
    c >> id;
    got.push_back(id);
  }
  EXPECT_EQ(got, (std::vector<int>{2, 4, 5}));
  // An empty list has to give no rows and no error. PostgreSQL does not accept "in ()" with
  // nothing between the parentheses, so the layer cannot simply write out what it was given.
  ASSERT_TRUE(s.Select("TestDAO::NotesIn__ExecSql", std::vector<int>{}, c).IsOK());
  EXPECT_FALSE(c.FetchNextRow());

  ASSERT_TRUE(s.Select("TestDAO::TopNotes__ExecSql", dao::no_param, c).IsOK());
  got.clear();
  while (c.FetchNextRow()) {
    int id;
    c >> id;
    got.push_back(id);
  }
  EXPECT_EQ(got, (std::vector<int>{6, 5}));

  // Vectors outside "in ()" insert one row per element.
  std::map<std::string, std::vector<std::string>> batch{{"varveccName", {"x", "y", "z"}}};
  dao::CExecStatus st = s.Insert("TestDAO::BatchAddCustomer__WrapSql", batch);
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  EXPECT_EQ(st.GetAffectedRows(), 3);
}

TEST_P(DaoTest, StoredProcedureGivesTwoResultSets) {
  dao::CSqlSession s;
  AddNote(s, 1, "first");
  AddNote(s, 2, "second");
  AddNote(s, 3, "third");
  FiberRow r;
  r.cID = 7;
  r.cName = "seven";
  ASSERT_TRUE(s.Insert("TestDAO::CreateFiber__WrapSql", r).IsOK());

  // Three notes are stored and the limit is 2, so the missing third one shows that the parameter
  // reached the procedure.
  std::map<std::string, int> p{{"maxId", 2}};
  dao::CExecResult res;
  dao::CExecStatus st = s.ExecStoredProc("MCDB..ip_GetNotesAndFibers", p, res);
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  // Both result sets are there before the first row is read. The rows of the first have to be read
  // before NextResultSet, which moves the cursor on to the second.
  ASSERT_EQ(res.GetResultSetCount(), 2u);
  std::vector<std::string> notes;
  while (res.FetchNextRow()) {
    int id;
    std::string n;
    res >> id >> n;
    notes.push_back(n);
  }
  EXPECT_EQ(notes, (std::vector<std::string>{"first", "second"}));
  ASSERT_TRUE(res.NextResultSet());
  ASSERT_TRUE(res.FetchNextRow());
  int id;
  std::string name;
  res >> id >> name;
  EXPECT_EQ(id, 7);
  EXPECT_EQ(name, "seven");
  EXPECT_FALSE(res.FetchNextRow());
  // The second set was the last one, so moving on answers false. A loop over the sets can use this
  // as its end.
  EXPECT_FALSE(res.NextResultSet());

  // Without a cursor the result sets stay pending on the session.
  ASSERT_TRUE(s.ExecStoredProc("ip_GetNotesAndFibers", p).IsOK());
  // The call above names the procedure without a database, unlike the first one with "MCDB..", and
  // both reach it. Each FetchResultSet takes one pending set off the session, so the loop ends
  // after two.
  int sets = 0;
  while (s.HasMoreResultSet()) {
    dao::CCursorTable c;
    ASSERT_TRUE(s.FetchResultSet(c).IsOK());
    ++sets;
  }
  EXPECT_EQ(sets, 2);
  EXPECT_FALSE(s.ExecStoredProc("ip_NoSuchProcedure", p).IsOK());
}

TEST_P(DaoTest, TemporaryTableBelongsToItsSession) {
  // Looks from another thread because a further session of this thread would share the connection
  // and so see the table. exists starts as true: if the check itself fails, the answer is
  // "visible" and the caller's expectation fails too.
  auto visibleElsewhere = [] {
    bool exists = true;
    std::thread t([&] {
      dao::CSqlSession other;
      ASSERT_TRUE(other.IsTableExists("tempdb..#tbl_work", exists).IsOK());
      dao::CCursorTable c;
      EXPECT_FALSE(other.Select("TestDAO::CountTemp__ExecSql", dao::no_param, c).IsOK());
    });
    // Joined before exists is read, since the thread writes to that variable by reference.
    t.join();
    return exists;
  };
  {
    dao::CSqlSession s;
    dao::CExecStatus st = s.ExecAnySql("TestDAO::CreateTemp__ExecSql", dao::no_param);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
    std::map<std::string, dao::CDbValue> p{{"id", dao::CDbValue::Int(1)}, {"name", dao::CDbValue::Text("a")}};
    ASSERT_TRUE(s.Insert("TestDAO::FillTemp__ExecSql", p).IsOK());
    dao::CCursorTable c;
    ASSERT_TRUE(s.Select("TestDAO::CountTemp__ExecSql", dao::no_param, c).IsOK());
    ASSERT_TRUE(c.FetchNextRow());
    int n = 0;
    c >> n;
    EXPECT_EQ(n, 1);
    // Starts with the opposite of the expected answer, so a call that leaves it unset does not
    // pass.
    bool exists = false;
    ASSERT_TRUE(s.IsTableExists("tempdb..#tbl_work", exists).IsOK());
    EXPECT_TRUE(exists);
    // Called while s is still open and the table exists, so the answer really is about visibility
    // and not about a table that is already gone.
    EXPECT_FALSE(visibleElsewhere());
  }
  // The next session of the same thread reuses the connection, but the
  // temporary table went with the session that made it.
  dao::CSqlSession next;
  bool exists = true;
  ASSERT_TRUE(next.IsTableExists("tempdb..#tbl_work", exists).IsOK());
  EXPECT_FALSE(exists);
  // Making the table again under the same name would fail if the earlier one were still on the
  // connection.
  EXPECT_TRUE(next.ExecAnySql("TestDAO::CreateTemp__ExecSql", dao::no_param).IsOK());
}

// LIKE gives the same rows on either server: case counts unless both sides
// are folded.
TEST_P(DaoTest, LikeComparesCaseOnBothServers) {
  dao::CSqlSession s;
  dao::CExecResult r;
  auto run = [&](const std::string& sql) {
    dao::CExecStatus st = s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
    EXPECT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
  };
  // Three statements in a single text, separated by semicolons; the layer has to run them all, as
  // the counts below depend on three rows.
  run("insert into tFiber (cID, cName) values (1, 'Plain'); insert into tFiber (cID, cName) values (2, 'plain');"
      "insert into tFiber (cID, cName) values (3, 'PLAIN')");
  // The names are 'Plain', 'plain' and 'PLAIN'. '%pla%' finds the second alone, while '%a%' finds
  // the first two, whose a is small. SQLite by itself ignores case for plain letters in LIKE, so
  // without the layer's doing the first count would be 3 there.
  const std::pair<const char*, long> cases[] = {{"cName like '%pla%'", 1},
                                                {"cName like 'PLAIN'", 1},
                                                {"upper(cName) like upper('%pla%')", 3},
                                                {"cName like '%a%'", 2}};
  for (const auto& [where, want] : cases) {
    run(std::string("select count(*) from tFiber where ") + where);
    ASSERT_TRUE(r.FetchNextRow()) << where;
    EXPECT_EQ(r.GetValue(0).AsInt64(), want) << where;
  }
}

TEST_P(DaoTest, OneAndTwoDotNamesReachTheSameTable) {
  dao::CSqlSession s;
  dao::CExecResult r;
  auto run = [&](const std::string& sql) {
    dao::CExecStatus st = s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
    EXPECT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
  };
  run("insert into InventoryDB..tFiber (cID, cName) values (41, 'two dots')");
  run("insert into InventoryDB.tFiber (cID, cName) values (42, 'one dot')");
  run("insert into tFiber (cID, cName) values (43, 'default database')");
  // One row was written through each spelling, and each spelling counts all three.
  for (const char* table : {"InventoryDB..tFiber", "InventoryDB.tFiber", "tFiber"}) {
    EXPECT_EQ(CountRows(s, table), 3) << table;
  }
  run("select f.cName from InventoryDB.tFiber f where f.cID = 42");
  ASSERT_TRUE(r.FetchNextRow());
  std::string name;
  r >> name;
  EXPECT_EQ(name, "one dot");
  // Other databases are separate.
  run("insert into MCDB.tNote (id, note) values (1, 'mc')");
  EXPECT_EQ(CountRows(s, "MCDB..tNote"), 1);
  // The flag again starts with the wrong answer. It is false after the first check, which is the
  // wrong start needed for the second one.
  bool exists = true;
  ASSERT_TRUE(s.IsTableExists("MCDB..tFiber", exists).IsOK());
  EXPECT_FALSE(exists);
  ASSERT_TRUE(s.IsTableExists("InventoryDB.tFiber", exists).IsOK());
  EXPECT_TRUE(exists);

  std::string qualified = "InventoryDB..tFiber";
  dao::CorrectGrammar_ForTableName(qualified);
  // The name is changed in place. For PostgreSQL the database becomes a schema in small letters
  // and the table keeps its spelling; for SQLite just the second dot goes. The result is a valid
  // name to pass in again, as the next line shows.
  EXPECT_EQ(qualified, IsPg() ? "inventorydb.tFiber" : "InventoryDB.tFiber");
  EXPECT_EQ(CountRows(s, qualified), 3);
  std::string temp = "tempdb..#tbl_x";
  dao::CorrectGrammar_ForTableName(temp);
  // The # is dropped and tempdb becomes the server's own name for its temporary schema.
  EXPECT_EQ(temp, IsPg() ? "pg_temp.tbl_x" : "temp.tbl_x");
}

TEST_P(DaoTest, EightThreadsInsertingLoseNothing) {
  constexpr int kThreads = 8, kRows = 10000, kBatch = 500;
  std::atomic<int> failures{0};
  std::string firstError;
  std::mutex errMutex;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // 10000 rows in batches of 500 make 20 transactions per thread. Each batch opens a session
      // of its own, so connections are taken and given back while the other threads write.
      for (int b = 0; b < kRows / kBatch; ++b) {
        dao::CSqlSession s;
        s.BeginTransaction();
        for (int i = 0; i < kBatch; ++i) {
          // Thread 3, batch 2, row 7 gives 3 * 10000 + 2 * 500 + 7 = 31007. No two rows share an
          // id, and together they fill 0 to 79999 without a gap.
          int id = t * kRows + b * kBatch + i;
          std::map<std::string, dao::CDbValue> p{{"id", dao::CDbValue::Int(id)},
                                                 {"note", dao::CDbValue::Text("t" + std::to_string(t))}};
          dao::CExecStatus st = s.Insert("TestDAO::AddNote__ExecSql", p);
          if (!st.IsOK()) {
            std::lock_guard<std::mutex> lock(errMutex);
            // Keeps the first message alone, since later failures are often just its consequences.
            // The counter and the string are changed under the same lock, so they belong together.
            if (failures++ == 0) firstError = st.GetErrMsg();
          }
        }
        dao::CExecStatus st = s.Commit();
        if (!st.IsOK()) {
          std::lock_guard<std::mutex> lock(errMutex);
          if (failures++ == 0) firstError = st.GetErrMsg();
        }
      }
    });
  }
  // All threads have ended before firstError is read, so that read needs no lock.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0) << firstError;
  dao::CSqlSession s;
  EXPECT_EQ(CountRows(s, "MCDB..tNote"), kThreads * kRows);
  dao::CExecResult r;
  ASSERT_TRUE(
      s.ExecSql_OnlyForFrame("t", 0, "select count(distinct id), min(id), max(id) from MCDB..tNote", dao::no_param, r)
          .IsOK());
  ASSERT_TRUE(r.FetchNextRow());
  int64_t distinct = 0, lo = -1, hi = -1;
  r >> distinct >> lo >> hi;
  // 80000 different ids with 0 as the least and 79999 as the greatest can only be the complete
  // range. A lost row and a doubled one could cancel out in the plain count but not here.
  EXPECT_EQ(distinct, kThreads * kRows);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, kThreads * kRows - 1);
}

// Transactions and single writes of several threads, through sessions of
// two databases (two connections per thread), wait for each other and all
// get through: a committed or rolled-back transaction lets the others go on,
// and a thread reading through its second connection inside its own
// transaction does not wait for itself.
TEST_P(DaoTest, WritersOfTwoDatabasesTakeTurnsAndAllGetThrough) {
  constexpr int kThreads = 8, kRounds = 40, kNotes = 5;
  std::atomic<int> failures{0};
  std::string firstError;
  std::mutex errMutex;
  // Notes a failure instead of ending the thread, so one refused statement does not change how
  // many rounds the others meet.
  auto check = [&](const dao::CExecStatus& st) {
    if (st.IsOK()) return;
    std::lock_guard<std::mutex> lock(errMutex);
    if (failures++ == 0) firstError = st.GetErrMsg();
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        // Odd threads write single rows without a transaction, even ones write transactions of
        // five notes, so the two kinds of writer compete throughout.
        if (t % 2 == 1) {
          dao::CSqlSession s("MCDB");
          check(s.Insert("TestDAO::AddCustomer__WrapSql",
                         std::map<std::string, dao::CDbValue>{{"in_customer_m_name", dao::CDbValue::Text("c")}}));
          continue;
        }
        dao::CSqlSession s;
        // The ids inserted below are made of thread, round and note: thread 4, round 12, note 3 is
        // 4123. Rounds stay under 100 and notes under 10, so the parts do not run into each other.
        check(s.BeginTransaction());
        for (int i = 0; i < kNotes; ++i)
          check(s.Insert("TestDAO::AddNote__ExecSql",
                         std::map<std::string, dao::CDbValue>{{"id", dao::CDbValue::Int(t * 1000 + r * 10 + i)},
                                                              {"note", dao::CDbValue::Text("n")}}));
        {
          // Opened on the other database while this thread's transaction is still open, so the
          // thread holds two connections at once. The table read here is being written by the odd
          // threads, not by this transaction.
          dao::CSqlSession other("MCDB");
          dao::CCursorTable c;
          check(other.Select("TestDAO::CountFrom__ExecSql", std::string("InventoryDB..tCustomer"), c));
        }
        // Rounds 3, 7, 11 and so on are rolled back, 10 of the 40. Either ending has to let the
        // waiting writers continue.
        check(r % 4 == 3 ? s.Rollback() : s.Commit());
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0) << firstError;
  dao::CSqlSession s;
  // Four threads keep 30 rounds of 5 notes each, 600 rows. The other four wrote one customer in
  // each of 40 rounds, 160 rows.
  EXPECT_EQ(CountRows(s, "MCDB..tNote"), kThreads / 2 * (kRounds - kRounds / 4) * kNotes);
  EXPECT_EQ(CountRows(s, "InventoryDB..tCustomer"), kThreads / 2 * kRounds);
}

// Processes starting together make their tables together: every connection
// that runs "create ... if not exists" for the same table at the same moment
// succeeds, inside a transaction or not, and the transaction goes on.
TEST_P(DaoTest, TablesMadeByManyConnectionsAtOnceAreMadeOnce) {
  constexpr int kThreads = 8, kRounds = 12;
  std::mutex m;
  std::condition_variable cv;
  int waiting = 0, round = 0;
  // A meeting point used once per round. The last thread to arrive resets the count, raises the
  // round and wakes the others. They wait for the round to change and not for the count, because a
  // quick thread may already be counting itself in for the next round. All eight have to arrive
  // every time, so the thread body must not leave its loop early.
  auto together = [&] {
    std::unique_lock<std::mutex> lock(m);
    const int mine = round;
    if (++waiting == kThreads) {
      waiting = 0;
      ++round;
      cv.notify_all();
    } else {
      // Testing the round in the predicate also covers wake-ups without a notification.
      cv.wait(lock, [&] { return round != mine; });
    }
  };
  std::atomic<int> failures{0};
  std::string firstError;
  auto check = [&](const dao::CExecStatus& st, const std::string& what) {
    if (st.IsOK()) return;
    // The same mutex as the meeting point, which is fine because together has released it before
    // any statement runs.
    std::lock_guard<std::mutex> lock(m);
    if (failures++ == 0) firstError = what + ": " + st.GetErrMsg();
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        const std::string table = "tMadeAtOnce" + std::to_string(r);
        dao::CSqlSession s;
        const bool inTx = t % 2 == 1;
        // Placed before the transaction begins, so that starting it and creating the table fall
        // together on all connections.
        together();
        if (inTx) check(s.BeginTransaction(), "begin");
        dao::CExecResult none;
        check(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY,
                                     "create table if not exists " + table + " (id int primary key, note varchar(20))",
                                     dao::no_param, none),
              "create " + table);
        // (Two transactions making one index and then writing to its table
        // would deadlock on the table itself, whatever makes the index.)
        if (!inTx)
          check(s.ExecSql_OnlyForFrame(
                    "t", dao::SQL_TYPE_ANY,
                    "create index if not exists iMadeAtOnce" + std::to_string(r) + " on " + table + " (note)",
                    dao::no_param, none),
                "index " + table);
        // The thread number is the key, so eight threads make eight different rows in one table.
        // For those in a transaction the insert also shows that the create before it left the
        // transaction usable.
        check(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY,
                                     "insert into " + table + " (id, note) values (" + std::to_string(t) + ", 'n')",
                                     dao::no_param, none),
              "insert " + table);
        if (inTx) check(s.Commit(), "commit");
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0) << firstError;
  dao::CSqlSession s;
  // Eight rows in each table mean that all threads met the same table and none lost its row to a
  // second creation.
  for (int r = 0; r < kRounds; ++r) EXPECT_EQ(CountRows(s, "tMadeAtOnce" + std::to_string(r)), kThreads);
}

TEST_P(DaoTest, TransactionsStandOrFallTogether) {
  {
    dao::CSqlSession s;
    ASSERT_TRUE(s.BeginTransaction().IsOK());
    AddNote(s, 1, "rolled back");
    AddNote(s, 2, "rolled back");
    ASSERT_TRUE(s.Rollback().IsOK());
    // Counted on the same session after the rollback, which shows that it works on without being
    // opened again.
    EXPECT_EQ(CountRows(s, "MCDB..tNote"), 0);
    ASSERT_TRUE(s.BeginTransaction().IsOK());
    AddNote(s, 3, "kept");
    ASSERT_TRUE(s.Commit().IsOK());
    EXPECT_EQ(CountRows(s, "MCDB..tNote"), 1);
    ASSERT_TRUE(s.BeginTransaction().IsOK());
    // The session ends at the closing brace with neither commit nor rollback, so note 4 must be
    // missing from the count below.
    AddNote(s, 4, "abandoned");
  }
  dao::CSqlSession s;
  EXPECT_EQ(CountRows(s, "MCDB..tNote"), 1) << "a session ending inside a transaction rolls it back";
  // This session has begun nothing, and a commit without a transaction is an error and not a
  // silent success.
  EXPECT_FALSE(s.Commit().IsOK());
}

// Savepoints: what ran after one is undone by a rollback to it (a failed
// statement included, which on PostgreSQL would otherwise leave the whole
// transaction refusing every further statement and its commit), the
// transaction goes on and commits what it kept; a release keeps the work.
TEST_P(DaoTest, SavepointsUndoOnlyWhatRanAfterThem) {
  // Answers whether the insert worked instead of asserting it, so that a case can expect either
  // result.
  auto tryNote = [](dao::CSqlSession& s, int id) {
    std::map<std::string, dao::CDbValue> p{{"id", dao::CDbValue::Int(id)}, {"note", dao::CDbValue::Text("n")}};
    return s.Insert("TestDAO::AddNote__ExecSql", p).IsOK();
  };
  // A statement on a table that does not exist.
  auto failing = [](dao::CSqlSession& s) {
    return s.ExecAnySql("TestDAO::BrokenTable__ExecSql", dao::no_param).IsOK();
  };
  struct Case {
    std::string what;
    // Runs inside the savepoint "mark", after note 1 and before note 3.
    std::function<void(dao::CSqlSession&)> inside;
    bool rollBack;  // a rollback to the savepoint, else its release
    // The ids in the table at the end. Notes 1 and 3 are written outside the savepoint and stand
    // in all the cases; 2 stays when the savepoint is released.
    std::set<int> kept;
  };
  const std::vector<Case> cases = {
      {"a failed statement is undone and the transaction commits",
       [&](dao::CSqlSession& s) {
         EXPECT_TRUE(tryNote(s, 2));
         EXPECT_FALSE(failing(s));
       },
       true,
       {1, 3}},
      {"a rollback undoes the statements that succeeded after the savepoint",
       [&](dao::CSqlSession& s) { EXPECT_TRUE(tryNote(s, 2)); },
       true,
       {1, 3}},
      {"a release keeps them", [&](dao::CSqlSession& s) { EXPECT_TRUE(tryNote(s, 2)); }, false, {1, 2, 3}},
      {"an inner session's rolled back level is taken back with it",
       [&](dao::CSqlSession&) {
         // The inner session shares the connection and joins the open transaction, so its rollback
         // cannot end that transaction and would otherwise make the outer commit be refused. Going
         // back to the savepoint, which is older than the inner level, has to clear that refusal
         // as well.
         dao::CSqlSession inner;
         ASSERT_TRUE(inner.BeginTransaction().IsOK());
         EXPECT_TRUE(tryNote(inner, 2));
         EXPECT_FALSE(failing(inner));
         ASSERT_TRUE(inner.Rollback().IsOK());
       },
       true,
       {1, 3}},
  };
  for (const Case& c : cases) {
    {
      // Each case starts from fresh tables, made in a session that is closed before the one under
      // test opens.
      dao::CSqlSession s;
      ASSERT_TRUE(s.ExecAnySql("TestDAO::CreateTables__ExecSql", dao::no_param).IsOK());
    }
    dao::CSqlSession s;
    ASSERT_TRUE(s.BeginTransaction().IsOK()) << c.what;
    EXPECT_TRUE(tryNote(s, 1)) << c.what;
    ASSERT_TRUE(s.SetSavepoint("mark").IsOK()) << c.what;
    c.inside(s);
    // Either call ends the case's inner part; the insert of note 3 after it shows that the
    // transaction still takes statements.
    const dao::CExecStatus end = c.rollBack ? s.RollbackToSavepoint("mark") : s.ReleaseSavepoint("mark");
    EXPECT_TRUE(end.IsOK()) << c.what << ": " << end.GetErrMsg();
    EXPECT_TRUE(tryNote(s, 3)) << c.what;
    const dao::CExecStatus commit = s.Commit();
    EXPECT_TRUE(commit.IsOK()) << c.what << ": " << commit.GetErrMsg();
    dao::CExecResult rows;
    ASSERT_TRUE(s.ExecAnySql("TestDAO::AllNotes__ExecSql", dao::no_param, rows).IsOK());
    // A set, so the comparison does not depend on the order of the rows.
    std::set<int> ids;
    while (rows.FetchNextRow()) {
      int id = 0;
      rows >> id;
      ids.insert(id);
    }
    EXPECT_EQ(ids, c.kept) << c.what;
  }
  // Only inside a transaction, with a plain name, and to a savepoint it has.
  dao::CSqlSession s;
  // These are SQLSTATE codes: 25000 for a call that does not fit the state of the transaction,
  // 42602 for an invalid name and 3B001 for an unknown savepoint. There is no branch for the back
  // end, so both have to answer alike.
  EXPECT_EQ(s.SetSavepoint("mark").GetServerCode(), "25000");
  ASSERT_TRUE(s.BeginTransaction().IsOK());
  EXPECT_EQ(s.SetSavepoint("mark; drop table x").GetServerCode(), "42602");
  EXPECT_EQ(s.RollbackToSavepoint("never").GetServerCode(), "3B001");
  // a is set before b. Going back to a ends b, which was set after it, but a itself stays and can
  // still be released.
  ASSERT_TRUE(s.SetSavepoint("a").IsOK());
  ASSERT_TRUE(s.SetSavepoint("b").IsOK());
  ASSERT_TRUE(s.RollbackToSavepoint("a").IsOK());
  EXPECT_EQ(s.ReleaseSavepoint("b").GetServerCode(), "3B001") << "a rollback to a ends b";
  ASSERT_TRUE(s.ReleaseSavepoint("a").IsOK());
  ASSERT_TRUE(s.Commit().IsOK());
  EXPECT_EQ(s.ReleaseSavepoint("a").GetServerCode(), "25000");
}

// One unit of work through RunInTransaction: kept when the writes answer 0,
// nothing of it left when a write fails, the caller answers a code of its
// own, or the commit is refused; the caller's code mapping sees only the
// failed commit.
TEST_P(DaoTest, RunInTransactionKeepsAllOrNothing) {
  // Gives the error code as an int, 0 for success, which is the form RunInTransaction expects from
  // the work it runs.
  auto addFiber = [](dao::CSqlSession& s, int id) {
    FiberRow r;
    r.cID = id;
    r.cName = "fiber-" + std::to_string(id);
    return static_cast<int>(s.Insert("TestDAO::CreateFiber__WrapSql", r).GetErrCode());
  };
  auto addNote = [](dao::CSqlSession& s, int id) {
    std::map<std::string, dao::CDbValue> p{{"id", dao::CDbValue::Int(id)}, {"note", dao::CDbValue::Text("n")}};
    return static_cast<int>(s.Insert("TestDAO::AddNote__ExecSql", p).GetErrCode());
  };
  struct Case {
    std::string what;
    std::function<int(dao::CSqlSession&)> write;
    int mapped;         // the code mapping's answer for a failed begin or commit
    bool expectOK;      // 0 answered and the rows kept
    int expectCode;     // the code answered otherwise (-1: any non-zero)
    bool commitMapped;  // the code mapping was called for the commit
  };
  const std::vector<Case> cases = {
      {"writes that succeed are committed",
       [&](dao::CSqlSession& s) {
         if (int rc = addFiber(s, 1); rc != 0) return rc;
         return addNote(s, 1);
       },
       77, true, 0, false},
      {"a failing write leaves nothing",
       [&](dao::CSqlSession& s) {
         if (int rc = addFiber(s, 1); rc != 0) return rc;
         if (int rc = addNote(s, 1); rc != 0) return rc;
         // Both earlier writes succeeded, so the duplicate key comes when there is something to
         // undo. Its code depends on the server, which is why this case expects any code but 0.
         return addFiber(s, 1);  // duplicate key
       },
       77, false, -1, false},
      {"the caller's own failure leaves nothing",
       [&](dao::CSqlSession& s) {
         if (int rc = addFiber(s, 1); rc != 0) return rc;
         // The note is written and 5 answered anyway. Should the note fail, -2 is answered instead
         // and the check for 5 reports it.
         return addNote(s, 1) == 0 ? 5 : -2;
       },
       77, false, 5, false},
      {"a refused commit leaves nothing and answers the mapped code",
       [&](dao::CSqlSession& s) {
         if (int rc = addFiber(s, 1); rc != 0) return rc;
         // another session of the thread joins, and rolls its level back
         dao::CSqlSession inner;
         // The inner session joins the transaction, and its rollback leaves the outer one open but
         // no longer fit to commit. The lambda still answers 0, so the failure first shows at the
         // commit. That is the step for which the mapping is asked.
         if (!inner.BeginTransaction().IsOK()) return -3;
         if (int rc = addNote(inner, 1); rc != 0) return rc;
         inner.Rollback();
         return 0;
       },
       77, false, 77, true},
      {"a refused commit mapped to 0 is still a failure",
       [&](dao::CSqlSession&) {
         // The same refusal, but the mapping answers 0. A caller must not take that for success,
         // so the layer's own error code is expected in its place.
         dao::CSqlSession inner;
         if (!inner.BeginTransaction().IsOK()) return -3;
         if (int rc = addNote(inner, 1); rc != 0) return rc;
         inner.Rollback();
         return 0;
       },
       0, false, static_cast<int>(dao::DAO_ERR_STATEMENT), true},
  };
  for (const Case& c : cases) {
    {
      dao::CSqlSession s;
      ASSERT_TRUE(s.ExecAnySql("TestDAO::CreateTables__ExecSql", dao::no_param).IsOK());
    }
    bool commitMapped = false;
    int rc = 0;
    {
      dao::CSqlSession s;
      // Asked only about steps that failed, which the first expectation checks. The flag is kept
      // once set, so a later call for another step cannot clear it.
      rc = dao::RunInTransaction(s, c.write, [&](dao::TransactionStep step, const dao::CExecStatus& st) {
        EXPECT_FALSE(st.IsOK()) << c.what;
        commitMapped = commitMapped || step == dao::TransactionStep::kCommit;
        return c.mapped;
      });
      // Holds for all the cases: kept, undone or refused, the session is left without an open
      // transaction.
      EXPECT_FALSE(s.InTransaction()) << c.what;
    }
    if (c.expectOK)
      EXPECT_EQ(rc, 0) << c.what;
    else if (c.expectCode == -1)
      EXPECT_NE(rc, 0) << c.what;
    else
      EXPECT_EQ(rc, c.expectCode) << c.what;
    EXPECT_EQ(commitMapped, c.commitMapped) << c.what;
    dao::CSqlSession s;
    // Both tables are counted, since the writes go to two databases and have to stand or fall as
    // one.
    EXPECT_EQ(CountRows(s, "InventoryDB..tFiber"), c.expectOK ? 1 : 0) << c.what;
    EXPECT_EQ(CountRows(s, "MCDB..tNote"), c.expectOK ? 1 : 0) << c.what;
  }
  // A write that takes no session: the thread's other sessions join.
  dao::CSqlSession s;
  // Here the work has no parameter and opens its own session. That one is in the same thread, so
  // it joins the transaction of s and its note is committed with it.
  EXPECT_EQ(dao::RunInTransaction(
                s, [&] {
                  dao::CSqlSession other;
                  return addNote(other, 2);
                },
                [](dao::TransactionStep, const dao::CExecStatus&) { return 1; }),
            0);
  EXPECT_EQ(CountRows(s, "MCDB..tNote"), 1);
}

TEST_P(DaoTest, IdentityColumnNumbersRowsAndAcceptsImportedIds) {
  // Opens a session for each name, so the numbering has to be carried by the table and not by the
  // connection.
  auto add = [](const std::string& name) {
    dao::CSqlSession s;
    std::map<std::string, std::string> p{{"in_customer_m_name", name}};
    dao::CExecStatus st = s.Insert("TestDAO::AddCustomer__WrapSql", p);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  };
  add("a");
  add("b");
  // Switch, insert with its own id and switch back on separate sessions.
  {
    // Each of the three import steps runs in a session of its own, so the switch made here must
    // still hold when the next session inserts.
    dao::CSqlSession s;
    ASSERT_TRUE(s.ExecAnySql("TestDAO::ImportCustomer__ExecSql", dao::no_param).IsOK());
  }
  {
    dao::CSqlSession s;
    std::map<std::string, dao::CDbValue> p{{"id", dao::CDbValue::Int(100)}, {"name", dao::CDbValue::Text("imp")}};
    dao::CExecStatus st = s.Insert("TestDAO::ImportCustomer__ExecSql_2", p);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  }
  {
    dao::CSqlSession s;
    dao::CExecStatus st = s.ExecAnySql("TestDAO::ImportCustomer__ExecSql_3", dao::no_param);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  }
  // The imported row carries 100, and the next number has to be 101. Going on with 3 would in time
  // run into the imported id.
  add("c");
  dao::CSqlSession s;
  std::vector<int> ids;
  std::vector<std::string> names;
  dao::CColumnTable t;
  t << ids << names;
  ASSERT_TRUE(s.Select("TestDAO::CustomerIDs__ExecSql", dao::no_param, t).IsOK());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 100, 101}));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "imp", "c"}));
}

// One statement run again and again (later runs take a shorter way than the
// first) with maps, sets and lists keeps every value as passed: empty texts
// are not NULL, NULL is NULL; a later call without a value fails and runs
// nothing. Rows read back the same on every read, numbers at the ends of
// their range included.
TEST_P(DaoTest, RepeatedStatementsKeepEveryValue) {
  dao::CSqlSession s;
  // The map is kept and changed between calls, as a caller's loop would do it. id starts as NULL
  // and is set in place; note stays an empty text, which must not turn into NULL on the later
  // runs.
  std::map<std::string, dao::CDbValue> m{{"id", dao::CDbValue()}, {"note", dao::CDbValue::Text("")}};
  for (int id : {-5, -6, -7}) {
    m["id"].SetInt(id);
    dao::CExecStatus st = s.Insert("TestDAO::AddNote__ExecSql", m);
    ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
    EXPECT_EQ(st.GetAffectedRows(), 1);
  }
  m["id"].SetInt(7);
  // The same parameter changes its kind from text to NULL between two runs of one statement, so
  // what was learned on the first run must not be taken as fixed.
  m["note"] = dao::CDbValue();
  ASSERT_TRUE(s.Insert("TestDAO::AddNote__ExecSql", m).IsOK());
  // Two rows with id 8 are expected, so this table does not treat id as a key.
  for (int i = 0; i < 2; ++i) {
    dao::CParamSet p;
    p.Set("id", dao::CParamValue(dao::CDbValue::Int(8)));
    p.Set("note", dao::CParamValue(dao::CDbValue::Text("set")));
    ASSERT_TRUE(s.Insert("TestDAO::AddNote__ExecSql", p).IsOK());
  }
  dao::CExecStatus st = s.Insert("TestDAO::AddNote__ExecSql", std::map<std::string, dao::CDbValue>{{"id", dao::CDbValue::Int(9)}});
  EXPECT_FALSE(st.IsOK());
  EXPECT_NE(st.GetErrMsg().find("no value for parameter \"note\""), std::string::npos) << st.GetErrMsg();
  std::map<std::string, dao::CParamValue> lists{{"id", dao::detail::ToParamValue(std::vector<int>{10, 11})},
                                                {"note", dao::detail::ToParamValue(std::vector<std::string>{"a", "b"})}};
  st = s.Insert("TestDAO::AddNote__ExecSql", lists);
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  EXPECT_EQ(st.GetAffectedRows(), 2);

  struct Row {
    int id;
    bool null;
    std::string note;
  };
  // In the order of the ids, which turns the first three round: they were inserted as -5, -6, -7.
  // Id 9 is missing because its call failed.
  const std::vector<Row> want = {{-7, false, ""}, {-6, false, ""}, {-5, false, ""}, {7, true, ""},
                                 {8, false, "set"}, {8, false, "set"}, {10, false, "a"}, {11, false, "b"}};
  // Read twice to show that a repeated query gives the same rows as its first run.
  for (int read = 0; read < 2; ++read) {
    dao::CCursorTable c;
    ASSERT_TRUE(s.Select("TestDAO::AllNotes__ExecSql", dao::no_param, c).IsOK());
    ASSERT_EQ(c.GetRowCount(), want.size());
    for (const Row& w : want) {
      ASSERT_TRUE(c.FetchNextRow());
      int id = 0;
      std::string note = "?";
      c >> id >> note;
      EXPECT_EQ(id, w.id);
      EXPECT_EQ(c.IsNull(1), w.null) << "id " << w.id;
      EXPECT_EQ(note, w.note) << "id " << w.id;
    }
    EXPECT_FALSE(c.FetchNextRow());
  }

  dao::CCursorTable c;
  // The smallest bigint is written as a subtraction because the minus sign is an operator:
  // 9223372036854775808 would be read first, and that is already out of range.
  st = s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_SELECT,
                              "select -9223372036854775807 - 1, 9223372036854775807, -12, '', NULL", dao::no_param, c);
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  ASSERT_TRUE(c.FetchNextRow());
  EXPECT_EQ(c.GetValue(0).AsInt64(), INT64_MIN);
  EXPECT_EQ(c.GetValue(1).AsInt64(), INT64_MAX);
  EXPECT_EQ(c.GetValue(2).AsInt64(), -12);
  // Column 3 is an empty text and column 4 is NULL; both would read as "" into a string, so IsNull
  // has to tell them apart.
  EXPECT_FALSE(c.IsNull(3));
  EXPECT_EQ(c.GetValue(3).AsText(), "");
  EXPECT_TRUE(c.IsNull(4));
}

TEST_P(DaoTest, FailuresGiveAnErrorStatusWithTheServerMessage) {
  dao::CSqlSession s;
  // run is called later, in the loop, and works on the session and the cursor by reference; both
  // are declared before the cases and outlive them.
  struct Case {
    std::string what;
    std::function<dao::CExecStatus()> run;
    std::string message;  // expected text within the message ("" = any)
  };
  dao::CCursorTable c;
  std::vector<Case> cases = {
      {"syntax error",
       [&] { return s.ExecSql_OnlyForFrame("t", 4, "selec * fro InventoryDB..tFiber", dao::no_param, c); },
       "syntax error"},
      {"missing table", [&] { return s.Select("TestDAO::BrokenTable__ExecSql", dao::no_param, c); },
       IsPg() ? "does not exist" : "no such table"},
      {"unknown statement", [&] { return s.ExecAnySql("TestDAO::NoSuchStatement__ExecSql", dao::no_param); },
       "not in any catalogue"},
      {"missing parameter",
       [&] {
         return s.Insert("TestDAO::AddNote__ExecSql", std::map<std::string, int>{{"id", 1}});
       },
       "no value for parameter \"note\""},
      {"name that is not a name",
       [&] { return s.Select("TestDAO::CountFrom__ExecSql", std::string("tNote; drop table tNote"), c); },
       "not a plain table or column name"},
      {"fragment run directly",
       [&] {
         // Both parameters are given, so the refusal is about the statement itself, which is a
         // part to be joined and not complete.
         std::map<std::string, std::string> p{{"strFilter", "1 = 1"}, {"note", "x"}};
         return s.Select("TestDAO::SelectWhere__JoinSql", p, c);
       },
       "can only be joined"},
      {"duplicate key",
       [&] {
         FiberRow r;
         r.cID = 1;
         // The first insert is there to take the key, and the second has to fail on it. It leaves
         // the one row that is counted at the end of the test.
         s.Insert("TestDAO::CreateFiber__WrapSql", r);
         return s.Insert("TestDAO::CreateFiber__WrapSql", r);
       },
       IsPg() ? "duplicate key" : "UNIQUE constraint failed"},
  };
  for (auto& cs : cases) {
    dao::CExecStatus st = cs.run();
    EXPECT_FALSE(st.IsOK()) << cs.what;
    EXPECT_NE(st.GetErrCode(), 0) << cs.what;
    // m_iStatus has to agree with IsOK and the error code, since callers may look at any of the
    // three.
    EXPECT_NE(st.m_iStatus, 0) << cs.what;
    EXPECT_NE(st.GetErrMsg().find(cs.message), std::string::npos) << cs.what << ": " << st.GetErrMsg();
  }
  EXPECT_FALSE(c.IsOK()) << "a cursor keeps the status of its statement";
  // Nothing of the refused statements ran, and the session still works.
  EXPECT_EQ(CountRows(s, "MCDB..tNote"), 0);
  EXPECT_EQ(CountRows(s, "InventoryDB..tFiber"), 1);
}

// A session's connection is the thread's while the session is open, then
// idle for the next session of any thread: sessions open at once on several
// threads each have their own, and no more than 32 stay open when idle.
TEST_P(DaoTest, ConnectionsAreSharedOneSessionAtATimeAndBoundedWhenIdle) {
  if (!IsPg()) GTEST_SKIP() << "backend ids exist on PostgreSQL only";
  // Initialised from left to right, so the second call starts when the first session has ended.
  // Equal numbers therefore mean that the connection was kept and used again.
  int a = AloneBackendPid(), b = AloneBackendPid(), later = 0, during = 0, inner = 0;
  std::thread([&] { later = AloneBackendPid(); }).join();
  EXPECT_NE(a, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, later) << "the idle connection serves another thread";
  {
    dao::CSqlSession outer;
    EXPECT_EQ(BackendPid(outer), a);
    // outer is still open during this call and the thread below, so one of them shows what the
    // same thread gets and the other what a different thread gets.
    inner = AloneBackendPid();
    std::thread([&] { during = AloneBackendPid(); }).join();
  }
  EXPECT_EQ(inner, a) << "a second session of the thread shares its connection";
  EXPECT_NE(during, 0);
  EXPECT_NE(during, a) << "a session open on another thread keeps its connection";

  // 40 sessions open at once on 40 threads: 40 connections, of which at
  // most 32 are kept once all ended (the server's count also holds the idle
  // connections of the other databases, as many before as after).
  PGconn* admin = AdminConnect(GetBackend("postgresql").pgConnInfo);
  ASSERT_NE(admin, nullptr);
  // Counted from outside through the admin connection, since the layer does not report how many
  // connections it keeps.
  const std::string count =
      "select count(*) from pg_stat_activity where datname = '" + GetBackend("postgresql").pgDatabase + "'";
  std::string before, after;
  AdminExec(admin, count, &before);
  constexpr int kThreads = 40;
  std::mutex m;
  std::condition_variable cv;
  int open = 0;
  std::set<int> pids;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      dao::CSqlSession s;
      const int p = BackendPid(s);
      std::unique_lock<std::mutex> lock(m);
      // The set drops repeats, so 40 entries at the end prove 40 different connections in use at
      // the same time.
      pids.insert(p);
      ++open;
      cv.notify_all();
      // Keeps the session open until all 40 are. The wait gives up after 30 seconds, so a thread
      // that never got its connection makes the test fail instead of hang. The lock was made after
      // the session and is released before the session ends.
      cv.wait_for(lock, std::chrono::seconds(30), [&] { return open == kThreads; });
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(pids.size(), static_cast<size_t>(kThreads));
  // The server notices a closed connection a little later, so the count is asked again for up to
  // 100 times 20 ms, two seconds in all.
  for (int i = 0; i < 100; ++i) {
    AdminExec(admin, count, &after);
    if (std::stoi(after) <= std::stoi(before) + 32) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  PQfinish(admin);
  EXPECT_LE(std::stoi(after), std::stoi(before) + 32);
}

// A child process never uses the connections it inherited: its sessions
// open their own, and the parent's idle one still serves the parent.
TEST_P(DaoTest, AForkedChildOpensConnectionsOfItsOwn) {
  if (!IsPg()) GTEST_SKIP() << "backend ids exist on PostgreSQL only";
  // Leaves one idle connection behind, which the child then inherits as an open socket.
  const int before = AloneBackendPid();
  ASSERT_NE(before, 0);
  int report[2];
  ASSERT_EQ(0, pipe(report));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    const int mine = AloneBackendPid();
    // _exit skips the exit handlers, static destructors and buffered output that belong to the
    // parent. Running those in the child would say goodbye to the server on the inherited
    // connection and repeat the parent's test output.
    _exit(write(report[1], &mine, sizeof mine) == static_cast<ssize_t>(sizeof mine) ? 0 : 1);
  }
  // The parent's copy of the writing end has to be closed before the read. If the child died
  // without writing, the read would otherwise wait for ever; this way it ends at once, childs
  // stays 0 and the checks fail.
  close(report[1]);
  int childs = 0;
  EXPECT_EQ(static_cast<ssize_t>(sizeof childs), read(report[0], &childs, sizeof childs));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(childs, 0);
  EXPECT_NE(childs, before);
  // The same number as before the fork: the child has neither used nor closed the parent's
  // connection.
  EXPECT_EQ(AloneBackendPid(), before);
}

TEST_P(DaoTest, KilledConnectionIsReportedAndReestablished) {
  if (!IsPg()) GTEST_SKIP() << "a connection to kill exists on PostgreSQL only";
  Backend& b = GetBackend("postgresql");
  PGconn* admin = AdminConnect(b.pgConnInfo);
  ASSERT_NE(admin, nullptr);
  // pg_terminate_backend only sends a signal, so the lambda asks until the process has left the
  // server's list, for at most 200 times 20 ms. Going on earlier could meet a connection that
  // still answers.
  auto kill = [&](int p) {
    AdminExec(admin, "select pg_terminate_backend(" + std::to_string(p) + ")");
    std::string left = "1";
    for (int i = 0; i < 200 && left != "0"; ++i) {
      AdminExec(admin, "select count(*) from pg_stat_activity where pid = " + std::to_string(p), &left);
      if (left != "0") std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(left, "0");
  };
  ZetoHostLogSetSink(CaptureLog);
  int first;
  {
    dao::CSqlSession s;
    // The session ends with the block, so the connection is idle when it is killed.
    first = BackendPid(s);
    ASSERT_NE(first, 0);
  }
  kill(first);
  {
    // Between two sessions: the next one finds the connection gone, reports
    // it and opens a new one before its first statement.
    dao::CSqlSession s;
    // The loss is found when the session opens, not when its first statement fails, and the caller
    // can ask about it. Settings made on the old connection are gone, so a caller that depends on
    // them needs to know.
    EXPECT_TRUE(s.WasReconnected());
    int second = BackendPid(s);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    // Killed in the middle of a session: the statement fails with the
    // server's message; the next session works again.
    kill(second);
    // Within a session the layer does not quietly connect again: earlier statements of the session
    // may have been part of the same work, so the failure is handed to the caller.
    dao::CExecResult r;
    dao::CExecStatus st = s.ExecSql_OnlyForFrame("t", 0, "select 1", dao::no_param, r);
    EXPECT_FALSE(st.IsOK());
    EXPECT_FALSE(st.GetErrMsg().empty());
  }
  {
    dao::CSqlSession s;
    EXPECT_TRUE(s.WasReconnected());
    EXPECT_NE(BackendPid(s), 0);
    EXPECT_EQ(CountRows(s, "MCDB..tNote"), 0);
  }
  ZetoHostLogSetSink(nullptr);
  PQfinish(admin);
  std::lock_guard<std::mutex> lock(g_logMutex);
  int reports = 0;
  for (const auto& l : g_logLines)
    if (l.find("lost") != std::string::npos) ++reports;
  EXPECT_GE(reports, 2);
}

TEST_P(DaoTest, SettingsAndHelpers) {
  std::string v;
  EXPECT_TRUE(impl_dao::CXdaoHelper::GetGlobalSettingText("TestSetting", v));
  EXPECT_EQ(v, "seventeen");
  EXPECT_FALSE(impl_dao::CXdaoHelper::GetGlobalSettingText("NoSuchSetting", v));
  EXPECT_EQ(dao::AutoAssembleSqlID("/a/b/dbapi.cpp", "Execute", 140), "dbapi.cpp:Execute:140");
  std::string cond = " where cID = 1";
  // The word and the blanks are taken off in the caller's string, which is also what is returned.
  // When nothing is left, as in the last of these calls, the second argument comes back instead,
  // so the caller always has a condition to put after "where".
  EXPECT_EQ(dao::Del_where_FromHead(cond, " 1=1 "), "cID = 1");
  EXPECT_EQ(cond, "cID = 1");
  EXPECT_EQ(dao::Del_where_FromHead(std::string("  "), " 1=1 "), " 1=1 ");
  EXPECT_EQ(dao::toupper("abc_D1"), "ABC_D1");
  EXPECT_EQ(dao::asSimpleLike("a%b_c\\"), "%a\\%b\\_c\\\\%");
  // Any address inside a module identifies it, and CountRows serves as one in the test program.
  // The check looks at the text of the path alone.
  std::string path = dao::CataloguePathBesideModule(reinterpret_cast<const void*>(&CountRows), "sql/x.xml");
  EXPECT_NE(path.find("/tests/sql/x.xml"), std::string::npos) << path;
}

TEST_P(DaoTest, ProductPlugInAnswersForTheLayer) {
  // A library that is not there gives null, so the caller can go on without a plug-in.
  EXPECT_EQ(impl_dao::LoadProductInterface("libnosuchproduct.so"), nullptr);
  impl_dao::CProductInterface* product = impl_dao::LoadProductInterface("libudaotestproduct.so");
  ASSERT_NE(product, nullptr) << "the entry point GetProductInterfaceForUDAO is found by its plain name";
  // Loading the library registered the catalogue installed beside it.
  ASSERT_TRUE(dao::HasStatement("TestModuleDAO::Answer__ExecSql"));
  {
    dao::CSqlSession s;
    dao::CCursorTable c;
    // The statement comes from the library's own catalogue, and 41 giving 42 shows that it can be
    // run like those loaded from the test's file.
    ASSERT_TRUE(s.Select("TestModuleDAO::Answer__ExecSql", 41, c).IsOK());
    ASSERT_TRUE(c.FetchNextRow());
    int answer = 0;
    c >> answer;
    EXPECT_EQ(answer, 42);
  }
  // RTLD_NOLOAD gives a handle to the library already in memory and never loads one, so this
  // handle reads the very counters the layer is changing. It counts as one more reference and is
  // closed at the end.
  void* h = dlopen("libudaotestproduct.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(h, nullptr);
  auto typeQueries = reinterpret_cast<int (*)()>(dlsym(h, "TestProductTypeQueries"));
  auto warnings = reinterpret_cast<int (*)()>(dlsym(h, "TestProductWarnings"));
  ASSERT_TRUE(typeQueries != nullptr && warnings != nullptr);

  // From here on the plug-in answers for the whole process, not just for this test, so it has to
  // be taken out again below.
  impl_dao::SetProductInterface(product);
  {
    // Taken before the first session opens, because opening one is what asks for the server type.
    // The counters run on between tests, so only the difference means anything.
    int before = typeQueries(), warnedBefore = warnings();
    dao::CSqlSession s;
    EXPECT_GT(typeQueries(), before) << "the server type is asked of the plug-in";
    dao::CCursorTable c;
    dao::CExecStatus st = s.Select("TestDAO::BrokenTable__ExecSql", dao::no_param, c);
    EXPECT_EQ(st.GetErrCode(), 0x0B000099) << "a failed statement carries the plug-in's error code";
    EXPECT_GT(warnings(), warnedBefore) << "failures are logged through the plug-in";
    // This name has no entry in the deployment file. The failed connect names "nosuchserver",
    // which the file does not mention either, so the connection data came from the plug-in.
    dao::CSqlSession other("PluginMadeDB");
    EXPECT_FALSE(other.GetConnectStatus().IsOK());
    EXPECT_NE(other.GetConnectStatus().GetErrMsg().find("nosuchserver"), std::string::npos);
  }
  // The inner block has closed its sessions by now, so none of them still works with the plug-in
  // when it is removed.
  impl_dao::SetProductInterface(nullptr);
  dlclose(h);
}

TEST_P(DaoTest, EncipheredPasswordNeedsTheDecipherFunction) {
  if (!IsPg()) GTEST_SKIP() << "SQLite has no login";
  Backend& b = GetBackend("postgresql");
  std::string conf = tolva_test::ReadFile(b.confFile);
  std::string withPassword = conf;
  size_t at = withPassword.find("\"databases\": {");
  ASSERT_NE(at, std::string::npos);
  auto kv = ParseConnInfo(b.pgConnInfo);
  // Put directly behind the opening brace of "databases", so it needs the comma at its end to
  // stand before the entries that follow. It leads to the same test database as "*", but with a
  // password in enciphered form.
  std::string entry = R"("PwDB": [ { "type": "postgresql", "user": ")" + kv["user"] +
                      R"(", "password": "c2OowmL4FNDqtFodak==", "accessHost": ")" +
                      (kv.count("host") ? kv["host"] : "127.0.0.1") + R"(", "accessPort": )" +
                      (kv.count("port") ? kv["port"] : "5432") + R"(, "serviceName": ")" + b.pgDatabase + R"(" } ], )";
  withPassword.insert(at + std::string("\"databases\": {").size(), entry);
  std::string file = b.dir->File("deploy-password.json");
  tolva_test::WriteFile(file, withPassword);
  // Loading replaces the configuration of the whole process. The original file is loaded again at
  // the end of the test.
  ASSERT_EQ(ZETOcommon::SysConfReader::Instance()->LoadFromFile(file), 0);

  // Without a function the password cannot be used, and the session has to say so instead of
  // sending the enciphered text to the server as if it were the password.
  dao::SetPasswordDecipher(nullptr);
  {
    dao::CSqlSession s("PwDB");
    EXPECT_FALSE(s.GetConnectStatus().IsOK());
    const std::string& msg = s.GetConnectStatus().GetErrMsg();
    EXPECT_NE(msg.find("enciphered"), std::string::npos) << msg;
    EXPECT_EQ(msg.find("c2VjcmV0"), std::string::npos) << "the password never appears in a message";
  }
  // Static, so that the lambda below can count without capturing anything.
  static std::atomic<int> calls{0};
  dao::SetPasswordDecipher([](const std::string& enc, std::string& plain) {
    // Answers 0 and fills plain on success, and any other text than the expected one is refused
    // with 1. The count of one after the session shows that a single connect asks once.
    ++calls;
    if (enc != "c2OowmL4FNDqtFodak==") return 1;
    plain = "secret-cipher";
    return 0;
  });
  {
    dao::CSqlSession s("PwDB");
    EXPECT_TRUE(s.GetConnectStatus().IsOK()) << s.GetConnectStatus().GetErrMsg();
    EXPECT_EQ(calls.load(), 1);
  }
  // The function, like the configuration, holds for the whole process and is taken out so that
  // later tests start without it.
  dao::SetPasswordDecipher(nullptr);
  ASSERT_EQ(ZETOcommon::SysConfReader::Instance()->LoadFromFile(b.confFile), 0);
}

// The frame's forms: statements the caller composes, "{member.node}" lists
// of a general record, and tables of the connection named like shared ones.
TEST_P(DaoTest, FrameFormsAndConnectionTables) {
  std::string error;
  ASSERT_EQ(0, dao::LoadCatalogueText(R"(<udao><statement name="FrameDAO::Compose__JoinSql" join="caller"/></udao>)",
                                      "frame test", error))
      << error;
  // A statement the caller composes must not bring a text of its own, so this entry is refused
  // when the catalogue is loaded.
  EXPECT_NE(0,
            dao::LoadCatalogueText(R"(<udao><statement name="FrameDAO::Bad" join="caller">select 1</statement></udao>)",
                                   "frame test", error));
  dao::CSqlSession s;
  std::string text = " SELECT a FROM  t ";
  // text is both input and output. It comes back byte for byte, double blank included, and the
  // parameter it does not use is ignored.
  EXPECT_TRUE(s.JoinAnySql("FrameDAO::Compose__JoinSql", std::map<std::string, std::string>{{"x", "y"}}, text).IsOK());
  EXPECT_EQ(" SELECT a FROM  t ", text);
  // Such a statement can be joined but not run by name, as there is no text of its own to run.
  EXPECT_FALSE(s.ExecAnySql("FrameDAO::Compose__JoinSql", dao::no_param).IsOK());

  ASSERT_TRUE(impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame_Impl(
                  s, "frame", 4, "create table tempdb..frame_rows (a int, b varchar(20))", dao::no_param)
                  .IsOK());
  std::vector<int> a{1, 2, 3};
  std::vector<std::string> b{"x", "it's", "z"};
  refl::CGnlClass rec;
  // b is added before a although the statement asks for {a.node} first: the members are found by
  // name, not by position.
  rec.AddMember("b", b);
  rec.AddMember("a", a);
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame_Impl(
      s, "frame", 1, "insert into tempdb..frame_rows values({a.node},{b.node})",
      static_cast<const refl::CGnlClass&>(rec));
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  dao::CExecResult r;
  ASSERT_TRUE(
      s.ExecSql_OnlyForFrame("frame", 0, "select b from tempdb..frame_rows order by a", dao::no_param, r).IsOK());
  // Ordered by a, which holds 1, 2, 3, so the texts have to come in the order of the vector b.
  // "it's" passes unchanged.
  std::vector<std::string> got;
  while (r.FetchNextRow()) got.push_back(r.GetValue(0).AsText());
  EXPECT_EQ(b, got);
  // The create above has no "if not exists", so a table left behind would make it fail the next
  // time.
  s.DropTable("tempdb..frame_rows");

  // Many rows in one call (several multi-row statements on PostgreSQL): all
  // of them, or none when one is refused.
  ASSERT_TRUE(s.ExecSql_OnlyForFrame("frame", 4, "create table tempdb..frame_many (k int primary key, t varchar(20))",
                                     dao::no_param, r)
                  .IsOK());
  std::vector<int> keys;
  std::vector<std::string> texts;
  for (int i = 0; i < 2500; ++i) {
    keys.push_back(i);
    texts.push_back("t" + std::to_string(i));
  }
  refl::CGnlClass many;
  many.AddMember("k", keys);
  many.AddMember("t", texts);
  const std::string insertMany = "insert into tempdb..frame_many values ( {k.node}, {t.node} )";
  st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame_Impl(s, "frame", 1, insertMany,
                                                             static_cast<const refl::CGnlClass&>(many));
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  EXPECT_EQ(2500, st.GetAffectedRows());
  keys[1800] = 5;  // a duplicate key late in the list
  // All keys but 5 are raised by 10000, so element 0 becomes 10000. Elements 5 and 1800 are both 5
  // then, a key that is also in the table already. The refusal comes late in the list, after many
  // rows that would have been accepted.
  for (int& k : keys) k += k == 5 ? 0 : 10000;
  st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame_Impl(s, "frame", 1, insertMany,
                                                             static_cast<const refl::CGnlClass&>(many));
  EXPECT_FALSE(st.IsOK());
  ASSERT_TRUE(s.ExecSql_OnlyForFrame("frame", 0, "select count(*), max(t) from tempdb..frame_many where k >= 0",
                                     dao::no_param, r)
                  .IsOK());
  ASSERT_TRUE(r.FetchNextRow());
  EXPECT_EQ(2500, r.GetValue(0).AsInt64());
  // max works on text here: "t999" is greater than "t2499" because 9 comes after 2. With the count
  // of 2500 this shows the table as the first insert left it.
  EXPECT_EQ("t999", r.GetValue(1).AsText());
  s.DropTable("tempdb..frame_many");

  // A connection table: every session of the thread sees it, other threads
  // and the shared name do not; dropping it gives the shared name back.
  ASSERT_TRUE(s.ExecSql_OnlyForFrame("frame", 4, "create table tempdb..frame_priv (v int)", dao::no_param, r).IsOK());
  // One row in the shared table, so its count of 1 can be told from the 0 and 2 of the
  // connection's own table.
  ASSERT_TRUE(s.ExecSql_OnlyForFrame("frame", 1, "insert into tempdb..frame_priv values (1)", dao::no_param, r).IsOK());
  const std::string count = "select count(*) from tempdb..frame_priv";
  // The same count as a text and as a catalogue statement: both follow the
  // name to whichever table it means at the time.
  auto Count = [&](dao::CSqlSession& on) {
    // Each way of failing has its own negative answer: -1 for the text, -3 for the catalogue
    // statement, -4 when the two disagree. The thread further down starts from -2, so a count that
    // was never made can be recognised as well.
    dao::CExecResult c, named;
    if (!on.ExecSql_OnlyForFrame("frame", 0, count, dao::no_param, c).IsOK() || !c.FetchNextRow()) return -1;
    if (!on.Select("TestDAO::CountPriv__ExecSql", dao::no_param, named).IsOK() || !named.FetchNextRow()) return -3;
    if (named.GetValue(0).AsInt64() != c.GetValue(0).AsInt64()) return -4;
    return static_cast<int>(c.GetValue(0).AsInt64());
  };
  EXPECT_EQ(1, Count(s));  // parsed while the name is the shared table's
  {
    // own closes while s is still open on the same connection, and the table has to outlast it:
    // later finds it, empty, in place of the shared one.
    dao::CSqlSession own;
    ASSERT_TRUE(
        own.ExecSql_OnlyForFrame("frame", 4, "create temporary table tempdb..frame_priv (v int)", dao::no_param, r)
            .IsOK());
  }
  dao::CSqlSession later;
  EXPECT_EQ(0, Count(later));
  // Written with one dot instead of two, which has to follow the same redirection to the
  // connection's table.
  ASSERT_TRUE(
      later.ExecSql_OnlyForFrame("frame", 1, "insert into tempdb.frame_priv values (5), (6)", dao::no_param, r).IsOK());
  // s was opened before the table existed and had already run both counts, yet it sees the two new
  // rows: the name is resolved again and not remembered.
  EXPECT_EQ(2, Count(s));
  int other = -2;
  std::thread([&] {
    dao::CSqlSession t;
    other = Count(t);
  }).join();
  // The other thread has its own connection, where the name still means the shared table with its
  // single row.
  EXPECT_EQ(1, other);
  // Removes the connection's table alone. The shared one must survive this, which the count of 1
  // confirms; it is dropped by the last line of the test.
  ASSERT_TRUE(later.ExecSql_OnlyForFrame("frame", 4, "drop table tempdb..frame_priv", dao::no_param, r).IsOK());
  EXPECT_EQ(1, Count(s));
  s.DropTable("tempdb..frame_priv");
}

// Statements run again and again with values are kept prepared by the
// connection (PostgreSQL: on the server, at most 128 a connection): the same
// rows come back whatever the values, a schema change made meanwhile by
// another connection or a deallocation of every statement is answered as if
// nothing was kept, and a failure leaves the connection usable.
TEST_P(DaoTest, KeptStatementsGiveTheSameAnswersWithinTheirCap) {
  dao::CSqlSession s;
  auto run = [&s](const std::string& sql, const std::map<std::string, dao::CDbValue>& p, dao::CExecResult& r) {
    return s.ExecSql_OnlyForFrame("kept", dao::SQL_TYPE_ANY, sql, p, r);
  };
  // Turns a result into one text for comparing: commas between the values, a semicolon after each
  // row, and "null" for NULL. Two rows may read "1,n1;3,n3;". A failed statement is recorded and
  // gives an empty text.
  auto ask = [&](const std::string& sql, const std::map<std::string, dao::CDbValue>& p) {
    dao::CExecResult r;
    dao::CExecStatus st = run(sql, p, r);
    EXPECT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
    std::string rows;
    while (r.FetchNextRow()) {
      for (size_t c = 0; c < r.GetColumnCount(); ++c)
        rows += (c ? "," : "") + (r.IsNull(c) ? std::string("null") : r.GetValue(c).AsText());
      rows += ";";
    }
    return rows;
  };
  for (int id = 1; id <= 5; ++id) AddNote(s, id, "n" + std::to_string(id));
  const std::string byId = "select id, note from MCDB..tNote where id = {id} or note = {note} order by id";
  struct Case {
    dao::CDbValue id, note;
    std::string want;
  };
  // In the third case id is NULL. A comparison with NULL is never true, so only the note can
  // match. The kinds of the values change between the runs while the text stays the same, so a
  // statement kept from one run has to accept them in the next.
  const std::vector<Case> cases = {
      {dao::CDbValue::Int(1), dao::CDbValue::Text("n3"), "1,n1;3,n3;"},
      {dao::CDbValue::Int(2), dao::CDbValue::Text("x"), "2,n2;"},
      {dao::CDbValue(), dao::CDbValue::Text("n4"), "4,n4;"},
      {dao::CDbValue::Int(5), dao::CDbValue(), "5,n5;"},
      {dao::CDbValue::Int(9), dao::CDbValue::Text("n2"), "2,n2;"},
  };
  for (int round = 0; round < 3; ++round)
    for (const Case& c : cases) EXPECT_EQ(ask(byId, {{"id", c.id}, {"note", c.note}}), c.want) << "round " << round;

  // Many more texts than the cap, each run often enough to be kept.
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 300; ++i)
      ASSERT_EQ(ask("select {v} + " + std::to_string(i), {{"v", dao::CDbValue::Int(round)}}),
                std::to_string(round + i) + ";");
  // The 300 texts above were run three times each, far more than may be kept, so some have to be
  // given up on the way. The server's view lists the statements of the asking connection alone,
  // which is the one of s.
  if (IsPg()) {
    const std::string kept = ask("select count(*) from pg_prepared_statements", {});
    EXPECT_GT(std::stoi(kept), 0) << "nothing was kept prepared";
    EXPECT_LE(std::stoi(kept), 128);
  }

  // Another connection changes the table's columns: the kept query gives
  // the new row shape.
  const std::string all = "select * from MCDB..tNote where id >= {id} order by id";
  // Run three times first, so that the statement is kept before the table changes.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ask(all, {{"id", dao::CDbValue::Int(4)}}), "4,n4;5,n5;");
  // Done in another thread to get another connection: the layer's side of s cannot know of the
  // change. PostgreSQL refuses a prepared statement whose columns have changed, and the layer has
  // to answer that by preparing anew instead of passing the error on.
  std::thread([] {
    dao::CSqlSession other;
    dao::CExecResult r;
    dao::CExecStatus st =
        other.ExecSql_OnlyForFrame("kept", dao::SQL_TYPE_ANY, "alter table MCDB..tNote add column extra int",
                                   dao::no_param, r);
    EXPECT_TRUE(st.IsOK()) << st.GetErrMsg();
  }).join();
  EXPECT_EQ(ask(all, {{"id", dao::CDbValue::Int(4)}}), "4,n4,null;5,n5,null;");
  EXPECT_EQ(ask(all, {{"id", dao::CDbValue::Int(5)}}), "5,n5,null;");
  if (IsPg()) {
    // Removes the server's prepared statements while the layer still counts on them, so the next
    // call meets a name the server no longer knows.
    ASSERT_EQ(ask("deallocate all", {}), "");
    EXPECT_EQ(ask(all, {{"id", dao::CDbValue::Int(5)}}), "5,n5,null;");
  }

  // A kept insert that fails (a duplicate key), alone and inside a unit of
  // work taken back: the connection goes on with the next statements.
  const std::string add = "insert into InventoryDB..tFiber (cID, cName) values ({id}, {note})";
  // Three good runs come first, so that the failing one below uses the kept statement.
  for (int id = 6; id <= 8; ++id) {
    dao::CExecResult r;
    ASSERT_TRUE(run(add, {{"id", dao::CDbValue::Int(id)}, {"note", dao::CDbValue::Text("k")}}, r).IsOK());
  }
  for (bool inWork : {false, true}) {
    if (inWork) {
      ASSERT_TRUE(s.BeginTransaction().IsOK());
    }
    dao::CExecResult r;
    dao::CExecStatus st = run(add, {{"id", dao::CDbValue::Int(6)}, {"note", dao::CDbValue::Text("dup")}}, r);
    EXPECT_FALSE(st.IsOK());
    // On PostgreSQL a failed statement blocks its transaction until it is rolled back, so this has
    // to come before the count.
    if (inWork) s.Rollback();
    // Rows 6, 7 and 8 and nothing of the duplicate, outside a transaction as well as inside one.
    EXPECT_EQ(ask("select count(*) from InventoryDB..tFiber where cID >= {id}", {{"id", dao::CDbValue::Int(6)}}), "3;");
  }
  dao::CExecResult r;
  ASSERT_TRUE(run(add, {{"id", dao::CDbValue::Int(9)}, {"note", dao::CDbValue::Text("k")}}, r).IsOK());
  EXPECT_EQ(ask("select cID, cName from InventoryDB..tFiber where cID > {id} order by cID", {{"id", dao::CDbValue::Int(7)}}),
            "8,k;9,k;");
  // The very first statement again, after the added column, the deallocation and the failures. It
  // names its columns, so its rows look as they did at the start.
  EXPECT_EQ(ask(byId, {{"id", dao::CDbValue::Int(1)}, {"note", dao::CDbValue::Text("n2")}}), "1,n1;2,n2;");
}

// An insert bound to lists writes one row per element, and an upsert so
// bound leaves the rows one statement per element would (PostgreSQL sends
// the rows together when no two share the conflict key).
TEST_P(DaoTest, ListBoundUpsertsLeaveTheRowsOfOneStatementPerRow) {
  dao::CSqlSession s;
  const std::string update =
      "insert into InventoryDB..tFiber (cID, cName, cLength) values ({id}, {name}, {len})\n"
      "  on conflict (cID) do update set cName = excluded.cName, cLength = excluded.cLength";
  // The value stands in parentheses of its own inside the values list, so the end of the list
  // cannot be found by taking the first closing parenthesis.
  const std::string keep = "insert into InventoryDB..tFiber (cID, cName, cLength) values ({id}, ({name}), {len}) "
                           "on conflict do nothing";
  struct Case {
    const char* what;
    // A reference to one of the two texts above, which are declared before the cases and outlive
    // them.
    const std::string& sql;
    std::vector<int> ids;
    std::vector<std::string> names;
    int64_t affected;
    std::string rows;
  };
  // The cases build on each other, as each list of rows contains what the earlier ones left. In
  // the third, key 5 is given twice: PostgreSQL refuses one statement that would change a row
  // twice, so the rows have to go singly, and all three count. In the fourth, 1 exists already and
  // the second 6 meets the first, so one row is counted.
  const std::vector<Case> cases = {
      {"new rows", update, {1, 2, 3}, {"a", "b", "c"}, 3, "1,a;2,b;3,c;"},
      {"one changed, one new", update, {2, 4}, {"B", "d"}, 2, "1,a;2,B;3,c;4,d;"},
      {"a key twice: the last wins", update, {5, 5, 1}, {"e", "E", "A"}, 3, "1,A;2,B;3,c;4,d;5,E;"},
      {"kept rows", keep, {1, 6, 6}, {"x", "f", "F"}, 1, "1,A;2,B;3,c;4,d;5,E;6,f;"},
  };
  for (const Case& c : cases) {
    // Two lists and one single value: len is repeated for each row, and all rows end with 1.5.
    std::map<std::string, dao::CParamValue> p{{"id", dao::detail::ToParamValue(c.ids)},
                                              {"name", dao::detail::ToParamValue(c.names)},
                                              {"len", dao::CParamValue(dao::CDbValue::Real(1.5))}};
    dao::CExecResult r;
    dao::CExecStatus st = s.ExecSql_OnlyForFrame("upsert", dao::SQL_TYPE_INSERT, c.sql, p, r);
    ASSERT_TRUE(st.IsOK()) << c.what << ": " << st.GetErrMsg();
    EXPECT_EQ(c.affected, st.GetAffectedRows()) << c.what;
    dao::CExecResult rows;
    ASSERT_TRUE(s.ExecSql_OnlyForFrame("upsert", dao::SQL_TYPE_SELECT,
                                       "select cID, cName, cLength from InventoryDB..tFiber order by cID", dao::no_param,
                                       rows)
                    .IsOK());
    std::string got;
    while (rows.FetchNextRow()) {
      int id = 0;
      std::string name;
      double len = 0;
      rows >> id >> name >> len;
      EXPECT_DOUBLE_EQ(1.5, len) << c.what;
      got += std::to_string(id) + "," + name + ";";
    }
    EXPECT_EQ(c.rows, got) << c.what;
  }
}

// On PostgreSQL the rows of a list-bound insert or upsert go in one
// statement, counted here by a statement-level trigger; a key given twice
// keeps one statement per row.
TEST_P(DaoTest, ListBoundUpsertsSendTheirRowsInOneStatement) {
  if (!IsPg()) GTEST_SKIP() << "one statement per row on SQLite";
  dao::CSqlSession s;
  auto run = [&](const std::string& sql) {
    dao::CExecResult r;
    return s.ExecSql_OnlyForFrame("setup", dao::SQL_TYPE_INSERT, sql, dao::no_param, r);
  };
  // Emptied and given its single row again, so the table holds one counter even when it is left
  // from an earlier run.
  ASSERT_TRUE(run("create table if not exists InventoryDB..tStatementCount (n int not null)").IsOK());
  ASSERT_TRUE(run("delete from InventoryDB..tStatementCount").IsOK());
  ASSERT_TRUE(run("insert into InventoryDB..tStatementCount (n) values (0)").IsOK());
  // The function's body is a quoted text, so names inside it are written in the server's form,
  // with the schema in small letters and one dot. It returns null because PostgreSQL ignores the
  // result of a trigger that runs after a statement.
  ASSERT_TRUE(run("create or replace function inventorydb.count_statement() returns trigger language plpgsql as "
                  "'begin update inventorydb.tStatementCount set n = n + 1; return null; end'")
                  .IsOK());
  // A trigger left from an interrupted run would make the create below fail.
  ASSERT_TRUE(run("drop trigger if exists tFiber_statements on inventorydb.tFiber").IsOK());
  // A statement-level trigger fires once per insert, however many rows it brings, and that is what
  // makes the number of statements visible.
  ASSERT_TRUE(run("create trigger tFiber_statements after insert on inventorydb.tFiber "
                  "for each statement execute function inventorydb.count_statement()")
                  .IsOK());
  const std::string upsert =
      "insert into InventoryDB..tFiber (cID, cName, cLength) values ({id}, {name}, {len})\n"
      "  on conflict (cID) do update set cName = excluded.cName, cLength = excluded.cLength";
  const std::string plain = "insert into InventoryDB..tFiber (cID, cName, cLength) values ({id}, {name}, {len})";
  struct Case {
    const char* what;
    const std::string& sql;
    std::vector<int> ids;
    int statements;
  };
  // Id 9003 is written by the first case and met again by the second, so that upsert both changes
  // and adds rows and still goes as one statement. The pair of 9007 cannot share a statement, so 2
  // are expected.
  const std::vector<Case> cases = {
      {"plain insert", plain, {9001, 9002, 9003}, 1},
      {"upsert on a column", upsert, {9003, 9004, 9005, 9006}, 1},
      {"upsert with a key twice", upsert, {9007, 9007}, 2},
  };
  for (const Case& c : cases) {
    // Set back for each case. This is an update of another table, so it does not fire the trigger.
    ASSERT_TRUE(run("update InventoryDB..tStatementCount set n = 0").IsOK());
    std::map<std::string, dao::CParamValue> p{
        {"id", dao::detail::ToParamValue(c.ids)},
        {"name", dao::detail::ToParamValue(std::vector<std::string>(c.ids.size(), "x"))},
        {"len", dao::CParamValue(dao::CDbValue::Real(1.5))}};
    dao::CExecResult r;
    dao::CExecStatus st = s.ExecSql_OnlyForFrame("rows", dao::SQL_TYPE_INSERT, c.sql, p, r);
    ASSERT_TRUE(st.IsOK()) << c.what << ": " << st.GetErrMsg();
    dao::CExecResult count;
    ASSERT_TRUE(s.ExecSql_OnlyForFrame("count", dao::SQL_TYPE_SELECT, "select n from InventoryDB..tStatementCount",
                                       dao::no_param, count)
                    .IsOK());
    int n = -1;
    ASSERT_TRUE(count.FetchNextRow());
    count >> n;
    EXPECT_EQ(c.statements, n) << c.what;
  }
  // The table belongs to the whole suite, so the trigger and the rows are removed and later tests
  // find it as usual.
  EXPECT_TRUE(run("drop trigger tFiber_statements on inventorydb.tFiber").IsOK());
  EXPECT_TRUE(run("delete from InventoryDB..tFiber where cID between 9001 and 9007").IsOK());
}

// A list-bound insert of many rows stores every value as given: texts with
// the characters a bulk load escapes, NULLs, bytes, large and real numbers.
// On PostgreSQL such rows go by the server's bulk load (a statement trigger
// sees the statement that wrote them), except where the load would not give
// the insert's result (a real into an integer column is rounded by the
// insert) or for a few rows; a failing load stores none of its rows and its
// message quotes none of their values.
TEST_P(DaoTest, ManyRowsOfAListBoundInsertKeepEveryValue) {
  dao::CSqlSession s;
  auto run = [&](const std::string& sql) {
    dao::CExecResult r;
    return s.ExecSql_OnlyForFrame("setup", dao::SQL_TYPE_INSERT, sql, dao::no_param, r);
  };
  // Dropping the table takes its trigger along, so the trigger below can be created without a
  // check for an old one.
  ASSERT_TRUE(run("drop table if exists InventoryDB..tMany").IsOK());
  ASSERT_TRUE(run("create table InventoryDB..tMany (id int primary key, t varchar(100), b bytea, r double precision, "
                  "f real, n bigint, k int)")
                  .IsOK());
  if (IsPg()) {
    ASSERT_TRUE(run("create table if not exists InventoryDB..tRoad (road varchar(10))").IsOK());
    ASSERT_TRUE(run("delete from InventoryDB..tRoad").IsOK());
    // Writes down the first four letters of the statement that fired it, in small letters: "copy"
    // for a bulk load and "inse" for an insert.
    ASSERT_TRUE(run("create or replace function inventorydb.note_road() returns trigger language plpgsql as "
                    "'begin insert into inventorydb.tRoad (road) values (left(lower(ltrim(current_query())), 4)); "
                    "return null; end'")
                    .IsOK());
    ASSERT_TRUE(run("create trigger tMany_road after insert on inventorydb.tMany "
                    "for each statement execute function inventorydb.note_road()")
                    .IsOK());
  }
  // A bulk load in text form uses tabs and line ends as separators, the backslash for escapes and
  // \N for NULL. The text "\N" has to come back as these two characters, and the empty text must
  // stay different from NULL.
  const std::vector<std::string> texts = {"tab\there", "two\nlines", "cr\rhere", "back\\slash", "\\N",
                                          "",          "caf\xc3\xa9",  "'quoted'", "end\\"};
  // The length is given because the first byte is NUL, which would otherwise end the string at
  // once.
  const std::string bytes("\0\\\xff\n", 4);
  const std::string insert =
      "insert into InventoryDB..tMany (id, t, b, r, f, n, k) values ({id}, {t}, {b}, {r}, {f}, {n}, {k})";
  struct Case {
    const char* what;
    // The ranges 1 to 20, 101 to 120 and 201 to 203 do not overlap, so each case reads back its
    // own rows alone.
    int first, rows;
    bool realK;
    const char* road;  // PostgreSQL
  };
  const std::vector<Case> cases = {
      {"many rows", 1, 20, false, "copy"},
      {"a real into an integer column", 101, 20, true, "inse"},
      {"a few rows", 201, 3, false, "inse"},
  };
  for (const Case& c : cases) {
    std::vector<dao::CDbValue> id, t, b, r, f, n, k;
    for (int i = 0; i < c.rows; ++i) {
      id.push_back(dao::CDbValue::Int(c.first + i));
      // NULLs are mixed in at rows 4, 9, 14 and 19. "\N", number 4 in the list, is replaced by a
      // NULL the first time but comes round again in row 13, where it is stored as text.
      t.push_back(i % 5 == 4 ? dao::CDbValue() : dao::CDbValue::Text(texts[i % texts.size()]));
      b.push_back(i % 3 == 2 ? dao::CDbValue() : dao::CDbValue::Blob(bytes));
      r.push_back(dao::CDbValue::Real(0.1 * i));
      f.push_back(dao::CDbValue::Real(0.25 * i));
      n.push_back(dao::CDbValue::Int(5000000000LL + i));
      // A real such as 3.25 for an integer column in the second case, whole negative numbers in
      // the others.
      k.push_back(c.realK ? dao::CDbValue::Real(i + 0.25) : dao::CDbValue::Int(-i));
    }
    std::map<std::string, dao::CParamValue> p{
        {"id", dao::CParamValue::List(id)}, {"t", dao::CParamValue::List(t)}, {"b", dao::CParamValue::List(b)},
        {"r", dao::CParamValue::List(r)},   {"f", dao::CParamValue::List(f)}, {"n", dao::CParamValue::List(n)},
        {"k", dao::CParamValue::List(k)}};
    dao::CExecResult none;
    dao::CExecStatus st = s.ExecSql_OnlyForFrame("many", dao::SQL_TYPE_INSERT, insert, p, none);
    ASSERT_TRUE(st.IsOK()) << c.what << ": " << st.GetErrMsg();
    EXPECT_EQ(c.rows, st.GetAffectedRows()) << c.what;
    dao::CExecResult rows;
    std::map<std::string, dao::CDbValue> range{{"a", dao::CDbValue::Int(c.first)},
                                               {"z", dao::CDbValue::Int(c.first + c.rows - 1)}};
    ASSERT_TRUE(s.ExecSql_OnlyForFrame("read", dao::SQL_TYPE_SELECT,
                                       "select id, t, b, r, f, n, k from InventoryDB..tMany "
                                       "where id between {a} and {z} order by id",
                                       range, rows)
                    .IsOK());
    int i = 0;
    for (; rows.FetchNextRow(); ++i) {
      // Ends the test before t[i] and b[i] below could be read past their ends if there were more
      // rows than expected.
      ASSERT_LT(i, c.rows) << c.what;
      EXPECT_EQ(c.first + i, rows.GetValue(0).AsInt64()) << c.what;
      EXPECT_EQ(t[i].IsNull(), rows.GetValue(1).IsNull()) << c.what << " row " << i;
      if (!t[i].IsNull()) {
        EXPECT_EQ(t[i].Bytes(), rows.GetValue(1).AsText()) << c.what << " row " << i;
      }
      EXPECT_EQ(b[i].IsNull(), rows.GetValue(2).IsNull()) << c.what << " row " << i;
      if (!b[i].IsNull()) {
        EXPECT_EQ(bytes, rows.GetValue(2).Bytes()) << c.what << " row " << i;
      }
      EXPECT_DOUBLE_EQ(0.1 * i, rows.GetValue(3).AsDouble()) << c.what << " row " << i;
      EXPECT_FLOAT_EQ(static_cast<float>(0.25 * i), static_cast<float>(rows.GetValue(4).AsDouble())) << c.what;
      EXPECT_EQ(5000000000LL + i, rows.GetValue(5).AsInt64()) << c.what;
      // PostgreSQL rounds a real stored into an integer column.
      if (!c.realK || IsPg()) {
        // Row 3 stored 3.25 and has to read 3. SQLite keeps such a number as a real in an integer
        // column, so for that case the value is not compared there.
        EXPECT_EQ(c.realK ? i : -i, rows.GetValue(6).AsInt64()) << c.what << " row " << i;
      }
    }
    EXPECT_EQ(c.rows, i) << c.what;
    if (IsPg()) {
      dao::CExecResult road;
      ASSERT_TRUE(s.ExecSql_OnlyForFrame("road", dao::SQL_TYPE_SELECT, "select road from InventoryDB..tRoad",
                                         dao::no_param, road)
                      .IsOK());
      ASSERT_TRUE(road.FetchNextRow()) << c.what;
      EXPECT_EQ(c.road, road.GetValue(0).AsText()) << c.what;
      // A second line would mean that the rows were sent in more than one statement. The table is
      // emptied afterwards for the next case.
      EXPECT_FALSE(road.FetchNextRow()) << c.what << ": one statement";
      ASSERT_TRUE(run("delete from InventoryDB..tRoad").IsOK());
    }
  }
  // Rows whose last key is taken: none is stored, and the message names no
  // value of them.
  std::vector<dao::CDbValue> id, t, none;
  // The ids run from 300 to 318, and the last one is 1, stored by the first case. The clash
  // therefore comes when 19 rows have already been accepted. Twenty rows are also what went by
  // bulk load above.
  for (int i = 0; i < 20; ++i) {
    id.push_back(dao::CDbValue::Int(i < 19 ? 300 + i : 1));
    t.push_back(dao::CDbValue::Text("Tr0ub4dor-secret-" + std::to_string(i)));
    none.push_back(dao::CDbValue());
  }
  std::map<std::string, dao::CParamValue> p{
      {"id", dao::CParamValue::List(id)},   {"t", dao::CParamValue::List(t)},    {"b", dao::CParamValue::List(none)},
      {"r", dao::CParamValue::List(none)},  {"f", dao::CParamValue::List(none)}, {"n", dao::CParamValue::List(none)},
      {"k", dao::CParamValue::List(none)}};
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("taken", dao::SQL_TYPE_INSERT, insert, p, r);
  ASSERT_FALSE(st.IsOK());
  // The texts share this beginning, so one search covers them all.
  EXPECT_EQ(std::string::npos, st.GetErrMsg().find("Tr0ub4dor")) << st.GetErrMsg();
  if (IsPg()) {
    // 23505 is the SQLSTATE of a unique violation, so the refusal is for the key and not for
    // something in the way the rows were sent.
    EXPECT_EQ("23505", st.GetServerCode()) << st.GetErrMsg();
  }
  dao::CExecResult left;
  ASSERT_TRUE(s.ExecSql_OnlyForFrame("left", dao::SQL_TYPE_SELECT,
                                     "select count(*) from InventoryDB..tMany where id between 300 and 318",
                                     dao::no_param, left)
                  .IsOK());
  ASSERT_TRUE(left.FetchNextRow());
  EXPECT_EQ(0, left.GetValue(0).AsInt64());
}

// The two strings reach GetBackend and IsPg unchanged and also name the tests, so a back end can
// be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Backends, DaoTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// Names are compared a word at a time with overlapping tails: a name of any
// length matches only its own bytes, wherever a difference lies.
TEST(DaoParams, NamesMatchOnlyWhenEveryByteIsTheSame) {
  // Lengths 1 to 40 lie below, at and above the usual word sizes, so names of a single part, of
  // several, and with overlapping ends are all covered.
  for (size_t len = 1; len <= 40; ++len) {
    std::string name;
    for (size_t i = 0; i < len; ++i) name += static_cast<char>('a' + i % 26);
    dao::CParamSet p;
    p.Set(name, dao::CParamValue(dao::CDbValue::Int(static_cast<int64_t>(len))));
    // The same bytes at another address, so a comparison of pointers would not find it.
    const std::string same(name.data(), name.size());  // another buffer
    ASSERT_NE(p.Find(same), nullptr) << len;
    EXPECT_EQ(p.Find(same)->Scalar().AsInt64(), static_cast<int64_t>(len));
    // Puts a difference at each position in turn; '_' does not occur in the names, so the changed
    // name is always a new one. It is looked up before it is added, when it must not be found.
    for (size_t at = 0; at < len; ++at) {
      std::string other = name;
      other[at] = '_';
      EXPECT_EQ(p.Find(other), nullptr) << len << " " << at;
      // A name made for the call replaces only its own value.
      p.Set(std::string(other), dao::CParamValue(dao::CDbValue::Int(-1)));
    }
    // For length 3 the set now holds abc, _bc, a_c and ab_, that is 4 names. Setting abc again
    // changes its value and not the number.
    EXPECT_EQ(p.Named().size(), len + 1);
    p.Set(std::string(name), dao::CParamValue(dao::CDbValue::Int(7)));
    EXPECT_EQ(p.Named().size(), len + 1);
    EXPECT_EQ(p.Find(name)->Scalar().AsInt64(), 7);
    // A name given as characters, in a buffer longer than the name, is the
    // name up to its end: it replaces the same value.
    char chars[64] = {};
    std::memcpy(chars, name.data(), len);
    p.Set(chars, dao::CParamValue(dao::CDbValue::Int(8)));
    EXPECT_EQ(p.Named().size(), len + 1);
    EXPECT_EQ(p.Find(name)->Scalar().AsInt64(), 8);
    EXPECT_EQ(p.Find(name + "x"), nullptr);
    // Neither a longer name nor a shorter one may match. For length 1 the shorter one is the empty
    // name, which is not found either.
    EXPECT_EQ(p.Find(name.substr(0, len - 1)), nullptr);
  }
}

// A value keeps its list apart and moves its text only when there is one:
// a copy of a set still owns every part of it (lists, the unnamed value, a
// record's name and fields), and a move hands every kind of value over whole.
TEST(DaoParams, CopiesAndMovesKeepEveryPart) {
  const std::string longText(100, 'x');  // beyond any in-place string
  // Builds a set with something in each part: short and long texts, numbers, a filled and an empty
  // list, an unnamed value and a record description. check below goes through the same parts, so a
  // new part has to be added to both.
  auto make = [&] {
    dao::CParamSet p;
    p.Set("short", dao::CParamValue(dao::CDbValue::Text("abc")));
    p.Set("long", dao::CParamValue(dao::CDbValue::Text(longText)));
    p.Set("n", dao::CParamValue(dao::CDbValue::Int(42)));
    p.Set("r", dao::CParamValue(dao::CDbValue::Real(2.5)));
    p.Set("list", dao::CParamValue::List({dao::CDbValue::Int(1), dao::CDbValue::Text("two")}));
    p.Set("none", dao::CParamValue::List({}));
    p.SetUnnamed(dao::CParamValue(dao::CDbValue::Text("unnamed")));
    p.SetRecord("Rec", {"a", "b"});
    return p;
  };
  auto check = [&](const dao::CParamSet& p) {
    EXPECT_EQ(p.Find("short")->Scalar().Bytes(), "abc");
    EXPECT_EQ(p.Find("long")->Scalar().Bytes(), longText);
    EXPECT_EQ(p.Find("n")->Scalar().AsInt64(), 42);
    EXPECT_EQ(p.Find("r")->Scalar().AsDouble(), 2.5);
    ASSERT_TRUE(p.Find("list")->IsList());
    ASSERT_EQ(p.Find("list")->Items().size(), 2u);
    EXPECT_EQ(p.Find("list")->Items()[1].Bytes(), "two");
    EXPECT_TRUE(p.Find("none")->IsList());  // an empty list is still a list
    EXPECT_TRUE(p.Find("none")->Items().empty());
    EXPECT_TRUE(p.HasList());
    ASSERT_TRUE(p.HasUnnamed());
    // A name that is not in the set is answered with the unnamed value. Once a set has none, the
    // same call gives null, as the check on "short" shows after the set has been emptied.
    EXPECT_EQ(p.Find("anything")->Scalar().Bytes(), "unnamed");
    EXPECT_EQ(p.RecordName(), "Rec");
    EXPECT_EQ(p.RecordFields(), (std::vector<std::string>{"a", "b"}));
  };
  // On the heap so that it can be destroyed before the copies are checked. A copy that still
  // pointed into the original would then be reading freed memory.
  std::unique_ptr<dao::CParamSet> original(new dao::CParamSet(make()));
  dao::CParamSet copied(*original);
  dao::CParamSet assigned;
  assigned = *original;
  original.reset();
  check(copied);
  check(assigned);
  dao::CParamSet moved(std::move(copied));
  check(moved);
  // Assigning an empty set over a full one has to clear all parts, the unnamed value and the
  // record's description included.
  assigned = dao::CParamSet();
  EXPECT_FALSE(assigned.HasUnnamed());
  EXPECT_TRUE(assigned.RecordName().empty());
  EXPECT_TRUE(assigned.RecordFields().empty());
  EXPECT_EQ(assigned.Find("short"), nullptr);

  // Values of every kind, moved and move-assigned over values of other kinds.
  for (const dao::CDbValue& v : {dao::CDbValue::Int(-7), dao::CDbValue::Real(0.5), dao::CDbValue::Text(""),
                                 dao::CDbValue::Text("short"), dao::CDbValue::Text(longText),
                                 dao::CDbValue::Blob(std::string("\0b", 2)), dao::CDbValue()}) {
    // Copied first, because the values in the loop are const and cannot be moved from.
    dao::CDbValue from = v;
    dao::CDbValue to(std::move(from));
    EXPECT_EQ(to, v);
    // Starts with a long text, so the assignment has to let go of memory the target owns before it
    // takes the new value. The bytes are compared as well as the values.
    dao::CDbValue over = dao::CDbValue::Text(longText);
    over = std::move(to);
    EXPECT_EQ(over, v);
    EXPECT_EQ(over.Bytes(), v.Bytes());
  }
}

// A catalogue file named by several spellings of its path (a library loaded
// beside a plug-in, a folder scan) is read once: no statement of it is
// reported as defined twice.
TEST(DaoCatalogue, OneFileByTwoPathsIsReadOnce) {
  // The folder and the file are removed with this object, after the catalogue has been read for
  // the last time.
  tolva_test::TempDir dir;
  ASSERT_EQ(0, std::system(("mkdir -p '" + dir.Path() + "/lib/sql'").c_str()));
  const std::string file = dir.Path() + "/lib/sql/twice.xml";
  tolva_test::WriteFile(file, R"(<udao><statement name="TwiceDAO::One__ExecSql">select 1</statement></udao>)");
  {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logLines.clear();
  }
  ZetoHostLogSetSink(&CaptureLog);
  std::string error;
  // The plain path, one with a double slash and a step up and back, and one with a dot folder. All
  // three have to answer success, though only the first has anything to read.
  for (const std::string& path : {file, dir.Path() + "//lib/../lib/sql/twice.xml", dir.Path() + "/lib/./sql//twice.xml"})
    EXPECT_EQ(0, dao::LoadCatalogueFile(path, error)) << path << ": " << error;
  ZetoHostLogSetSink(nullptr);
  EXPECT_TRUE(dao::HasStatement("TwiceDAO::One__ExecSql"));
  std::lock_guard<std::mutex> lock(g_logMutex);
  // A complaint about a statement defined twice would name it, so no line may contain its first
  // part.
  for (const std::string& l : g_logLines) EXPECT_EQ(std::string::npos, l.find("TwiceDAO")) << l;
}

class Environment : public ::testing::Environment {
 public:
  // Runs once after all tests. Without a PostgreSQL cluster the deployment is not ready and there
  // is nothing to drop.
  void TearDown() override {
    Backend& b = GetBackend("postgresql");
    if (!b.ready) return;
    PGconn* admin = AdminConnect(b.pgConnInfo);
    if (admin == nullptr) return;
    // The layer still holds idle connections to this database, and PostgreSQL does not drop a
    // database that is in use. "with (force)" ends those connections first.
    AdminExec(admin, "drop database if exists " + b.pgDatabase + " with (force)");
    PQfinish(admin);
  }
};
// The initialiser registers the environment before main runs. The test framework takes ownership
// of the object, so nothing here deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace
