// Who may have the inventory process's commands served: each write command
// and resource against every kind of caller.
//
// The fibre module's write commands, sent through tolva-call to the
// installed inventory process (stand-ins of the NE manager and the
// management centre beside it, the sample network loaded), by nobody (no
// token at all), by a user without the command's right, by a user with the
// right who does not manage both ends, and by a user with both: refused,
// refused, refused, served; after every refusal the state the command
// changes is read back unchanged. The object lock and the fibre report
// export belong to the caller that took or started them.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "DaoSession.h"
#include "NoTokenCall.h"
#include "StockhostTrust.h"

namespace {

using stockhost_test::Contents;
using stockhost_test::kRefused;
using stockhost_test::Number;
using stockhost_test::WaitFor;

constexpr long kNotManaged = 0x42008136;      // an end NE not managed (link style, power)
constexpr long kObjInOperation = 0x42000054;  // the object is held by another holder

// Four ADMs of the sample ring: fibres run X-Y and Z-W on the ports the
// ring leaves free (port 2 of slots 1 and 2).
const std::string kX = "3145733", kY = "3145734", kZ = "3145735", kW = "3145736";

std::string Port(const std::string& ne, int slot) {
  return R"({"oneID": 0, "neID": )" + ne + R"(, "slotID": )" + std::to_string(slot) +
         R"(, "portID": 2, "cliname": "STM162"})";
}

std::string FiberInfo(const std::string& unique, const std::string& name, const std::string& a, int aSlot,
                      const std::string& z, int zSlot) {
  // The builder the request names is not the one a user's fibre gets.
  return R"({"fiberUniqueID": ")" + unique + R"(", "fiberPhyID": 0, "name": ")" + name +
         R"(", "type": 310, "direction": 1, "builder": "somebody-else", "srcPort": )" + Port(a, aSlot) +
         R"(, "snkPort": )" + Port(z, zSlot) + "}";
}

// Port 2 of a slot as a fibre record's end and as a power port.
std::string FibreEnd(const std::string& ne, int slot) {
  return R"({"neID": )" + ne + R"(, "boardID": )" + std::to_string(slot) + R"(, "portID": 2})";
}
std::string PowerPort(const std::string& ne, int slot) {
  return R"({"neID": )" + ne + R"(, "slotID": )" + std::to_string(slot) + R"(, "portID": 2})";
}

std::string Fibres(const std::string& list) {
  return R"({"userId": 1, "operateOn": 1, "fiberInfoList": [)" + list + "]}";
}

struct Fibre {
  std::string unique;
  long id = 0;
};

class FibreTrust : public stockhost_test::StockhostTrust {
 protected:
  // tolva-call of a command of process 3023 (task manager `tm`): its output.
  std::string Send(const std::string& tokenFile, long code, const std::string& req, const std::string& body,
                   const std::string& rsp, int tm = 8) {
    return SendOn(tm, tokenFile, code, req, body, rsp);
  }

  // Every cached fibre by name, read by the reader (a read: any user).
  std::map<std::string, Fibre> FibresByName() {
    const std::string o = Send(m_reader, 2621481, "qinventoryfiber::QAsnGetFiberLinkInfoReq",
                               R"({"userID": 0, "fiberIDList": []})", "qinventoryfiber::QAsnGetFiberLinkInfoRsp");
    m_lastRead = o;
    std::map<std::string, Fibre> out;
    // Members are printed in name order; between the unique id and the
    // name only plain values.
    const std::regex entry(
        "\"fiberPhyID\" : (-?[0-9]+),\\s*\"fiberUniqueID\" : \"([^\"]*)\",[^{}\\[\\]]*?\"name\" : \"([^\"]*)\"");
    for (auto it = std::sregex_iterator(o.begin(), o.end(), entry); it != std::sregex_iterator(); ++it)
      out[(*it)[3]] = Fibre{(*it)[2], std::stol((*it)[1])};
    return out;
  }
  std::string FibreNames() {
    std::string names;
    for (const auto& [name, f] : FibresByName()) names += name + ";";
    return names;
  }

