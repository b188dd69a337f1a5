// Secondary authentication against a security-service stand-in and the
// answer frame of SendClientNBCMsgEx, over the host's message transport
// (in-process delivery): this test process is process 52.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "AsnOcts.h"
#include "CmdMSG.h"
#include "ReflClassInfor.h"
#include "SatchelAuth.h"
#include "SatchelSecondaryAuth.h"
#include "SatchelUtil.h"
#include "TestSupport.h"
#include "UtilTestLog.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

using namespace ns_satchel;

namespace {

// Runs callers and handlers in one process, so ChkNeedSecondaryAuth, DoSecondaryAuth and
// SendClientNBCMsgEx are tested through message delivery rather than by direct calls.
// SetUpTestSuite inserts the task managers, registers the handlers on them and creates the
// requesting task. A test then sets the answer globals, makes a call, and checks both the returned
// code and the body or header that the handler stored. Those stored bytes are guarded by a mutex,
// and the two answer values are atomic. The frame tests go through Ask, which sends from the
// requesting task and waits for the reply.
constexpr uint8_t kSecurityTm = 5;
constexpr uint8_t kServeTm = 8;
constexpr uint8_t kAskTm = 9;
constexpr uint32_t kFrameCmd = 0x7A01;
constexpr uint32_t kBigFrameCmd = 0x7A02;

std::mutex g_mutex;
std::string g_lastBody;             // body of the last security request
std::vector<uint8_t> g_lastHeader;  // header of the last frame request
std::atomic<int> g_answerResult{0};
std::atomic<int> g_answerError{0};

// Copies by length, not up to a terminator, because encoded bodies can contain zero bytes, such as
// the "0400" of an empty text.
std::string BodyOf(const CmdMSG* m) { return std::string(reinterpret_cast<const char*>(m->Body()), m->BodyLen()); }

// One body serves both commands, 1668 and 1669; only the request and answer types differ. The
// request is stored before anything can fail, so a test can inspect it whatever the answer is.
template <class Req, class Rsp>
int Security(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_lastBody = BodyOf(req);
  }
  // A non-zero return is an error of the exchange, not an authentication result: the caller
  // reports SECONDARY_AUTH_SEND_FAILED for it, whereas a result set in rsp reaches the caller
  // unchanged.
  if (g_answerError != 0) return g_answerError;
  Req in;
  if (!AsnDecode(in, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen())))
    return ZETO_ERR_DECODE;
  Rsp rsp;
  rsp.result.Set(g_answerResult.load());
  if (!AsnEncode(rsp, answer)) return static_cast<int>(ZETO_ERR_ENCODE);
  return 0;
}

// Stores the request header before it sends the frame, so a test that has received the frame can
// compare it with the header of the very request that caused it.
int FrameServer(CmdMSG* req, std::string&, ZetoGnlTask* task) {
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_lastHeader.assign(req->Bytes(), req->Bytes() + ZETO_MSG_HEAD_LEN);
  }
  if (req->m_ulCmdCode == kBigFrameCmd) {
    AsnSecondaryAuthReq big;
    big.token.Set(std::string(200000, 't'));
    SendClientNBCMsgEx(task, &big, 8, 3023, 2, 10);
  } else {
    AsnSecondaryAuthRsp value;
    value.result.Set(4711);
    SendClientNBCMsgEx(task, &value, 8, 3023, 2, 10);
  }
  return -1;  // the frame above is the answer
}

// Gives the tests a task of their own to send from and wait on; the answer frame is addressed back
// to its task id.
class Requester : public ZetoTask {
 public:
  explicit Requester(ZetoTaskMgr* mgr) : ZetoTask(mgr, "Requester") {}
};

