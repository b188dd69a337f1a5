// The "cfg-customer" script interface. Export and import of customers are
// not served by this build: each call answers ZETO_ERR_NOT_SUPPORTED, so a
// script run reports the section as failed instead of an empty success.
#include "OrvaneScript.h"

#include "StoreUtil.h"
#include "ZetoErrorCode.h"

namespace {

class OrvaneScriptIF : public VUDO_script::ScriptRegeisterIF {
 public:
  int GetCmdClass(uint32_t) override { return 0; }
  VUDO_script::TESingleReturn Export(uint32_t cmdCode, VUDO_script::TScriptFile*) override {
    return NotServed("export", cmdCode);
  }
  VUDO_script::TESingleReturn Import(uint32_t cmdCode, VUDO_script::TScriptFile*) override {
    return NotServed("import", cmdCode);
  }

 private:
  static VUDO_script::TESingleReturn NotServed(const char* what, uint32_t cmdCode) {
    orvane_store::Trace("[ScriptCommonIF] cfg-customer %s of command 0x%x is not served", what, cmdCode);
    VUDO_script::TESingleReturn r;
    r.m_ulRetCode = ZETO_ERR_NOT_SUPPORTED;
    r.m_strText1 = "cfg-customer";
    return r;
  }
};

}  // namespace

VUDO_script::ScriptRegeisterIF* NewOrvaneScriptIF() { return new OrvaneScriptIF(); }
