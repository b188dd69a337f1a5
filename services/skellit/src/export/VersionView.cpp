// The view DV_VERSION that the database version of the data packet comes
// from: made at module start on the configured back end.
#include "CCAES.h"
#include "DaoCatalogue.h"
#include "DaoSession.h"
#include "LogProcess.h"

bool EnsureVersionView() {
  const int type = dao::GetDBServerType_OnlyForFrame();
  const char* name = nullptr;
  if (type == dao::DB_SERVER_SQLITE)
    name = "CCAESDAO::CreateVersionView__Sqlite";
  else if (type == dao::DB_SERVER_POSTGRESQL)
    name = "CCAESDAO::CreateVersionView__Postgresql";
  if (name == nullptr) {
    LogProcess::Warn("[skellit] no database version view for server type " + std::to_string(type),
                     LocationInfo("skellit", "EnsureVersionView", 0));
    return false;
  }
  dao::CSqlSession session;
  dao::CExecStatus st = session.ExecAnySql(name, dao::no_param);
  if (!st.IsOK()) {
    LogProcess::Warn("[skellit] the view DV_VERSION cannot be made: " + st.GetErrMsg(),
                     LocationInfo("skellit", "EnsureVersionView", 0));
    return false;
  }
  return true;
}

namespace {
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/skellit.xml"));
}  // namespace