  // The default link style of fibre type 312 ("style/width", "" without one).
  std::string CableStyle() {
    const std::string o = Send(m_reader, 11535408, "asnfiber::AsnGetDefaultLinkStyleReq", R"({"userId": 0})",
                               "asnfiber::AsnGetDefaultLinkStyleRsp");
    std::smatch m;
    if (!std::regex_search(o, m,
                           std::regex("\"fiberType\" : 312,\\s*\"linkDirection\" : -?[0-9]+,\\s*\"linkStyle\" : "
                                      "(-?[0-9]+),\\s*\"linkWidth\" : (-?[0-9]+)")))
      return "";
    return m[1].str() + "/" + m[2].str();
  }

  // The fibres written onto the NEs (the host inventory's NE-side table).
  std::string NeFibres() {
    dao::CSqlSession s("InventoryDB");
    dao::CCursorTable cursor;
    std::string out;
    if (!s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_SELECT,
                                "select srcNE, srcSlot, snkNE, snkSlot from InventoryDB..tbl_HostNEFiber "
                                "order by srcNE, srcSlot",
                                dao::no_param, cursor)
             .IsOK())
      return "<unreadable>";
    while (cursor.FetchNextRow()) {
      long long a = 0, as = 0, z = 0, zs = 0;
      cursor >> a >> as >> z >> zs;
      out += std::to_string(a) + ":" + std::to_string(as) + "-" + std::to_string(z) + ":" + std::to_string(zs) + ";";
    }
    return out;
  }

  // The pending batch renames of all users: each user's rename file
  // ("<user id>.txt" in the install's resource folder) and what it holds.
  std::string PendingRenames() {
    std::string out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(m_root + "common/inventory/res", ec)) {
      const std::string stem = e.path().stem().string();
      if (e.path().extension() != ".txt" || stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos)
        continue;
      out += e.path().filename().string() + "{" + Contents(e.path().string()) + "}";
    }
    return out;
  }

  // The runs of a command (by its name in the command table) that were
  // served: its audit records that are not refusals, of every user.
  std::string ServedRuns(const std::string& command) {
    std::vector<ZetoAuditRecord> all;
    EXPECT_EQ(0, m_store->ReadAudit(100000, all));
    size_t n = 0;
    for (const ZetoAuditRecord& r : all)
      if (r.cmdName == command && r.errCode != kRefused) ++n;
    return std::to_string(n) + " served";
  }

  // The audit records of a user's runs of a command (by its name in the
  // command table) that ended with `code`.
  std::vector<ZetoAuditRecord> Logged(const std::string& user, const std::string& command, long code) {
    std::vector<ZetoAuditRecord> all, out;
    EXPECT_EQ(0, m_store->ReadAudit(100000, all));
    for (const ZetoAuditRecord& r : all)
      if (r.userName == user + "-" + GetParam() && r.cmdName == command && r.errCode == code) out.push_back(r);
    return out;
  }
  size_t Refusals(const std::string& user, const std::string& command) {
    return Logged(user, command, kRefused).size();
  }

  std::string m_reader;
  std::string m_lastRead;  // the last fibre query's answer
};

