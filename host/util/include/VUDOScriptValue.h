#pragma once
// Configured numbers of script parameter values. An NE script parameter with
// enumerated values (for example "encoding" with "curscriptencoding") has a
// number per value, set by the operator in the script value file:
//   $APP_ROOT/etc/conf/script_value.cfg, "key = value" lines (ZetoReg.h),
//   key "<parameter>.<value text>", value an integer.
#include <string>

namespace VUDO_script {

// The script value file of the installation; empty without APP_ROOT.
std::string GetScriptValueFile();

// Looks up the number of `value` for `para` into `number`. 0 when it was
// found; -1 otherwise (number unchanged). `code` and `flags` select nothing
// yet and are kept for the callers' form of the call.
int ValueS2C(const std::string& value, int& number, const std::string& para, int flags = 0, int code = 0);

}  // namespace VUDO_script
