// The current alarms of fibres from the alarm service over the host's
// message transport (in-process delivery): this test process is the alarm
// service, process 56, answering command 2158 with the records a test sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "CAsnCmd.h"
#include "InvUtil.h"
#include "TNFiberAdapter.h"
#include "UtilTestLog.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asnalarm.h"
#include "asnglobal.h"

namespace {

std::mutex g_mutex;
AsnOtherToSvrQryAlmEventReq g_lastRequest;
AsnSvrToOtherQryResp g_answer;
int g_requests = 0;

AsnType* NewReq() { return new AsnOtherToSvrQryAlmEventReq(); }
AsnType* NewRsp() { return new AsnSvrToOtherQryResp(); }

void OnQuery(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_lastRequest = *static_cast<AsnOtherToSvrQryAlmEventReq*>(req);
  ++g_requests;
  *static_cast<AsnSvrToOtherQryResp*>(rsp) = g_answer;
}

CRegisterAsnCmd_WhenLoadModule g_cmd(2158, &NewReq, &NewRsp, 1, nullptr, &OnQuery, false);

void SetDate(AsnYkalDateTimeStrc& t, int y, int mo, int d, int h, int mi, int s) {
  t.sYear = y;
  t.cMonth = mo;
  t.cDay = d;
  t.cHour = h;
  t.cMinute = mi;
  t.cSecond = s;
}

AsnSvrToOtherQryRespResultStrc* AddAlarm(AsnSvrToOtherQryResp& rsp, int serial, const char* fdn, const char* fiberId) {
  AsnSvrToOtherQryRespResultStrc* r = rsp.lstItem.Append();
  r->ulSerialNo = serial;
  r->ulDevSerialNo = serial + 1000;
  r->ucDevType = 4;
  r->ucEventType = 2;
  r->ucSeverity = 1;
  r->ulFaultID = 0x3344;
  if (fdn != nullptr) r->strFdn.GetOrCreate()->Set(fdn);
  if (fiberId != nullptr) {
    AsnAddiInfo* other = r->addiInfoList.GetOrCreate()->Append();
    other->columnName = "Other";
    other->value = "77";
    AsnAddiInfo* info = r->addiInfoList.GetOrCreate()->Append();
    info->columnName = "FiberID";
    info->value = fiberId;
  }
  return r;
}

class FibreAlarms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TOLVA_TRANSPORT", "local", 1);
    ASSERT_TRUE(InitProcessEnv(56, nullptr, false, 0, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 1, 2);
    ASSERT_EQ(1, mgr->InitEnv());
    ASSERT_EQ(0, app->TMInsertTaskMgr(mgr, false));
  }
  void SetUp() override {
    std::lock_guard<std::mutex> l(g_mutex);
    g_answer = AsnSvrToOtherQryResp();
    g_answer.ulFrameTotal = 1;
    g_requests = 0;
  }
  static AsnAlmQryExtendCondition Condition() {
    std::lock_guard<std::mutex> l(g_mutex);
    EXPECT_TRUE(g_lastRequest.asnExtQryCon);
    EXPECT_EQ(1u, g_lastRequest.asnExtQryCon.get()->Count());
    return *g_lastRequest.asnExtQryCon.get()->First();
  }
  static std::vector<std::string> Values(const AsnAlmQryExtendCondition& c) {
    std::vector<std::string> v;
    for (const AsnOcts& o : c.lstStrExtFieldValue) v.emplace_back(o.c_str(), o.Len());
    return v;
  }
};