TEST_P(FibreTrust, EveryWriteCommandRefusesAllButAUserWithTheRightOnBothEnds) {
  StartInstall();
  if (HasFatalFailure()) return;
  // The write commands the table covers, each with its row in the shipped
  // command table.
  const std::vector<long> codes = {2621583, 11537777, 11535585, 3276800,  11536342, 11536343, 11535407, 11535409,
                                   2621584, 11534899, 11534900, 11534897, 11534912, 11534916, 2105605};
  // And the jumper commands the jumper change is set up and read back with.
  std::vector<long> rights = codes;
  rights.insert(rights.end(), {11534914, 11534917});
  const std::string none = User("fn", {}, {});                    // a fresh user: no right
  const std::string half = User("fr", rights, {kX, kZ});          // the right, one end of each fibre
  const std::string both = User("fb", rights, {kX, kY, kZ, kW});  // the right and both ends
  m_reader = none;
  ASSERT_FALSE(none.empty() || half.empty() || both.empty());

  auto errInfoResult = [](const std::string& o) { return Number(o, "result"); };
  auto retCode = [](const std::string& o) { return Number(o, "retCode"); };
  std::map<std::string, Fibre> fibres;
  auto fibre = [&](const std::string& name) {
    fibres = FibresByName();
    return fibres[name];
  };
  auto idOf = [&](const std::string& name) { return std::to_string(fibre(name).id); };
  // One jumper on trust-c1-renamed (X:1-Y:2), made by the user who may.
  long jumper = 0;
  auto jumperId = [&] {
    if (jumper == 0) {
      const std::string o = Send(both, 11534914, "asnfiber::AsnCreateJumperReq",
                                 R"({"userID": 0, "fiberId": )" + idOf("trust-c1-renamed") +
                                     R"(, "jumperList": [{"id": 0, "name": "trust-j", "inIndex": 1, "outIndex": 2,
                                        "addr": "rack 1", "memo": ""}]})",
                                 "asnfiber::AsnCreateJumperRsp");
      jumper = Number(o.substr(o.find("jumperList")), "id");
      EXPECT_GT(jumper, 0) << o;
    }
    return std::to_string(jumper);
  };
  auto jumpers = [&] {
    jumperId();
    return Send(both, 11534917, "asnfiber::AsnJumperInFiberReq",
                R"({"userID": 0, "fiberId": )" + idOf("trust-c1-renamed") + "}", "asnfiber::AsnJumperInFiberRsp");
  };
  const std::vector<stockhost_test::TrustCommand> commands = {
      {"QIF create", 2621583, 8, "qinventoryfiber::QAsnCreateFibersReq", "qcommon::QAsnErrInfoReturn",
       [] { return Fibres(FiberInfo("", "trust-c1", kX, 1, kY, 2)); }, [&] { return FibreNames(); }, errInfoResult,
       kRefused,
       [&](const std::string& o, const std::string&, const std::string& after) {
         EXPECT_EQ(0, Number(o, "result")) << o;
         EXPECT_NE(std::string::npos, after.find("trust-c1;")) << o << m_lastRead;
         EXPECT_NE(std::string::npos, m_lastRead.find("\"builder\" : \"fb-" + GetParam() + "\"")) << m_lastRead;
       }},
      {"QIF create with end details", 11537777, 246, "qinventoryfiber::QAsnCreateFibersReq",
       "qinventoryfiber::QAsnNMCreateFibersRsp", [] { return Fibres(FiberInfo("", "trust-c2", kX, 2, kY, 1)); },
       [&] { return FibreNames(); }, errInfoResult, kRefused,
       [&](const std::string& o, const std::string&, const std::string& after) {
         EXPECT_EQ(0, Number(o, "result")) << o;
         EXPECT_NE(std::string::npos, o.find("\"name\" : \"ADM-")) << o;  // the ends' NE records
         EXPECT_NE(std::string::npos, after.find("trust-c2;")) << after;
       }},
      {"create by input link", 11535585, 8, "qinventoryfiber::QAsnCreateFibersReq",
       "qinventoryfiber::QAsnCreateFibersByInputLinkRsp",
       [] { return Fibres(FiberInfo("", "trust-c3", kZ, 1, kW, 2)); }, [&] { return FibreNames(); }, errInfoResult,
       kRefused,
       [&](const std::string& o, const std::string&, const std::string& after) {
         EXPECT_EQ(0, Number(o, "result")) << o;
         EXPECT_NE(std::string::npos, after.find("trust-c3;")) << after;
       }},
      {"attributes by unique id", 3276800, 8, "qinventoryfiber::QAsnSetFiberInfoReq", "qcommon::QAsnSingleReturn",
       [&] {
         return R"({"userID": 0, "attrTemplate": {"name": {"strCondition": ""}}, "fiberInfo": )" +
                FiberInfo(fibre("trust-c1").unique, "trust-c1-renamed", kX, 1, kY, 2) + "}";
       },
       [&] { return FibreNames(); }, retCode, kRefused,
       [&](const std::string& o, const std::string&, const std::string& after) {
         EXPECT_EQ(0, Number(o, "retCode")) << o;
         EXPECT_NE(std::string::npos, after.find("trust-c1-renamed;")) << after;
       }},
      {"download inside NEs", 11536342, 8, "qinventoryfiber::QAsnDownloadFiberReq",
       "qinventoryfiber::QAsnDownloadFiberRsp",
       [] { return R"({"userID": 0, "neIDList": [)" + kX + ", " + kY + R"(], "nvlist": []})"; },
       [&] { return NeFibres(); }, errInfoResult, kRefused,
       [&](const std::string& o, const std::string&, const std::string&) {
         EXPECT_EQ(0, Number(o, "result")) << o;  // no fibre inside X or Y
       }},
      {"download between NEs", 11536343, 8, "qinventoryfiber::QAsnDownloadFiberReq",
       "qinventoryfiber::QAsnDownloadFiberRsp",
       [] { return R"({"userID": 0, "neIDList": [)" + kX + ", " + kY + R"(], "nvlist": []})"; },
       [&] { return NeFibres(); }, errInfoResult, kRefused,
       [&](const std::string& o, const std::string& before, const std::string& after) {
         EXPECT_NE(kRefused, Number(o, "result")) << o;
         // Both X-Y fibres are on their NEs now.
         EXPECT_NE(before, after);
         EXPECT_NE(std::string::npos, after.find(kX + ":1-" + kY + ":2;")) << after;
         EXPECT_NE(std::string::npos, after.find(kX + ":2-" + kY + ":1;")) << after;
       }},
      {"link style of fibres", 11535407, 8, "asnfiber::AsnSetFiberLinkStyleReq", "asnfiber::AsnSetFiberLinkStyleRsp",
       [&] {
         return R"({"userId": 0, "missionID": 0, "fiberType": 310, "linkStyle": 3, "linkWidth": 2,
                    "linkDirection": -1, "fiberIdList": [)" +
                std::to_string(fibre("trust-c1-renamed").id) + "]}";
       },
       [&] { return FibreNames(); }, retCode, kNotManaged,
       [&](const std::string& o, const std::string&, const std::string&) {
         // Served: the links go to the topology service (none runs here).
         EXPECT_NE(kRefused, Number(o, "retCode")) << o;
         EXPECT_NE(kNotManaged, Number(o, "retCode")) << o;
       }},
      {"default link styles", 11535409, 8, "asnfiber::AsnSetDefaultLinkStyleReq", "asnfiber::AsnSetDefaultLinkStyleRsp",
       [] {
         return R"({"userId": 0, "linkStyleList": [{"fiberType": 312, "linkStyle": 21, "linkWidth": 22,
                    "linkDirection": 1, "applyAll": 0}]})";
       },
       [&] { return CableStyle(); }, retCode, -1,  // no NE involved: the right decides
       [&](const std::string& o, const std::string&, const std::string& after) {
         EXPECT_EQ(0, Number(o, "retCode")) << o;
         EXPECT_EQ("21/22", after);
       }},
      {"QIF delete", 2621584, 8, "qinventoryfiber::QAsnCreateFibersReq", "qcommon::QAsnErrInfoReturn",
       [&] { return Fibres(FiberInfo(fibre("trust-c3").unique, "trust-c3", kZ, 1, kW, 2)); },
       [&] { return FibreNames(); }, errInfoResult, kRefused,
       [&](const std::string& o, const std::string& before, const std::string& after) {
         EXPECT_EQ(0, Number(o, "result")) << o;
         EXPECT_NE(std::string::npos, before.find("trust-c3;")) << before;
         EXPECT_EQ(std::string::npos, after.find("trust-c3;")) << after;
       }},
      // The batch rename of trust-c2 (X:2-Y:1): the new names wait in the
      // caller's own rename file.
      {"batch rename", 11534899, 8, "asnfiber::AsnRenameFiberBatchReq", "asnfiber::AsnRenameFiberBatchRsp",
       [&] {
         return R"({"userId": 0, "ruleId": 7, "missionID": 0, "fiberIdList": [)" + idOf("trust-c2") +
                R"(], "ruleItemlist": [
                      {"typeId": 0, "itemName": "text", "itemLength": 20, "valueList": ["trust-ren-"]},
                      {"typeId": 3, "itemName": "serial", "itemLength": 2, "valueList": ["1", "99", "1", "0"]}]})";
       },
       [&] { return PendingRenames() + FibreNames(); }, errInfoResult, kRefused,
       [&](const std::string& o, const std::string& before, const std::string& after) {
         EXPECT_EQ(0, Number(o, "result")) << o;
         EXPECT_EQ(std::string::npos, before.find(":trust-ren-01")) << before;
         EXPECT_NE(std::string::npos, after.find(":trust-ren-01\n")) << after;
         EXPECT_NE(std::string::npos, after.find("trust-c2;")) << after;  // not saved yet
       }},
      // Saving: a user with the right but no pending rename of its own
      // changes nothing (another user's file is never its own).
      {"save renames", 11534900, 8, "asnfiber::AsnSaveFiberRenameReq", "AsnSingleReturn",
       [] { return std::string(R"({"userId": 0, "operType": 1, "missionID": 0})"); }, [&] { return FibreNames(); },
       retCode, 0,
       [&](const std::string& o, const std::string&, const std::string& after) {
         EXPECT_EQ(0, Number(o, "retCode")) << o;
         EXPECT_NE(std::string::npos, after.find("trust-ren-01;")) << after;
         EXPECT_EQ(std::string::npos, after.find("trust-c2;")) << after;
         EXPECT_EQ(std::string::npos, PendingRenames().find(":trust-ren-01")) << PendingRenames();
       }},
      {"batch modify", 11534897, 8, "asnfiber::AsnModifyFiberReq", "AsnErrInfoReturn",
       [&] {
         return R"({"userID": 0, "fiberIDList": [)" + idOf("trust-ren-01") +
                R"(], "nvList": [{"name": "2", "value": "trust-mod"}]})";
       },
       [&] { return FibreNames(); }, errInfoResult, kRefused,
       [&](const std::string& o, const std::string&, const std::string& after) {
         EXPECT_EQ(0, Number(o, "result")) << o;
         EXPECT_NE(std::string::npos, after.find("trust-mod;")) << after;
       }},
      {"change", 11534912, 8, "asnfiber::AsnChangeFiberReq", "asnfiber::AsnChangeFiberRspEx",
       [&] {
         return R"({"userID": 0, "fiberList": [{"id": )" + idOf("trust-mod") + R"(, "name": "trust-chg", "src": )" +
                FibreEnd(kX, 2) + R"(, "dst": )" + FibreEnd(kY, 1) +
                R"(, "type": 310, "dir": 1, "length": "0", "wane": "0", "failureRate": "0"}]})";
       },
       [&] { return FibreNames(); }, retCode, kRefused,
       [&](const std::string& o, const std::string&, const std::string& after) {
         EXPECT_EQ(0, Number(o, "retCode")) << o;
         EXPECT_NE(std::string::npos, after.find("trust-chg;")) << after;
         EXPECT_EQ(std::string::npos, after.find("trust-mod;")) << after;
       }},
      {"jumper change", 11534916, 8, "asnfiber::AsnChangeJumperReq", "AsnSingleReturn",
       [&] {
         return R"({"userID": 0, "fiberId": )" + idOf("trust-c1-renamed") + R"(, "chgAsnJumper": {"id": )" +
                jumperId() + R"(, "name": "trust-j-changed", "inIndex": 1, "outIndex": 2, "addr": "rack 2",
                    "memo": ""}})";
       },
       jumpers, retCode, kRefused,  // fewer of the fibre's NEs managed than it has
       [&](const std::string& o, const std::string& before, const std::string& after) {
         EXPECT_EQ(0, Number(o, "retCode")) << o;
         EXPECT_NE(std::string::npos, before.find("\"trust-j\"")) << before;
         EXPECT_NE(std::string::npos, after.find("\"trust-j-changed\"")) << after;
       }},
      // The standard power of trust-c1-renamed's ends, set on the NEs: a
      // served setting is logged; a refused one reaches no NE, logs nothing.
      {"standard power", 2105605, 8, "asnfiber::AsnGetStdPowReq", "asnfiber::AsnGetStdPowNewRsp",
       [&] {
         const std::string id = idOf("trust-c1-renamed");
         return R"({"userID": 0, "missionID": 0, "reqType": 0, "portList": [{"fiberId": )" + id + R"(, "fID": )" + id +
                R"(, "inPortInfo": )" + PowerPort(kY, 2) + R"(, "outPortInfo": )" + PowerPort(kX, 1) +
                R"(, "stdInPow": -300, "stdOutPow": -251}]})";
       },
       [&] { return ServedRuns("Set standard power"); }, retCode, kNotManaged,
       [&](const std::string& o, const std::string& before, const std::string& after) {
         EXPECT_NE(kRefused, Number(o, "retCode")) << o;
         EXPECT_NE(kNotManaged, Number(o, "retCode")) << o;
         EXPECT_NE(before, after);  // the setting went to the NEs and is logged
       }},
  };
  ASSERT_EQ(codes.size(), commands.size());
  SendByEveryCaller(commands, none, half, "right, one end", both);

  // The review's cases once more, by name: a fibre between NEs the user does
  // not manage is not deleted by QIF delete (nor by the delete command);
  // the default styles are not changed by a user without the right, and the
  // refusal is in the operation log.
  EXPECT_GE(Refusals("fn", "Delete fibres (northbound)"), 1u);
  EXPECT_GE(Refusals("fr", "Delete fibres (northbound)"), 1u);
  EXPECT_GE(Refusals("fn", "Set default link styles"), 1u);
  EXPECT_EQ("21/22", CableStyle());
  // The change itself is logged under the token's user, with what changed.
  const std::vector<ZetoAuditRecord> changed = Logged("fb", "Set default link styles", 0);
  ASSERT_EQ(1u, changed.size());
  EXPECT_NE(std::string::npos, changed[0].detail.find("21")) << changed[0].detail;
  EXPECT_NE(std::string::npos, changed[0].detail.find("22")) << changed[0].detail;
  const Fibre c1 = fibre("trust-c1-renamed");
  ASSERT_NE(0, c1.id) << FibreNames();
  for (const std::string& token : {none, half}) {
    std::string o = Send(token, 2621584, "qinventoryfiber::QAsnCreateFibersReq",
                         Fibres(FiberInfo(c1.unique, "trust-c1-renamed", kX, 1, kY, 2)), "qcommon::QAsnErrInfoReturn");
    EXPECT_EQ(kRefused, Number(o, "result")) << o;
    o = Send(token, 11534910, "asnfiber::AsnDeleteFiberReq",
             R"({"userID": 0, "missionID": 0, "operateOn": 1, "fiberIdList": [)" + std::to_string(c1.id) + "]}",
             "AsnErrInfoReturn");
    EXPECT_EQ(kRefused, Number(o, "result")) << o;
  }
  EXPECT_NE(std::string::npos, FibreNames().find("trust-c1-renamed;"));
}

