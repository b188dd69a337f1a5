#pragma once
// The module's operation-log records (object type 201) and the resource
// texts they are made of.
#include <cstdint>
#include <string>
#include <vector>

class ZetoGnlTask;
struct ZetoLogInfo;

namespace orvane_cmd {

// The module's resource text of the key; `fallback` when it has none.
std::string Res(const char* key, const char* fallback = "");
// printf-style formatting of a resource format with text arguments. Only
// "%s" conversions are taken; any other '%' is copied. With a bound, the
// text is cut to bound - 1 characters and a cut writes `cutTrace`.
std::string Format(const std::string& fmt, const std::vector<std::string>& args);
std::string Format(const std::string& fmt, const std::vector<std::string>& args, size_t bound, const char* cutTrace);
// A record of the current command message for the user. The object and the
// description are copied into their bounded fields; a copy that does not
// fit is kept cut and writes its trace (a printf text given the copy's
// result), the record is made all the same.
ZetoLogInfo Record(uint32_t code, int subtype, const std::string& object, const std::string& text, int user,
                   const char* objectTrace = nullptr, const char* textTrace = nullptr);
// One record of subtype 16, the module text as its object; the writer's
// result (1 once written), -1 without a task.
int WriteLog(uint32_t code, ZetoGnlTask* task, const std::string& text, int user);
// The same with the caller's subtype; nothing without a task.
void WriteLog_subType(int subtype, uint32_t code, ZetoGnlTask* task, const std::string& text, int user);
// Adds a customer name to a read's log text: after "," unless it is the
// first; the text ends at 4095 characters, a name that no longer fits cut.
void AppendNameToLogText(bool first, std::string& text, const std::string& name);
// The user's name, empty (and traced) when the directory gives none.
std::string getOneUserNameByID(int user);
// The text of a VCN status: 0 not supported, 1 disabled, 2 enabled, any
// other value unknown; "UNKNOWN" when the resource is missing.
std::string GetVcnStatusText(int status);

}  // namespace orvane_cmd