TEST_F(FibreAlarms, RequestCarriesTheIdsAscendingOrZero) {
  std::vector<SSAlarmInfo> alarms;
  EXPECT_EQ(0u, TNFiberAdapter::QueryAlarmByFiberIDAsn_i({12, 3, -4}, alarms));
  AsnAlmQryExtendCondition c = Condition();
  EXPECT_EQ(1, static_cast<long long>(g_lastRequest.ucTypeFlag));
  EXPECT_EQ("FiberID", std::string(c.strExtFieldName.c_str(), c.strExtFieldName.Len()));
  EXPECT_EQ(0, static_cast<long long>(c.ucExtFieldType));
  EXPECT_EQ(0, static_cast<long long>(c.ucIsNotFalg));
  EXPECT_EQ(6, static_cast<long long>(c.ucCompareType));
  EXPECT_EQ((std::vector<std::string>{"-4", "3", "12"}), Values(c));
  // Nothing else narrows the query.
  EXPECT_FALSE(g_lastRequest.recoverBeginTm || g_lastRequest.recoverEndTm || g_lastRequest.lstSeverity ||
               g_lastRequest.lstEventType || g_lastRequest.lstFaultID || g_lastRequest.addiInfoList);
  EXPECT_EQ(0, static_cast<long long>(g_lastRequest.occurBeginTm->sYear));
  EXPECT_EQ(0, static_cast<long long>(g_lastRequest.occurEndTm->sYear));

  EXPECT_EQ(0u, TNFiberAdapter::QueryAlarmByFiberIDAsn_i({}, alarms));
  c = Condition();
  EXPECT_EQ(4, static_cast<long long>(c.ucCompareType));
  EXPECT_EQ((std::vector<std::string>{"0"}), Values(c));
  EXPECT_TRUE(alarms.empty());
}

TEST_F(FibreAlarms, AnswerRecordsBecomeAlarms) {
  {
    std::lock_guard<std::mutex> l(g_mutex);
    AsnSvrToOtherQryRespResultStrc* full = AddAlarm(g_answer, 7, "NE=3145729,FR=2,S=5,PP=1|2|7", "42");
    SetDate(*full->faultTime, 2026, 3, 4, 5, 6, 7);
    SetDate(*full->ackTime.GetOrCreate(), 2026, 3, 4, 6, 0, 0);
    *full->ucFaultFlag.GetOrCreate() = 2;
    AddAlarm(g_answer, 8, nullptr, "43");                       // no FDN: skipped
    AddAlarm(g_answer, 9, "NE=3145730,S=1,PP=1|0|3", nullptr);  // no FiberID item
  }
  std::vector<SSAlarmInfo> alarms(1);
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(0u, TNFiberAdapter::QueryAlarmByFiberIDAsn_i({42, 44}, alarms));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "error! alarmsvr return rsp have not commField!"));
  ASSERT_EQ(3u, alarms.size()) << "appended";
  const SSAlarmInfo& a = alarms[1];
  EXPECT_EQ(42, a.FiberID());
  EXPECT_EQ(7, a.SerialNo());
  EXPECT_EQ(1007, a.DevSerialNo());
  EXPECT_EQ(4, a.m_iDevType);
  EXPECT_EQ(2, a.m_iEventType);
  EXPECT_EQ(1, a.m_iSeverity);
  EXPECT_EQ(0x3344, a.m_iFaultID);
  EXPECT_EQ(2, a.FaultFlag());
  EXPECT_EQ(3145729, a.m_iNeID);
  EXPECT_EQ(2, a.m_iShelfID);
  EXPECT_EQ(5, a.m_iSlotID);
  EXPECT_EQ(1772600767, a.m_llFaultTime) << "2026-03-04 05:06:07 UTC";
  EXPECT_EQ(1772604000, a.m_llAckTime);
  EXPECT_EQ(0, a.m_llClearTime) << "absent";
  const SSAlarmInfo& b = alarms[2];
  EXPECT_EQ(0, b.FiberID()) << "no FiberID item";
  EXPECT_EQ(1, b.FaultFlag()) << "no fault flag: 1";
  EXPECT_EQ(0, b.m_llFaultTime) << "a fault time without a date";
  EXPECT_EQ(3145730, b.m_iNeID);
  EXPECT_EQ(1, b.m_iSlotID);
  ns_utilmib::TNCPPortIndex expected;
  UMINV_util::ParseIndexFromFDN("NE=3145730,S=1,PP=1|0|3", expected);
  EXPECT_EQ(static_cast<int>(expected.m_ulPortID), b.m_iPortID) << "the port of the FDN";
  EXPECT_EQ(expected.m_iSubSlotID, b.m_iSubSlotID);
}

TEST_F(FibreAlarms, AFailedQueryGivesNoAlarms) {
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_answer.ulErrorCode = 0x55;
  }
  std::vector<SSAlarmInfo> alarms;
  EXPECT_EQ(0u, TNFiberAdapter::QueryAlarmByFiberIDAsn_i({1}, alarms));
  EXPECT_TRUE(alarms.empty());
  EXPECT_EQ(1, g_requests);
}

}  // namespace
