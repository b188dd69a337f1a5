// GET_PNP_DATA and CHECK_PNP_DATA between real processes over NATS, on
// SQLite and PostgreSQL: a full exchange replaces the recorded files,
// broadcasts them and reports 0; failing steps end with their code in the
// final report; a client gets what it lacks in bounded packets, large files
// gzip-compressed, and missing files are reported to the centre.
#include <cstdio>
#include <filesystem>

#include "GrafterProcEnv.h"

using namespace graftertest;

namespace {

// This value goes into the table as the collect answer and comes back as iResult of the final
// report, so the run passes the code on unchanged.
const int kUnsupported = 0x42000047;
// Two kinds of failure share this code: a percentage outside 0 to 100, and a refused
// post-operation. The latter is scripted with 5, yet the report carries this code and not the 5.
const int kProgressFailed = 0x4200004A;

TEST_P(PnpProcesses, AFullRunReplacesTheFilesBroadcastsThemAndReportsZero) {
  const std::string small = m_dir.File("srv/pnp/small.bin"), big = m_dir.File("srv/pnp/big.bin");
  WriteBytes(small, 1000);
  WriteBytes(big, 1048577, 2);
  Json::Value t;
  t["pnp"]["progress"].append(40);
  t["pnp"]["progress"].append(100);
  t["pnp"]["nameValues"]["job"] = "7";
  // A folder and a file that does not exist stand in the list too. Both are recorded as rows but
  // left out of the broadcast, so four names give four rows and two files sent.
  for (const std::string& f : {small, big, m_dir.File("srv/pnp/"), m_dir.File("srv/pnp/absent.bin")})
    t["pnp"]["files"].append(f);
  SetTable(t);
  // This row is missing from the rows expected below, which shows that the new list replaces the
  // old one and is not added to it.
  ASSERT_EQ(0, FramePNP::RecordPNPFile({"dom", "ser", 9, "R1", ""}, "/old/pnp/x"));

  ASSERT_EQ(0, GetPnpData("R1", false));  // the answer comes at once
  // The checks below read the earlier messages without a wait of their own, so this wait for the
  // final report has to come before them.
  ASSERT_TRUE(WaitNoted("nemgr", 4193190, 1));
  const Json::Value done = NotedCode("nemgr", 4193190)[0];
  EXPECT_EQ(0, done["iResult"].asInt());
  EXPECT_EQ(41, done["neID"].asInt());
  EXPECT_EQ("V1", done["devVersion"].asString());
  // No reserve in the request: every message after it carries the empty text.
  for (uint32_t code : {4193187u, 4193188u, 4193189u, 4193190u}) {
    SCOPED_TRACE(code);
    ASSERT_FALSE(NotedCode("nemgr", code).empty());
    const Json::Value e = NotedCode("nemgr", code)[0];
    EXPECT_TRUE(e["hasReserve"].asBool());
    EXPECT_EQ("", e["reserve"].asString());
    EXPECT_EQ("R1", e["resName"].asString());
  }
  // The scripted answers are 40 and 100: the first makes the run ask again, the second ends the
  // polling. A third query would mean that it went on past 100.
  ASSERT_EQ(2u, NotedCode("nemgr", 4193188).size());
  EXPECT_EQ("7", NotedCode("nemgr", 4193188)[1]["nameValues"]["job"].asString());
  // The rows of the resource are the new list.
  EXPECT_EQ((std::vector<std::string>{"R1||" + m_dir.File("srv/pnp/"), "R1||" + m_dir.File("srv/pnp/absent.bin"),
                                      "R1||" + big, "R1||" + small}),
            Files());
  // One broadcast with every readable file.
  const std::vector<AsnClientGetPnpRsp> heard = Heard(1);
  ASSERT_EQ(1u, heard.size());
  EXPECT_EQ(1, heard[0].packageSum.Value());
  ASSERT_EQ(2u, heard[0].pnpFileList.Count());
  EXPECT_EQ("pnp/small.bin", heard[0].pnpFileList.At(0)->fileName.str());
  EXPECT_EQ(1000, heard[0].pnpFileList.At(0)->fileLen.Value());
  EXPECT_EQ(tolva_test::ReadFile(small), heard[0].pnpFileList.At(0)->fileContent->str());
  // At 1048577 bytes the file is one byte over the compression threshold, so it is sent compressed
  // and its name gains .zip, while small.bin travels as it is.
  EXPECT_EQ("pnp/big.bin.zip", heard[0].pnpFileList.At(1)->fileName.str());
}

// Every file of the process logs written so far.
std::string LogText(const std::string& dir) {
  // Errors of opening or advancing the iterator land in ec and end the loop, so a log folder that
  // is not there yet gives an empty text and no exception. The polling loop below relies on that
  // and simply tries again.
  std::string all;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) all += tolva_test::ReadFile(it->path().string());
  return all;
}