// Command 2621802: a lock needs the command's right and the right of the
// locked object (a fibre whose two ends the user manages), and is held by its
// caller. Nobody, a user without the right, a user managing one end only
// and a user asking for an object that is no fibre neither take nor release
// one; a user's lock is released only by that user (or a server process).
TEST_P(FibreTrust, ObjectLockBelongsToItsHolder) {
  StartInstall();
  if (HasFatalFailure()) return;
  const std::string maker = User("lock-maker", {2621583}, {kZ, kW});
  const std::string ann = User("lock-ann", {2621802}, {kZ, kW}), bob = User("lock-bob", {2621802}, {kZ, kW}),
                    cid = User("lock-cid", {}, {kZ, kW}), dan = User("lock-dan", {2621802}, {kZ});
  ASSERT_FALSE(maker.empty() || ann.empty() || bob.empty() || cid.empty() || dan.empty());
  m_reader = cid;
  const std::string made = Send(maker, 2621583, "qinventoryfiber::QAsnCreateFibersReq",
                                Fibres(FiberInfo("", "lock-f", kZ, 2, kW, 1)), "qcommon::QAsnErrInfoReturn");
  ASSERT_EQ(0, Number(made, "result")) << made;
  const long fibre = FibresByName()["lock-f"].id;
  ASSERT_NE(0, fibre) << m_lastRead;
  auto lock = [&](const std::string& token, long obj, int type) {
    const std::string o = Send(token, 2621802, "qinventoryne::QAsnLockObjReq",
                               R"({"userID": 0, "funID": 0, "objID": )" + std::to_string(obj) +
                                   R"(, "lockType": )" + std::to_string(type) + "}",
                               "qinventoryne::QAsnLockObjRsp");
    EXPECT_EQ(obj, Number(o, "objID")) << o;
    return Number(o, "result");
  };
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), 3023, 2621802, std::string(), 8));
  struct Step {
    const char* what;
    std::string token;
    long obj;
    int type;
    long result;
  };
  for (const Step& s : std::vector<Step>{{"cid without the right cannot take it", cid, fibre, 1, kRefused},
                                         {"dan managing one end cannot take it", dan, fibre, 1, kRefused},
                                         {"ann cannot take an object that is no fibre", ann, 4711, 1, kRefused},
                                         {"ann takes it", ann, fibre, 1, 0},
                                         {"cid without the right cannot release it", cid, fibre, 0, kRefused},
                                         {"dan cannot release it", dan, fibre, 0, kObjInOperation},
                                         {"bob cannot take it", bob, fibre, 1, kObjInOperation},
                                         {"bob cannot release it", bob, fibre, 0, kObjInOperation},
                                         {"ann still holds it", ann, fibre, 1, 0},
                                         {"ann releases it", ann, fibre, 0, 0},
                                         {"now bob takes it", bob, fibre, 1, 0},
                                         {"ann cannot release bob's", ann, fibre, 0, kObjInOperation},
                                         {"bob releases it", bob, fibre, 0, 0}})
    EXPECT_EQ(s.result, lock(s.token, s.obj, s.type)) << s.what;
}

