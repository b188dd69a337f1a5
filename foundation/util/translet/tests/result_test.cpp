// Result maps of batch answers, ignorable codes, the single result and the
// alarm keys.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AsnFaultReport.h"
#include "TransletResult.h"
#include "UtilTestLog.h"
#include "asnglobal.h"
#include "qcommon.h"

using namespace ns_translet;

namespace {

// One error per entry: ids (empty: none), name (null: absent), code.
struct Err {
  std::vector<int> ids;
  const char* name;
  int code;
};

void Fill(qcommon::QAsnErrInfoList& list, const std::vector<Err>& errs) {
  for (const Err& e : errs) {
    auto* item = list.Append();
    for (int id : e.ids) item->objID.Append()->Set(id);
    if (e.name) item->objName->Set(e.name);
    item->errCode = e.code;
  }
}

}  // namespace

TEST(ResultMap, SyntheticKeysAndFirstCode) {
  qcommon::QAsnErrInfoList list;
  Fill(list, {{{5}, "a", 0}, {{5}, "b", 0}, {{}, nullptr, 17}, {{9, 10}, "d", 3}});
  TERetMap m;
  EXPECT_EQ(17u, Convert2MapIDKey2RetCodeByQAsnErrInfoList(list, m));
  ASSERT_EQ(4u, m.size());
  EXPECT_EQ("a", m[5].strName) << "a second id 5 does not overwrite the first";
  EXPECT_EQ("b", m[1000000].strName);
  EXPECT_EQ("", m[1000001].strName);
  EXPECT_EQ(17, m[1000001].lRetCode);
  EXPECT_EQ(3, m[9].lRetCode);

  TERetMap pre{{1000000, {"old", 1}}};
  qcommon::QAsnErrInfoList none;
  Fill(none, {{{}, "new", 4}});
  EXPECT_EQ(4u, Convert2MapIDKey2RetCodeByQAsnErrInfoList(none, pre));
  EXPECT_EQ("new", pre[1000000].strName) << "the first synthetic key overwrites an entry already there";
}

TEST(ResultMap, OverallAnswerForms) {
  qcommon::QAsnErrInfoReturn ok;
  ok.result = 0;
  Fill(*ok.errList, {{{1}, "x", 5}});
  TERetMap m;
  EXPECT_EQ(0, Convert2MapIDKey2RetCodeByQAsnErrInfoReturn(ok, m));
  EXPECT_TRUE(m.empty());

  qcommon::QAsnErrInfoReturn failed;
  failed.result = 9;
  Fill(*failed.errList, {{{1}, "x", 5}});
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(9, Convert2MapIDKey2RetCodeByQAsnErrInfoReturn(failed, m));
  EXPECT_EQ(5, m[1].lRetCode);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "translet QAsnErrInfoReturn failed 9, error snapshot:"));

  qcommon::QAsnErrInfoReturn bare;
  bare.result = 9;
  TERetMap two{{1, {"a", 0}}, {2, {"b", 3}}};
  EXPECT_EQ(9, Convert2MapIDKey2RetCodeByQAsnErrInfoReturn(bare, two));
  EXPECT_EQ("a", two[1].strName) << "the first form leaves the map";
  EXPECT_EQ(9, Convert2MapIDKey2RetCodeByQAsnErrInfoReturn2(bare, two));
  for (const auto& e : two) {
    EXPECT_EQ("", e.second.strName);
    EXPECT_EQ(9, e.second.lRetCode);
  }
}

TEST(ResultMap, IgnorableCodes) {
  TERetMap m{{1, {"", 10}}};
  EXPECT_EQ(0u, IgnoreMapRetCodeErrorCode(10, m, 10, 11, 12));
  TERetMap only{{1, {"", 11}}};
  EXPECT_EQ(0u, IgnoreMapRetCodeErrorCode(99, only, 10, 11, 12));
  EXPECT_TRUE(only.empty());
  TERetMap rest{{1, {"", 11}}, {2, {"", 50}}, {3, {"", 0}}};
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(99u, IgnoreMapRetCodeErrorCode(99, rest, 10, 11, 12));
  ASSERT_EQ(1u, rest.size());
  EXPECT_EQ(50, rest[2].lRetCode);
  EXPECT_EQ(2, utiltest::Count(utiltest::Since(mark),
                               "translet IgnoreMapRetCodeErrorCode iRetCode1 10, iRetCode2 11, iRetCode3 12"));
  TERetMap empty;
  EXPECT_EQ(99u, IgnoreMapRetCodeErrorCode(99, empty, 10, 11, 12)) << "nothing removed: the overall code stays";
}

TEST(SingleReturn, SuccessFlagAndCode) {
  AsnSingleReturn r;
  Convert2AsnSingleReturn(0, &r);
  EXPECT_TRUE(r.isSuccess.Value());
  EXPECT_EQ(0, r.retCode.get()->Value());
  Convert2AsnSingleReturn(5, &r);
  EXPECT_FALSE(r.isSuccess.Value());
  EXPECT_EQ(5, r.retCode.get()->Value());
  Convert2AsnSingleReturn(5, nullptr);
}

TEST(AlarmKey, BuildAndSplitTables) {
  EXPECT_EQ("1024-7", GetCombineStrByMapKeyValueAsNewAlarmID({{"sFaultID", 1024}, {"lAlarmGroupID", 7}}));
  EXPECT_EQ("12-0", GetCombineStrByMapKeyValueAsNewAlarmID({{"sFaultID", 12}}));
  EXPECT_EQ("-5--3", GetCombineStrByMapKeyValueAsNewAlarmID({{"sFaultID", -5}, {"lAlarmGroupID", -3}}));
  AsnOtherToSvrFaultRptStrc rpt;
  rpt.sFaultID = 1024;
  rpt.lAlarmGroupID = 7;
  EXPECT_EQ("1024-7", GetCombineStrByAsnOtherFaultRptAtrcAsNewAlarmID(&rpt));
  EXPECT_EQ("", GetCombineStrByAsnOtherFaultRptAtrcAsNewAlarmID(nullptr));

  struct Case {
    const char* key;
    int fault, group;
  };
  // The group entry starts at 99 so an unchanged one shows.
  const Case cases[] = {{"12-34", 12, 34}, {"12", 12, 99}, {"12-", 12, 99},    {"-5-3", -5, 3},
                        {"abc", 0, 99},    {"7-x", 7, 0},  {"1024-7", 1024, 7}};
  for (const Case& c : cases) {
    std::map<std::string, int> m{{"lAlarmGroupID", 99}, {"other", 1}};
    GetMapKeyValueByNewAlarmID(c.key, m);
    EXPECT_EQ(c.fault, m["sFaultID"]) << c.key;
    EXPECT_EQ(c.group, m["lAlarmGroupID"]) << c.key;
    EXPECT_EQ(1, m["other"]);
  }
  std::map<std::string, int> fresh;
  GetMapKeyValueByNewAlarmID("abc", fresh);
  EXPECT_EQ(2u, fresh.size()) << "both entries are created";
}
