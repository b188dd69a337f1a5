/*
 * Makes the inventory's database views, then registers them with a process type and a handle taken
 * from the system configuration. Both statements run in one session, and a failure of either one
 * repeats the pair. RefreshInventoryViews answers 0 or a non-zero code.
 */
#include "TNInvViews.h"

#include <cstdlib>
#include <chrono>
#include <thread>
#include <map>
#include <string>

#include "DaoCatalogue.h"
#include "DaoSession.h"
#include "SysConfReader.h"
#include "ZetoHostLog.h"

namespace ns_invtdatalayer {

namespace {
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/tn_invtdatalayer.xml"));

long Setting(const char* path, long fallback) {
  std::string text = ZETOcommon::SysConfReader::Instance()->getText(path);
  if (text.empty()) return fallback;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // Only a whole decimal number in 0..65535 counts: "2010x" stops at the x and "70000" is too
  // large, so both give the fallback.
  if (end == text.c_str() || *end != '\0' || v < 0 || v > 65535) {
    ZetoHostLog(ZETO_HLOG_WARN, "tn_invtdatalayer", "%s \"%s\" is no process number; %ld is used", path, text.c_str(),
                fallback);
    return fallback;
  }
  return v;
}
}  // namespace

int RefreshInventoryViews() {
  dao::CSqlSession s("InventoryDB");
  dao::CExecStatus st;
  // Processes starting together remake the same views; on a server database
  // one of them can meet the other's half-made view. That one tries again
  // once the other is done (bounded).
  for (int attempt = 1;; ++attempt) {
    st = s.ExecAnySql("TNInvtDataLayerDAO::CreateViews__ExecSql", dao::no_param);
    if (st.IsOK()) {
      std::map<std::string, long> p{{"procType", Setting("inventory/hostNeManager/procType", 2010)},
                                    {"handle", Setting("inventory/hostNeManager/handle", 1)}};
      st = s.ExecAnySql("TNInvtDataLayerDAO::RegisterViews__ExecSql", p);
    }
    if (st.IsOK() || attempt == 3) break;
    ZetoHostLog(ZETO_HLOG_WARN, "tn_invtdatalayer", "the inventory views are made again (%s)", st.GetErrMsg().c_str());
    // Sleeps 300 ms after the first failure and 600 ms after the second; a third failure ends the
    // loop without a sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(300 * attempt));
  }
  if (!st.IsOK()) {
    ZetoHostLog(ZETO_HLOG_ERROR, "tn_invtdatalayer", "the inventory views cannot be made: %s", st.GetErrMsg().c_str());
    // A failure that carries code 0 becomes -1, since 0 means success to the caller.
    return st.GetErrCode() != 0 ? static_cast<int>(st.GetErrCode()) : -1;
  }
  return 0;
}

}  // namespace ns_invtdatalayer