// Commands 11535065-11535067: the fibre report export belongs to the caller
// that started it. Another user (with the cancel right or without it) and
// nobody can neither cancel it nor follow it; the owner's export goes on and
// its report is handed to the owner.
TEST_P(FibreTrust, ReportExportBelongsToItsCaller) {
  StartInstall();
  if (HasFatalFailure()) return;
  const std::string ann = User("exp-ann", {11535066}, {kX, kY});
  const std::string bob = User("exp-bob", {11535066}, {kX, kY});  // the same rights, not the owner
  const std::string cid = User("exp-cid", {}, {});                // no right
  ASSERT_FALSE(ann.empty() || bob.empty() || cid.empty());
  auto run = [&](const std::string& token, int task, const std::string& folder) {
    const std::string o = Send(token, 11535065, "AsnZETOScheduleRunReq",
                               R"({"userInfo": "", "taskID": )" + std::to_string(task) +
                                   R"(, "taskType": 1, "taskParam": "FILEPATH=)" + folder + R"("})",
                               "AsnZETOScheduleRunRsq");
    return Number(o, "result");
  };
  // The cancel answers a bare integer (no message class): its BER bytes.
  auto cancel = [&](const std::string& token, int task) {
    std::string o;
    Call(token,
         {"--tm", "8", "3023", "11535066", "AsnZETOScheduleCancelReq", R"({"taskID": )" + std::to_string(task) + "}"},
         o);
    std::smatch m;
    if (!std::regex_search(o, m, std::regex("\"hex\" : \"02([0-9a-f]{2})([0-9a-f]*)\"")) ||
        m[2].length() != 2 * std::stol(m[1].str(), nullptr, 16))
      return -1L;
    return std::stol(m[2].str(), nullptr, 16);  // the codes here are positive
  };
  struct Progress {
    long result = -1, state = -1;
    std::string description;
  };
  auto progress = [&](const std::string& token, int task) {
    const std::string o = Send(token, 11535067, "AsnZETOScheduleQueryReq",
                               R"({"taskID": )" + std::to_string(task) + "}", "AsnZETOScheduleQueryRsp");
    Progress p{Number(o, "result"), Number(o, "state"), ""};
    std::smatch m;
    if (std::regex_search(o, m, std::regex("\"description\" : \"([^\"]*)\""))) p.description = m[1];
    return p;
  };

  ASSERT_EQ(0, run(ann, 41, "trust-ann"));
  // Nobody, a user without the right and another user with it: refused;
  // neither of them learns the export's progress or its file.
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), 3023, 11535066, std::string(), 8));
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), 3023, 11535067, std::string(), 8));
  for (const auto& [who, token] : std::vector<std::pair<std::string, std::string>>{{"no right", cid}, {"bob", bob}}) {
    EXPECT_EQ(kRefused, cancel(token, 41)) << who;
    const Progress p = progress(token, 41);
    EXPECT_EQ(kRefused, p.result) << who;
    EXPECT_EQ(2, p.state) << who;
    EXPECT_TRUE(p.description.empty()) << who << ": " << p.description;
    // Nor can another caller start its own export over the owner's record.
    EXPECT_NE(0, run(token, 42, "trust-other")) << who;
  }
  EXPECT_GE(Refusals("exp-cid", "Cancel fibre report export"), 1u);
  // The owner's export was neither cancelled nor taken over: it ends and
  // hands its report to the owner, once.
  Progress done;
  ASSERT_TRUE(WaitFor(
      [&] {
        done = progress(ann, 41);
        return done.state != 1;
      },
      60000));
  EXPECT_EQ(0, done.result);
  EXPECT_EQ(4, done.state);
  const std::string folder = m_root + "hfs_public/stockhost_report/trust-ann/Cable_Report_";
  ASSERT_NE(std::string::npos, done.description.find(folder)) << done.description;
  const std::string file = done.description.substr(done.description.find(folder));
  EXPECT_NE(std::string::npos, Contents(file).find("User Name:exp-ann-" + GetParam())) << file;
  EXPECT_EQ(1, progress(ann, 41).result);  // handed out once
  EXPECT_FALSE(std::filesystem::exists(m_root + "hfs_public/stockhost_report/trust-other"));

  // Now the record is free: bob's export is bob's, and ann cannot cancel it;
  // bob can.
  ASSERT_EQ(0, run(bob, 43, "trust-bob"));
  EXPECT_EQ(kRefused, cancel(ann, 43));
  EXPECT_EQ(kRefused, progress(ann, 43).result);
  EXPECT_EQ(0, cancel(bob, 43));
  ASSERT_TRUE(WaitFor([&] { return progress(bob, 43).state != 1; }, 60000));
  cancel(bob, 43);  // the record is free again
  // A report folder outside the report base starts nothing.
  EXPECT_EQ(3, run(ann, 44, "../../etc"));
  EXPECT_FALSE(std::filesystem::exists(m_root + "hfs_public/etc"));
}

INSTANTIATE_TEST_SUITE_P(Backends, FibreTrust, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