// A broadcast larger than the message limit of the transport (16 MB here)
// is reported as not sent, with the files named, and never reaches the
// clients: the next broadcast is the first they hear.
TEST_P(PnpProcesses, ABroadcastAboveTheTransportLimitIsReportedNotSent) {
  Json::Value t;
  t["pnp"]["progress"].append(100);
  // 17 files of 1000000 bytes: under the compression threshold, 17 MB in all.
  for (int i = 0; i < 17; ++i) {
    // The numbers run from 10 to 26, so the file of i = 16 is part26.bin, the name looked for in
    // the log below.
    const std::string f = m_dir.File("srv/pnp/part" + std::to_string(10 + i) + ".bin");
    WriteBytes(f, 1000000, 20 + i);
    t["pnp"]["files"].append(f);
  }
  SetTable(t);
  ASSERT_EQ(0, GetPnpData("BIG", false));
  ASSERT_TRUE(WaitNoted("nemgr", 4193190, 1));
  // The files are recorded all the same; clients fetch them when they check.
  EXPECT_EQ(17u, Files().size());
  const std::string log = m_dir.File("log");
  std::string text;
  // The final report does not prove that the log line is already written, so the log is read again
  // for up to 400 times 50 ms, about 20 s. The assignment inside the condition leaves the last
  // reading in text, for the checks and the failure output.
  for (int i = 0; i < 400 && (text = LogText(log)).find("was not sent") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(std::string::npos, text.find("The broadcast of 17 plug-and-play files (17000000 bytes) to all Clients was "
                                         "not sent"))
      << text;
  EXPECT_NE(std::string::npos, text.find("pnp/part26.bin"));
  // An absence check passes for any text that is never logged, so this wording has to follow the
  // message of a successful broadcast letter for letter. The text was read before the second run
  // starts, so that run's own broadcast cannot disturb it.
  EXPECT_EQ(std::string::npos, text.find("Send boardcast message to all Clients"));

  const std::string small = m_dir.File("srv/pnp/after.bin");
  WriteBytes(small, 500);
  Json::Value u;
  u["pnp"]["progress"].append(100);
  u["pnp"]["files"].append(small);
  SetTable(u);
  ASSERT_EQ(0, GetPnpData("SMALL", false));
  ASSERT_TRUE(WaitNoted("nemgr", 4193190, 2));
  const std::vector<AsnClientGetPnpRsp> heard = Heard(1);
  ASSERT_EQ(1u, heard.size());
  ASSERT_EQ(1u, heard[0].pnpFileList.Count());
  EXPECT_EQ("pnp/after.bin", heard[0].pnpFileList.At(0)->fileName.str());
}

TEST_P(PnpProcesses, AFailingStepEndsTheRunWithItsCode) {
  struct Case {
    const char* what;
    std::function<void(Json::Value&)> script;
    int result;
  } cases[] = {
      {"progress above 100", [](Json::Value& t) { t["pnp"]["progress"].append(101); }, kProgressFailed},
      {"progress below 0", [](Json::Value& t) { t["pnp"]["progress"].append(-1); }, kProgressFailed},
      {"post-operation refused", [](Json::Value& t) { t["pnp"]["post"] = 5; }, kProgressFailed},
      {"undecodable collect answer", [](Json::Value& t) { t["garbage"].append(4193187); }, ZETO_ERR_DECODE},
  };
  // The noted messages add up over the cases, so case k waits for the k-th final report and reads
  // index k - 1. Reading index 0 each time would check the first case four times.
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json::Value t;
    c.script(t);
    SetTable(t);
    ASSERT_EQ(0, GetPnpData("F", true));
    ASSERT_TRUE(WaitNoted("nemgr", 4193190, ++n));
    EXPECT_EQ(c.result, NotedCode("nemgr", 4193190)[n - 1]["iResult"].asInt());
    EXPECT_EQ("res", NotedCode("nemgr", 4193190)[n - 1]["reserve"].asString());
  }
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(Heard(1, 1).empty());
}

