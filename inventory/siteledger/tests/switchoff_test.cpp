// With the data-access statements switched off the writers answer an error
// and store nothing, instead of reporting sites created with id 1.
#include <gtest/gtest.h>

#include "Siteledger.h"
#include "SiteledgerTestEnv.h"
#include "asninventorymgr.h"
#include "qinventoryequipmenttree.h"

namespace {

class SwitchedOff : public sltest::SiteDbTest {
 protected:
  std::string Extra() const override { return R"("udao": {"IsEnableXDAOCode": "0"})"; }
};

TEST_P(SwitchedOff, WritersAnswerAnError) {
  uint32_t uid = 0;
  const std::string token = Operator("off", uid);
  asninventorymgr::AsnInventorySiteNewReq req;
  req.oInventorySiteLst.Append()->strSiteName = "A";
  asninventorymgr::AsnInventorySiteNewRsp rsp;
  Run(11534643, req, rsp, token);
  EXPECT_EQ(INV_ERR_CREATE_NONE, rsp.erroResult->result.get()->Value());
  ASSERT_EQ(1u, rsp.erroResult->errList.Count());
  EXPECT_EQ(INV_ERR_STATEMENTS_OFF, rsp.erroResult->errList.First()->errCode.Value());
  EXPECT_EQ(0u, rsp.oAsnInventorySiteList.Count());
  qinventoryequipmenttree::QAsnImportRoomNameReq imp;
  imp.roomName = "A";
  qinventoryequipmenttree::QAsnImportRoomNameRsp ir;
  Run(11534696, imp, ir, token);
  EXPECT_EQ(static_cast<int>(INV_ERR_STATEMENTS_OFF), ir.result->retCode.get()->Value());
  EXPECT_TRUE(Rows("select iSiteId from tbl_inventory_site").empty());
}

SITELEDGER_BOTH_BACKENDS(SwitchedOff);

}  // namespace