// The process environment and registrations are made once for the suite, so a test that changes a
// registration must restore it.
class SatchelMsg : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(InitProcessEnv(52, nullptr, false, 0, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    for (uint8_t tm : {kSecurityTm, kServeTm, kAskTm}) {
      auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), tm, 2);
      // The success values differ: InitEnv gives 1, TMInsertTaskMgr gives 0.
      ASSERT_EQ(1, mgr->InitEnv());
      ASSERT_EQ(0, app->TMInsertTaskMgr(mgr, false));
    }
    ZetoTaskCreator* c = ZetoTaskCreator::Instance();
    c->RegisterRawCmd(1668, kSecurityTm, nullptr, &Security<AsnIsNeedSecondaryAuthReq, AsnIsNeedSecondaryAuthRsp>);
    c->RegisterRawCmd(1669, kSecurityTm, nullptr, &Security<AsnSecondaryAuthReq, AsnSecondaryAuthRsp>);
    c->RegisterRawCmd(kFrameCmd, kServeTm, nullptr, &FrameServer);
    c->RegisterRawCmd(kBigFrameCmd, kServeTm, nullptr, &FrameServer);
    // Must follow the loop above, since the manager with id kAskTm is looked up among those
    // inserted there.
    requester = new Requester(app->FindTaskMgrByID(kAskTm));
  }
  void SetUp() override {
    // The globals outlive a test, so a result or error left by the previous one would otherwise
    // change the next answer.
    g_answerResult = 0;
    g_answerError = 0;
  }

 public:
  // Public because the free function Ask uses it; null until SetUpTestSuite has run.
  static Requester* requester;
};
Requester* SatchelMsg::requester = nullptr;

// The secondary-authentication classes have no namespace: the lists register
// under their bare names, and a condition's texts are the shared ASNSTRINGS.
TEST(SatchelMsgSchema, ClassesWithoutNamespace) {
  const refl::CClassInfor& cond = ::OperationCondition::ReflClassInfor();
  EXPECT_STREQ("OperationCondition", cond.GetName());
  // Fatal on purpose: index 2 below is valid only when there are three attributes.
  ASSERT_EQ(3u, cond.GetAttribCount());
  EXPECT_STREQ("fdns", cond.GetAttrib(2).GetName());
  EXPECT_STREQ("ASNSTRINGS", cond.GetAttrib(2).GetType().GetTypeName());
  const refl::CClassInfor& req = ::AsnIsNeedSecondaryAuthReq::ReflClassInfor();
  EXPECT_STREQ("AsnIsNeedSecondaryAuthReq", req.GetName());
  ASSERT_EQ(3u, req.GetAttribCount());
  EXPECT_STREQ("OperationConditionList", req.GetAttrib(2).GetType().GetTypeName());
  ::OperationCondition c;
  ::ASNSTRINGS* texts = c.fdns.GetOrCreate();
  // The list is absent in a new condition; GetOrCreate makes it, and Append returns the new
  // element to be filled.
  texts->Append()->Set("fdn=1");
  std::string enc;
  ASSERT_TRUE(AsnEncode(c, enc));
  ::OperationCondition back;
  ASSERT_TRUE(AsnDecode(back, enc.data(), static_cast<long>(enc.size())));
  ASSERT_TRUE(back.fdns);
  EXPECT_EQ("fdn=1", back.fdns->At(0)->str());
}

TEST_F(SatchelMsg, NeedSecondaryAuthSendsOneCondition) {
  g_answerResult = 0;
  // Two NEs and the number 0 are passed on purpose: neither the list nor a zero may change what is
  // sent, which is one condition with its number present.
  EXPECT_EQ(0, ChkNeedSecondaryAuth("tok", "201_100", "4193195", "DeleteIPRange", 0, {"NE=1", "NE=2"}));
  AsnIsNeedSecondaryAuthReq sent;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    ASSERT_TRUE(AsnDecode(sent, g_lastBody.data(), static_cast<long>(g_lastBody.size())));
  }
  EXPECT_EQ("tok", sent.token.str());
  EXPECT_EQ("201_100", sent.access->objectClassName.str());
  EXPECT_EQ("4193195", sent.access->accessName.str());
  ASSERT_EQ(1u, sent.operationObj.Count());
  const OperationCondition* cond = sent.operationObj.At(0);
  EXPECT_EQ("DeleteIPRange", cond->type.str());
  ASSERT_FALSE(cond->number.IsNull()) << "number is sent also when it is 0";
  EXPECT_EQ(0, cond->number.get()->Value());
  EXPECT_TRUE(cond->fdns.IsNull()) << "the list is not sent";

  // Any result comes back as it is, not reduced to yes or no; an empty NE list is accepted too.
  g_answerResult = 0x5A5A;
  EXPECT_EQ(0x5A5A, ChkNeedSecondaryAuth("tok", "201_7", "42", "op", 3, {}));
}