// A file list with one file the store refuses (a check on the name) replaces
// nothing: the resource keeps its files, nothing is broadcast, and the final
// report carries the failure.
TEST_P(PnpProcesses, AListThatCannotBeStoredWholeKeepsTheOldFilesAndIsReported) {
  // The table is rebuilt with a check that refuses names ending in /pnp/refused, which makes one
  // insert fail inside the database. This has to happen before the old files are recorded, as the
  // drop would take them along.
  Sql("drop table MCDB..tbl_PnpFilePath");
  Sql("create table MCDB..tbl_PnpFilePath (domain varchar(255) not null, devSerials varchar(255) not null, "
      "resType int not null, resName varchar(255) not null, reserve varchar(255) not null default '', "
      "pnpfile varchar(1024) not null check (pnpfile not like '%/pnp/refused'))");
  const std::string one = m_dir.File("srv/pnp/1"), two = m_dir.File("srv/pnp/2"), three = m_dir.File("srv/pnp/3");
  for (const std::string& f : {one, two, three}) WriteBytes(f, 100);
  for (const std::string& f : {one, two}) ASSERT_EQ(0, FramePNP::RecordPNPFile({"dom", "ser", 9, "A", "res"}, f));
  Json::Value t;
  t["pnp"]["progress"].append(100);
  // This name passes the check and stands before the refused one. Storing row by row without
  // undoing would leave it behind, and deleting the old rows first would lose one and two; the
  // rows expected below rule out both.
  t["pnp"]["files"].append(three);
  t["pnp"]["files"].append(m_dir.File("srv/pnp/refused"));
  SetTable(t);
  ASSERT_EQ(0, GetPnpData("A", true));
  ASSERT_TRUE(WaitNoted("nemgr", 4193190, 1));
  EXPECT_NE(0, NotedCode("nemgr", 4193190)[0]["iResult"].asInt());
  EXPECT_EQ((std::vector<std::string>{"A|res|" + one, "A|res|" + two}), Files());
  EXPECT_TRUE(Heard(1, 1).empty());
  // The table goes away with its check, so the refusal does not stay in force for whatever uses
  // the table next.
  Sql("drop table MCDB..tbl_PnpFilePath");
}

TEST_P(PnpProcesses, AnUnsupportedPairIsRecordedAndRefusedWithoutAskingAgain) {
  Json::Value t;
  t["pnp"]["collect"] = kUnsupported;
  SetTable(t);
  ASSERT_EQ(0, GetPnpData("U", true, "V9"));
  ASSERT_TRUE(WaitNoted("nemgr", 4193190, 1));
  EXPECT_EQ(kUnsupported, NotedCode("nemgr", 4193190)[0]["iResult"].asInt());
  ASSERT_EQ(0, GetPnpData("U", true, "V9"));
  ASSERT_TRUE(WaitNoted("nemgr", 4193190, 2));
  EXPECT_EQ(kUnsupported, NotedCode("nemgr", 4193190)[1]["iResult"].asInt());
  // Two runs but a single collect request: the refusal of V9 was remembered from the first run,
  // and the second reported the same code without reaching the NE manager.
  EXPECT_EQ(1u, NotedCode("nemgr", 4193187).size());  // the second ended at the verification
  // Another version is asked for.
  t["pnp"]["collect"] = 0;
  // From here the NE manager would accept, so a refusal of V10 could only come from the remembered
  // pair. The result 0 shows that the version is part of what is remembered.
  SetTable(t);
  ASSERT_EQ(0, GetPnpData("U", true, "V10"));
  ASSERT_TRUE(WaitNoted("nemgr", 4193190, 3));
  EXPECT_EQ(0, NotedCode("nemgr", 4193190)[2]["iResult"].asInt());
}

