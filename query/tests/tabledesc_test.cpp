// Table descriptions, their ID key, and the condition and basic parameters
// derived from one request.
#include <gtest/gtest.h>

#include "kld_frame_questor_tabledesc.h"

using namespace Questor;

// Checks that a table description, filled by column number, can be verified, turned into an empty
// table and reduced to the key made of its flagged columns. The second test follows one request
// into the two structures derived from it: the condition with its texts and lists, and the basic
// parameters with paging and client handle.
TEST(TableDescription, CheckColumnsAndIdKey) {
  tagTableColummn def;
  EXPECT_EQ(1, def.eDataType);
  EXPECT_EQ(-1, static_cast<int>(def.oDefault));
  def.Init(4, "x", false);
  EXPECT_EQ("", def.oDefault.As_std_string());

  CKLDTableDescriper gap;
  gap[0].Init(1, "a", false);
  gap[1].Init(1, "b", false);
  // Number 2 is left out, so Check fails.
  gap[3].Init(1, "d", false);
  EXPECT_EQ(-1, gap.Check());
  // Shows that a refused description leaves the target table as it was.
  Plinth::CKLDTableObject kept(std::vector<std::string>{"keep"});
  EXPECT_EQ(-1, gap.MakeTableObject(kept));
  EXPECT_EQ(1, kept.GetColCount());
  CKLDTableDescriper fresh;
  EXPECT_EQ(0, fresh.Check());
  CKLDTableDescriper copy(fresh);
  EXPECT_EQ(0, copy.Check());

  CKLDTableDescriper d;
  d[0].Init(2, "PortID", true);
  d[1].Init(5, "Name", false);
  auto idx = d.GetTableIndex();
  // One key column of type 2 gives index type 1; adding a second key column below gives 0.
  EXPECT_EQ(1, idx.IndexType());
  ASSERT_EQ(1u, idx.Index().size());
  // Key ids are column numbers plus one: column 0 gives 1, column 2 gives 3.
  EXPECT_EQ(1, idx.Index().front().iID);
  EXPECT_EQ("PortID", idx.Index().front().strName);
  EXPECT_EQ(3, idx.Index().front().iType);
  d[2].Init(1, "NEID", true);
  idx = d.GetTableIndex();
  EXPECT_EQ(0, idx.IndexType());
  EXPECT_EQ(2u, idx.Index().size());
  EXPECT_EQ(3, idx.Index().back().iID);
  Plinth::CKLDTableObject t;
  ASSERT_EQ(0, d.MakeTableObject(t));
  EXPECT_EQ(3, t.GetColCount());
  EXPECT_STREQ("NEID", t.GetColName(2));
}

TEST(TableDescription, ConditionAndParametersFromARequest) {
  AsnKLDQueryClientHandle h;
  h.iProcID = 70001;  // cut to 16 bits
  h.iProcHandle = 7;
  h.iDeskID = 2;
  h.iControlHandle = 0x1234567;
  AsnKLDQueryCommon c;
  c.iIsSaveLocalMem = 1;
  c.iStartRow = -1;
  c.iRowCount = 30;
  c.iCurrentRow = 4;
  c.iIsQuery = 1;
  *c.lstRowList.Append() = 9;
  *c.lstRowList.Append() = 3;
  CKLDQueryPara para("select a from t", "select id from t", "PORT", "");
  KLDIDParaDesp id;
  id.iID = 1;
  id.strName = "a";
  CQueryRequest req(CKLDQueryClientContext(h, c), para, {id});
  req.SetOption(5);
  _KLDQueryCondition cond = ConditionFromRequest(req);
  EXPECT_EQ("PORT", cond.strResType);
  EXPECT_EQ("select a from t", cond.strQuerySQL);
  EXPECT_EQ("", cond.strIndexSQL);
  EXPECT_EQ(1, cond.iIsQuery);
  EXPECT_EQ((std::vector<int>{9, 3}), cond.vecRowList);
  EXPECT_EQ(1u, cond.lstIDParas.size());
  _KLDQueryBasicParas p = BasicParasFromRequest(req);
  EXPECT_EQ(5, p.iOption);
  EXPECT_EQ(1, p.iIsSaveLocalMem);
  EXPECT_EQ(-1, p.iStartRow);
  EXPECT_EQ(30, p.iRowCount);
  EXPECT_EQ(4, p.iCurrentRow);
  // 70001 - 65536 leaves 4465.
  EXPECT_EQ(static_cast<uint16_t>(70001 & 0xFFFF), p.oQueryClientHandle.iProcID);
  EXPECT_EQ(0x1234567u, p.oQueryClientHandle.iControlHandle);
}