TEST_F(SatchelMsg, SecondaryAuthSendsEmptyTextsForMissingValues) {
  g_answerResult = 17;
  EXPECT_EQ(17, DoSecondaryAuth("tk", nullptr, nullptr));
  std::string body;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    body = g_lastBody;
  }
  // 30 08 opens a sequence of 8 bytes: 04 02 74 6b is the text "tk", and each 04 00 is an empty
  // text. Null user and password are thus sent as empty fields, not left out.
  EXPECT_EQ("30080402746b04000400", tolva_test::Hex(body));
  AsnOcts user("ann"), pwd("s3cret");
  g_answerResult = 0;
  EXPECT_EQ(0, DoSecondaryAuth("tk", &user, &pwd));
  AsnSecondaryAuthReq sent;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    ASSERT_TRUE(AsnDecode(sent, g_lastBody.data(), static_cast<long>(g_lastBody.size())));
  }
  EXPECT_EQ("ann", sent.userName.str());
  EXPECT_EQ("s3cret", sent.password.str());
}

TEST_F(SatchelMsg, TransportErrorsGiveMinus100) {
  g_answerError = 0x1234;  // the service answers with an error instead of a result
  // Marks the log position so that only lines written by the two calls below are searched.
  size_t mark = utiltest::Mark();
  EXPECT_EQ(SECONDARY_AUTH_SEND_FAILED, ChkNeedSecondaryAuth("tok", "201_100", "1", "op", 1, {}));
  EXPECT_EQ(SECONDARY_AUTH_SEND_FAILED, DoSecondaryAuth("tok", nullptr, nullptr));
  auto lines = utiltest::Since(mark);
  EXPECT_TRUE(utiltest::Has(lines, "ErrorCode: 0x00001234, [ChkNeedSecondaryAuth]asn send failed"));
  EXPECT_TRUE(utiltest::Has(lines, "ErrorCode: 0x00001234, [DoSecondaryAuth]asn send failed"));

  g_answerError = 0;
  // Now no handler runs at all, and the logged code must be the unknown-command error, while the
  // caller still gets the same return value.
  ZetoTaskCreator::Instance()->UnregisterCmd(1669);  // the service does not serve the command
  mark = utiltest::Mark();
  EXPECT_EQ(SECONDARY_AUTH_SEND_FAILED, DoSecondaryAuth("tok", nullptr, nullptr));
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(ZETO_ERR_UNKNOWN_CMD));
  EXPECT_TRUE(
      utiltest::Has(utiltest::Since(mark), std::string("ErrorCode: ") + code + ", [DoSecondaryAuth]asn send failed"));
  // Puts back the suite-wide registration; without it, later calls of DoSecondaryAuth would fail
  // in whichever test runs next.
  ZetoTaskCreator::Instance()->RegisterRawCmd(1669, kSecurityTm, nullptr,
                                              &Security<AsnSecondaryAuthReq, AsnSecondaryAuthRsp>);
}

// Sends one request from the requesting task to the serving task manager of this same process and
// waits for its answer. Returns null when none arrives in time; otherwise the caller must delete
// the message.
CmdMSG* Ask(uint32_t cmd, int timeoutSec) {
  CmdMSG* req = ZetoMakeCmdMsg("q", 1);
  req->m_ulCmdCode = cmd;
  req->m_usDstProcId = 52;
  req->m_usDstHandle = ZetoGetProcHandle();
  req->m_ucDstTmId = kServeTm;
  req->m_ucKind = ZETO_MSG_SYN_REQ;
  SatchelMsg::requester->FillCmdMsgHead(req);
  // Taken before the send and released after the receive, so the hold covers the whole exchange,
  // including an answer that comes at once.
  SatchelMsg::requester->HoldForWait();
  // EXPECT, not ASSERT: a fatal assertion needs a function returning void.
  EXPECT_EQ(0, SatchelMsg::requester->ZetoCmdSendAnsFrameCB(req));
  CmdMSG* got = SatchelMsg::requester->ZetoSynRecv(timeoutSec, cmd);
  SatchelMsg::requester->ReleaseWait();
  return got;
}