TEST_P(PnpProcesses, ASilentNeManagerEndsTheRunWithTheTransportCode) {
  // The wait does not depend on the back end, so one run of it is enough and the other back end is
  // spared a minute.
  if (GetParam() != "sqlite") GTEST_SKIP() << "the 60 s wait is shown once";
  Json::Value t;
  // Only this message stays without an answer; the messages before it are answered as usual, so
  // the run fails at this step and not at its start.
  t["silent"].append(4193189);
  SetTable(t);
  ASSERT_EQ(0, GetPnpData("S", true));
  // The limit of 90 has to stay above the 60 s that the run itself waits, or the test would give
  // up before the final report can come.
  ASSERT_TRUE(WaitNoted("nemgr", 4193190, 1, 90));
  EXPECT_EQ(ZETO_ERR_TIMEOUT, NotedCode("nemgr", 4193190)[0]["iResult"].asInt());
}

TEST_P(PnpProcesses, ARequestWithAClientTokenIsDroppedUnanswered) {
  AsnGetPnpComReq req;
  req.resID->resName.Set("T");
  std::string enc;
  ASSERT_TRUE(AsnEncode(req, enc));
  // The message is built by hand because it must carry a client token. Its address has to be right
  // in every part, since a wrong process, handle or task manager would also give no answer and the
  // test would pass for the wrong reason.
  CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
  ZetoMsgSetToken(m, "a-client-token");
  m->m_ulCmdCode = 4193186;
  m->m_usDstProcId = 3000;
  m->m_usDstHandle = m_handle;
  m->m_ucDstTmId = 4;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  // The call returns false and still hands over a message, which carries the error code. The
  // caller owns it and deletes it below.
  EXPECT_FALSE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 3));
  // No answer came: the wait ran out.
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_TIMEOUT), answer->m_ulErrorCode);
  delete answer;
  // Silence alone could also mean a run that started without answering. No collect request at the
  // NE manager shows that none was started.
  EXPECT_TRUE(NotedCode("nemgr", 4193187).empty());
}

// --- CHECK_PNP_DATA ---------------------------------------------------------

struct Packet {
  // The total number of packets of the answer, repeated in each packet, not the position of this
  // one.
  int sum;
  std::vector<std::string> names;
};

// Reduces each answer to what the packet tests compare. It expects iResult 0 of every packet, so a
// test of a refused check has to read the raw answers instead.
std::vector<Packet> Packets(const std::vector<AsnClientGetPnpRsp>& got) {
  std::vector<Packet> out;
  for (const AsnClientGetPnpRsp& r : got) {
    Packet p{static_cast<int>(r.packageSum.Value()), {}};
    EXPECT_EQ(0, r.iResult.Value());
    for (const AsnPnpFile& f : r.pnpFileList) p.names.push_back(f.fileName.str());
    out.push_back(p);
  }
  return out;
}

TEST_P(PnpProcesses, AClientGetsWhatItLacksInPacketsWithinTheBudget) {
  const std::string a = m_dir.File("srv/pnp/a.bin"), b = m_dir.File("srv/pnp/b.bin"), c = m_dir.File("srv/pnp/c.bin");
  // All three stay under the compression threshold, so their plain sizes count against the packet
  // budget. a and b make 2000000 bytes and fit together; c would make it 2200000 and opens the
  // second packet.
  WriteBytes(a, 1000000, 1);
  WriteBytes(b, 1000000, 2);
  WriteBytes(c, 200000, 3);
  for (const std::string& f : {a, b, c}) ASSERT_EQ(0, FramePNP::RecordPNPFile({"d", "s", 1, "P", ""}, f));

  // Holding everything (with Windows separators): one answer, no file.
  std::vector<Packet> p = Packets(CheckPnp({"C:\\x\\pnp\\a.bin", "pnp/b.bin", "/y/pnp/c.bin"}));
  // The client's names agree with the recorded paths only from the pnp folder on, and with either
  // kind of separator. That is enough for a file to count as held. The client still gets one
  // packet, so it can tell "nothing lacking" from no answer.
  ASSERT_EQ(1u, p.size());
  EXPECT_EQ(1, p[0].sum);
  EXPECT_TRUE(p[0].names.empty());

  // 1000000 + 1000000 + 200000 bytes: two files, then one.
  p = Packets(CheckPnp({}));
  ASSERT_EQ(2u, p.size());
  EXPECT_EQ(2, p[0].sum);
  EXPECT_EQ((std::vector<std::string>{"pnp/a.bin", "pnp/b.bin"}), p[0].names);
  EXPECT_EQ((std::vector<std::string>{"pnp/c.bin"}), p[1].names);
}

