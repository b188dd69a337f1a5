// The tool's entry point: the statement file of the plug-in, the logging
// library, a new handler.

#include "ConcordmgrKeyChangeHandler.h"
#include "DaoCatalogue.h"
#include "LogProcess.h"
#include "MantlePaths.h"

namespace {

std::string CataloguePath() {
  std::string root;
  if (!ns_mantlekit::EmfGetRootPath(root) || root.empty()) return std::string();
  return root + "common/concordmgr/conf/udao.xml";
}

}  // namespace

extern "C" __attribute__((visibility("default"))) KeyChangeHandler* _make_KeyChangeHandler() {
  static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule s_catalogue(CataloguePath());
  LogProcess::Init("HearthService", 0);
  return new ConcordmgrKeyChangeHandler();
}
