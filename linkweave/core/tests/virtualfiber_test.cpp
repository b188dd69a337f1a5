// Whether a virtual fibre may use a port, with the boards of the test network
// read through the adapter on both back ends; and the type mapping as the
// adapter's source of default link styles.
#include <map>

#include "AdapterTestEnv.h"
#include "FiberDBAccess.h"
#include "Fiber_TypeMapping.h"
#include "VirtualFiberConf.h"

namespace {

using namespace adaptertest;
using PortMap = std::map<TNCPPortIndex, TNCPPortIndex>;

class VirtualFiberPort : public AdapterTest {};

TEST_P(VirtualFiberPort, BoardTypeOrWdmOtherEnds) {
  const TNCPPortIndex adm = AdmPort(NE_A, 1);
  const TNCPPortIndex admB = AdmPort(NE_B, 2);
  const TNCPPortIndex wdmPort = OauPort(SHELF3, 3, 1);               // kind code 3
  const TNCPPortIndex onWdmBoard(ONE, SHELF4, 4, 5, -1, 1, "OUT1");  // kind 0, on the WDM board
  VirtualFiberConf listed;
  listed.m_vecVirtualBoardType = {101};  // the SL16 board of the ADMs
  VirtualFiberConf plain;

  struct Case {
    const char* what;
    const VirtualFiberConf* conf;
    PortMap first, second;
    long long rc;
    bool flag;
  } cases[] = {
      {"listed board type, maps not read", &listed, {}, {}, 0, true},
      {"missing from the first map", &plain, {}, {{adm, wdmPort}}, 0, false},
      {"missing from the second map", &plain, {{adm, wdmPort}}, {}, 0, false},
      {"other ends WDM ports", &plain, {{adm, wdmPort}}, {{adm, wdmPort}}, 0, true},
      {"other end on a WDM board", &plain, {{adm, wdmPort}}, {{adm, onWdmBoard}}, 0, true},
      {"other end not WDM", &plain, {{adm, wdmPort}}, {{adm, admB}}, 0, false},
      {"other end's board unknown",
       &plain,
       {{adm, TNCPPortIndex(0, NE_A, -1, 9, -1, 1)}},
       {{adm, wdmPort}},
       0x42008139,
       false},
  };
  for (const Case& c : cases) {
    bool flag = !c.flag;
    EXPECT_EQ(c.rc, IsCanCreateVF(adm, c.first, c.second, flag, c.conf)) << c.what;
    EXPECT_EQ(c.flag, flag) << c.what;
  }

  // Without the configuration object, and for a port whose board is
  // unknown, the flag is left alone.
  bool flag = true;
  EXPECT_EQ(-1, IsCanCreateVF(adm, {}, {}, flag, nullptr));
  EXPECT_TRUE(flag);
  EXPECT_NE(0, IsCanCreateVF(TNCPPortIndex(0, NE_UNKNOWN, -1, 1, -1, 1), {}, {}, flag, &plain));
  EXPECT_TRUE(flag);
}

ADAPTER_BOTH_BACKENDS(VirtualFiberPort);

class TypeMappingStyleSource : public AdapterTest {};

TEST_P(TypeMappingStyleSource, CreatedLinksCarryTheTableStyle) {
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
  dao::CSqlSession s("InventoryDB");
  for (const char* sql : {"delete from InventoryDB..tbl_FiberLinkStyle",
                          "insert into InventoryDB..tbl_FiberLinkStyle (cType, cStyle, cWidth, cDirection) "
                          "values (310, 6, 4, 1)"}) {
    dao::CExecResult r;
    ASSERT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK()) << sql;
  }
  // Init (no fiber.cfg in this process: the defaults) reads the table into
  // the mirror the links are drawn from.
  TNFiberAdapter::SetTopoStarted(false);
  TNFiberAdapter::TakeDeferredTopoFibers();
  ASSERT_EQ(0u, Fiber_TypeMapping::Instance()->Init());
  ns_utilmib::TELinkweave f;
  f.m_iFiberID = 1;
  f.m_usType = 310;
  f.m_strDN = "FIBER=1";
  f.SetSrcPort(AdmPort(NE_A, 1));
  f.SetSnkPort(AdmPort(NE_B, 1));
  // The mapping's Init does not start the module: a created fibre still
  // waits for the start-up synchronisation.
  EXPECT_EQ(0u, TNFiberAdapter::SendCreatedFibersToTopo({f}, 90));
  EXPECT_EQ((std::map<int, int>{{1, 90}}), TNFiberAdapter::TakeDeferredTopoFibers());
  EXPECT_TRUE(m_c->topoLinks.empty());
  ASSERT_EQ(0u, TNFiberAdapter::SendCreateFiberToTopo({f}, 90));
  const LinkStruct& l = m_c->topoLinks.at(0).front();
  EXPECT_EQ(6, l.m_iNumber1);
  EXPECT_EQ(4, l.m_iNumber2);
  EXPECT_EQ(1, l.m_iDirection);
  TNFiberAdapter::SetTopoStarted(false);
}

ADAPTER_BOTH_BACKENDS(TypeMappingStyleSource);

}  // namespace