TEST_P(PnpProcesses, LargeFilesTravelCompressedAndAloneAfterAnEmptyPacket) {
  const std::string huge = m_dir.File("srv/pnp/huge.bin");
  WriteBytes(huge, 3000000, 4);
  ASSERT_EQ(0, FramePNP::RecordPNPFile({"d", "s", 1, "H", ""}, huge));
  std::vector<AsnClientGetPnpRsp> got = CheckPnp({});
  // One file gives two packets here, while the 1500000 bytes of the next test fit into one. A
  // receiver must not take the empty first packet for the end: its packageSum already says 2.
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(2, got[0].packageSum.Value());
  EXPECT_EQ(0u, got[0].pnpFileList.Count());
  ASSERT_EQ(1u, got[1].pnpFileList.Count());
  const AsnPnpFile& f = *got[1].pnpFileList.At(0);
  EXPECT_EQ(f.fileName.str(), "pnp/huge.bin.zip");
  // The length is that of the compressed content, not the 3000000 bytes of the file on disk.
  EXPECT_EQ(static_cast<size_t>(f.fileLen.Value()), f.fileContent->str().size());
  // gunzip gives the file back; the temporary copy is gone.
  const std::string gz = m_dir.File("got.gz");
  tolva_test::WriteFile(gz, f.fileContent->str());
  std::string out;
  ASSERT_EQ(0, tolva_test::RunToEnd({"gunzip", "-f", gz}, {}, m_dir.File("gunzip.out"), 30000, out)) << out;
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both texts of 3 MB, as EXPECT_EQ
  // would.
  EXPECT_TRUE(tolva_test::ReadFile(m_dir.File("got")) == tolva_test::ReadFile(huge));
  std::string leftovers;
  tolva_test::RunToEnd({"find", m_dir.File("log"), "-name", "*.zip*"}, {}, m_dir.File("find.out"), 30000, leftovers);
  EXPECT_EQ("", leftovers);
}

TEST_P(PnpProcesses, CompressionsOfOneFileAtOnceKeepApart) {
  const std::string big = m_dir.File("srv/pnp/shared.bin");
  WriteBytes(big, 1500000, 7);
  ASSERT_EQ(0, FramePNP::RecordPNPFile({"d", "s", 1, "C", ""}, big));
  std::vector<AsnClientGetPnpRsp> first, second;
  // Both checks compress the same source at the same time, so a shared temporary name would let
  // one overwrite or remove the copy of the other. No ASSERT may stand between here and the join:
  // it would return early, and destroying a joinable thread ends the process.
  std::thread other([&] { second = CheckPnp({}); });
  first = CheckPnp({});
  other.join();
  int n = 0;
  for (const auto* got : {&first, &second}) {
    ASSERT_EQ(1u, got->size());
    ASSERT_EQ(1u, (*got)[0].pnpFileList.Count());
    // Each result gets its own name, c1.gz and c2.gz, so the second comparison cannot read what
    // the first one unpacked.
    const std::string gz = m_dir.File("c" + std::to_string(++n) + ".gz");
    tolva_test::WriteFile(gz, (*got)[0].pnpFileList.At(0)->fileContent->str());
    std::string out;
    ASSERT_EQ(0, tolva_test::RunToEnd({"gunzip", "-f", gz}, {}, m_dir.File("gunzip.out"), 30000, out)) << out;
    EXPECT_TRUE(tolva_test::ReadFile(m_dir.File("c" + std::to_string(n))) == tolva_test::ReadFile(big));
  }
}