TEST_F(SatchelMsg, AnswerFrameIsByteExact) {
  CmdMSG* got = Ask(kFrameCmd, 10);
  ASSERT_NE(nullptr, got);
  std::vector<uint8_t> r;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    r = g_lastHeader;
  }
  // The offsets used below rely on a full header.
  ASSERT_EQ(ZETO_MSG_HEAD_LEN, r.size());
  AsnSecondaryAuthRsp value;
  value.result.Set(4711);
  std::string enc;
  // AsnEncode returns non-zero on success, unlike most calls here.
  ASSERT_NE(0, AsnEncode(value, enc));

  std::vector<uint8_t> want(ZETO_MSG_HEAD_LEN, 0);
  auto put16 = [&](int o, unsigned v) {
    want[o] = static_cast<uint8_t>(v);
    want[o + 1] = static_cast<uint8_t>(v >> 8);
  };
  want[0] = 10;
  // The answer turns the request's addresses round: request bytes 8-9 are expected at 10-11, 12-13
  // at 14-15, 16-17 at 18-19 and 38-39 at 40-41. Bytes 20-23 keep their place.
  put16(10, r[8] | (r[9] << 8));
  put16(12, ZetoGetProcHandle());
  put16(14, r[12] | (r[13] << 8));
  // put16 stores the low byte first: 3023 is 0x0BCF, so byte 16 is CF and byte 17 is 0B.
  put16(16, 3023);
  put16(18, r[16] | (r[17] << 8));
  for (int i = 20; i < 24; ++i) want[i] = r[i];
  want[24] = 2;
  put16(38, r[40] | (r[41] << 8));  // the serving task: the request's receiver task
  put16(40, r[38] | (r[39] << 8));
  // The length field counts two bytes more than the encoded value and is stored low byte first in
  // bytes 44-47.
  const uint32_t len = static_cast<uint32_t>(enc.size() + 2);
  for (int i = 0; i < 4; ++i) want[44 + i] = static_cast<uint8_t>(len >> (8 * i));
  want[48] = 8;
  want[49] = r[42];
  want[42] = 8;  // stamped by the transport on every send: the copy of byte 48
  std::vector<uint8_t> head(got->Bytes(), got->Bytes() + ZETO_MSG_HEAD_LEN);
  // The serving task's id is not in the request when it was addressed to the
  // task manager only; take it from the answer and check the rest.
  want[38] = head[38];
  want[39] = head[39];
  // Bytes 38-39 were copied from the answer, so the comparison below cannot fail on them; this is
  // their only check.
  EXPECT_NE(0, head[38] | (head[39] << 8)) << "the serving task's id";
  EXPECT_EQ(tolva_test::Hex(std::string(want.begin(), want.end())),
            tolva_test::Hex(std::string(head.begin(), head.end())));
  EXPECT_EQ(tolva_test::Hex(enc), tolva_test::Hex(BodyOf(got)));
  EXPECT_EQ(kAskTm, r[42]) << "the request came from the asking task manager";
  EXPECT_EQ(requester->GetTaskID(), r[38] | (r[39] << 8));
  delete got;
}

// The handler's 200000-character token makes the answer too large. As the handler returns -1, no
// other answer replaces it, and Ask ends with null after its 2 seconds.
TEST_F(SatchelMsg, OversizedAnswerIsNotSent) {
  CmdMSG* got = Ask(kBigFrameCmd, 2);
  EXPECT_EQ(nullptr, got);
  delete got;
}

}  // namespace