TEST_P(PnpProcesses, TheCompressionThresholdIsOneMebibyte) {
  const std::string at = m_dir.File("srv/pnp/at.bin"), over = m_dir.File("srv/pnp/over.bin");
  WriteBytes(at, 1048576, 5);
  WriteBytes(over, 1048577, 6);
  ASSERT_EQ(0, FramePNP::RecordPNPFile({"d", "s", 1, "T", ""}, at));
  ASSERT_EQ(0, FramePNP::RecordPNPFile({"d", "s", 1, "T", ""}, over));
  std::vector<AsnClientGetPnpRsp> got = CheckPnp({});
  // The pointers lead into got, which must stay unchanged while they are used. Collecting over all
  // packets keeps the test independent of how the two files are split among them.
  std::vector<const AsnPnpFile*> files;
  for (const AsnClientGetPnpRsp& r : got)
    for (const AsnPnpFile& f : r.pnpFileList) files.push_back(&f);
  ASSERT_EQ(2u, files.size());
  EXPECT_EQ("pnp/at.bin", files[0]->fileName.str());
  EXPECT_EQ(1048576, files[0]->fileLen.Value());
  EXPECT_TRUE(files[0]->fileContent->str() == tolva_test::ReadFile(at));
  EXPECT_EQ("pnp/over.bin.zip", files[1]->fileName.str());
  EXPECT_EQ(std::string("\x1f\x8b", 2), files[1]->fileContent->str().substr(0, 2));  // gzip
}

TEST_P(PnpProcesses, MissingFilesAreReportedToTheCentreAndLeftOut) {
  const std::string here = m_dir.File("srv/pnp/here.bin"), gone = m_dir.File("srv/pnp/gone.bin");
  WriteBytes(here, 10);
  ASSERT_EQ(0, FramePNP::RecordPNPFile({"d", "s", 1, "M1", ""}, gone));
  // gone.bin is never written and belongs to two resources. The report names resources and not
  // files, so it lists M1 and M2, the latter although its other file is there and is sent.
  ASSERT_EQ(0, FramePNP::RecordPNPFile({"d", "s", 1, "M2", ""}, gone));
  ASSERT_EQ(0, FramePNP::RecordPNPFile({"d", "s", 1, "M2", ""}, here));
  std::vector<Packet> p = Packets(CheckPnp({}));
  ASSERT_EQ(1u, p.size());
  EXPECT_EQ((std::vector<std::string>{"pnp/here.bin"}), p[0].names);
  ASSERT_TRUE(WaitNoted("centre", 4193194, 1));
  const Json::Value e = NotedCode("centre", 4193194)[0];
  ASSERT_EQ(2u, e["resNames"].size());
  EXPECT_EQ("M1", e["resNames"][0].asString());
  EXPECT_EQ("M2", e["resNames"][1].asString());
}

TEST_P(PnpProcesses, FilesOfTwoGibibytesAreRefused) {
  const std::string sparse = m_dir.File("srv/pnp/sparse.bin");
  FILE* f = std::fopen(sparse.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  // Seeking to 2147483647 and writing one byte gives a length of 2147483648, one more than a
  // signed 32-bit number holds. The file is sparse where the file system allows it, so it takes
  // hardly any disk space.
  ASSERT_EQ(0, fseeko(f, 2147483648LL - 1, SEEK_SET));
  ASSERT_EQ(1u, std::fwrite("x", 1, 1, f));
  std::fclose(f);
  ASSERT_EQ(0, FramePNP::RecordPNPFile({"d", "s", 1, "S", ""}, sparse));
  std::vector<AsnClientGetPnpRsp> got = CheckPnp({});
  // The refusal is a single answer with the code and no file, so the client is told and does not
  // wait for packets.
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(0x42000004, got[0].iResult.Value());
  EXPECT_EQ(0u, got[0].pnpFileList.Count());
}

// The parameter also becomes the end of the test name, so a new back end needs a name of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Backends, PnpProcesses, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
