/*
 * Turns a numeric status into a readable text. Codes up to 99, negatives included, go to SNMP++
 * for its own message, while codes from 100 upwards are searched in a constant table held here.
 * What neither source knows ends in one shared fallback text, so the caller gets a string for an
 * unknown code instead of an error. The table rows are std::string objects built at load time, so
 * they must exist before the first call with a code above 99; after that the lookup changes no
 * state.
 */
#include "UfSnmpErrCode.h"

#include "snmp_pp/snmp_pp.h"

namespace UFSNMP {

namespace {

// Built when the library is loaded, released when it is unloaded.
struct ErrRecord {
  // Has to be above 99, because GetErrDesc() sends lower values to the SNMP layer and a row with
  // such a code would not be reached. It also has to be unique, as the search stops at the first
  // match.
  int code;
  std::string text;
};

// Each operation has its own block of a hundred, 1000 to 1002 belong to the configuration manager
// and 1100 to 1138 to the file parser. The order of the rows is for the reader alone; the search
// does not depend on it.
const ErrRecord kErrors[] = {
    {100, "[CCreate] rowstatus is null"},
    {101, "[CCreate] operation failed"},
    {102, "[CCreate] throw execption"},
    {200, "[CCreateAndGo] rowstatus is null"},
    {201, "[CCreateAndGo] operation failed"},
    {202, "[CCreateAndGo] throw execption"},
    {300, "[CDestroy] rowstatus is null"},
    {301, "[CDestroy] operation failed"},
    {302, "[CDestroy] throw execption"},
    {400, "[CGet] operation failed"},
    {401, "[CGet] failed to get index from oid"},
    {402, "[CGet] throw execption"},
    {500, "[CGetBulk] operation failed"},
    {501, "[CGetBulk] failed to get index from oid"},
    {502, "[CGetBulk] throw execption"},
    {600, "[CGetCount] operation failed"},
    {601, "[CGetCount] throw execption"},
    {700, "[CGetNext] operation failed"},
    {701, "[CGetNext] failed to get index from oid"},
    {702, "[CGetNext] throw execption"},
    {800, "[CGetAll] getnext operation failed"},
    {801, "[CGetAll] getnext failed to get index from oid by getnext"},
    {802, "[CGetAll] getbulk operation failed"},
    {803, "[CGetAll] getbulk failed to get index from oid by getbulk"},
    {804, "[CGetAll] use getnext throw execption"},
    {805, "[CGetAll] use getbulk throw execption"},
    {806, "[CGetAll] value of getnext is empty"},
    {900, "[CSet]operation failed"},
    {901, "[CSet] throw execption"},
    {1000, "[UfSnmpConfigurationMgr::AddMibTable] add duplicated mib table"},
    {1001, "[UfSnmpConfigurationMgr::AddOperation] can not find table"},
    {1002, "[UfSnmpConfigurationMgr::LoadMibDescFile] init xml platform failed"},
    {1100, "[ConfigFileParser::GetChildNodeListByName] exception!"},
    {1101, "[ConfigFileParser::GetFileList] MibDescSet is empty"},
    {1102, "[ConfigFileParser::GetFileList] OperDescSet is empty"},
    {1103, "[ConfigFileParser::GetFileList] XMLException"},
    {1104, "[ConfigFileParser::GetFileList] DOMException"},
    {1105, "[ConfigFileParser::GetFileList] unkown exception"},
    {1106, "[ConfigFileParser::LoadDescFile]  can not find the keyword of MibTable"},
    {1107, "[ConfigFileParser::LoadDescFile] XMLException"},
    {1108, "[ConfigFileParser::LoadDescFile] DOMException"},
    {1109, "[ConfigFileParser::LoadDescFile] unkown exception"},
    {1110, "[ConfigFileParser::ProcessMibTableNode] can not find the keyword of name"},
    {1111, "[ConfigFileParser::ProcessMibTableNode] can not find the keyword of leaf"},
    {1112, "[ConfigFileParser::ProcessMibTableNode] can not find the keyword of index"},
    {1113, "[ConfigFileParser::ProcessMibTableNode] can not find the keyword of rowstatus"},
    {1114, "[ConfigFileParser::ProcessMibTableNode] can not find the keyword of devinfo"},
    {1115, "[ConfigFileParser::ProcessLeafNode] GetChileByTag(name) return null"},
    {1116, "[ConfigFileParser::ProcessLeafNode] GetSyntaxNode return null"},
    {1117, "[ConfigFileParser::ProcessLeafNode] GetChileByTag(accessright) return null"},
    {1118, "[ConfigFileParser::ProcessLeafNode] GetChileByTag(oid) return null"},
    {1119, "[ConfigFileParser::ProcessIndexNode] GetChileByTag(name) return null"},
    {1120, "[ConfigFileParser::ProcessIndexNode] GetChileByTag(syntax) return null"},
    {1121, "[ConfigFileParser::ProcessIndexNode] GetChileByTag(oidlength) return null"},
    {1122, "[ConfigFileParser::ProcessRowstatusNode] GetChileByTag(oper) return null"},
    {1123, "[ConfigFileParser::ProcessRowstatusNode] GetChileByTag(intvalue) return null"},
    {1124, "[ConfigFileParser::ProcessRowstatusNode] GetChileByTag(leafname) return null"},
    {1125, "[ConfigFileParser::ProcessRowstatusNode] GetLeafByName return null"},
    {1126, "[ConfigFileParser::ProcessDevinfoNode] GetChileByTag(devtype) return null"},
    {1127, "[ConfigFileParser::ProcessDevinfoNode] GetChileByTag(devversion) return null"},
    {1128, "[ConfigFileParser::ProcessVerionInfoNode] GetChileByTag(devtype) return null"},
    {1129, "[ConfigFileParser::ProcessVerionInfoNode] GetChileByTag(devversion) return null"},
    {1130, "[ConfigFileParser::ProcessVerionInfoNode] GetChileByTag(mibtable) return null"},
    {1131, "[ConfigFileParser::ProcessVerionInfoNode] GetChileByTag(userdefinedoper) return null"},
    {1132, "[ConfigFileParser::LoadOperFile] can not find keyword of ConfigDesc"},
    {1133, "[ConfigFileParser::LoadOperFile] can not find keyword of mibtable"},
    {1134, "[ConfigFileParser::LoadOperFile] can not find keyword of miboper"},
    {1135, "[ConfigFileParser::LoadOperFile] can not find keyword of versioninfo"},
    {1136, "[ConfigFileParser::LoadOperFile] XMLException"},
    {1137, "[ConfigFileParser::LoadOperFile] DOMException"},
    {1138, "[ConfigFileParser::LoadOperFile] unkown exception"},
};

// Counts rows, not bytes. Adding or dropping a row stops the build until this number is changed
// too, which catches a row lost in an edit.
static_assert(sizeof(kErrors) / sizeof(kErrors[0]) == 71, "the error table holds 71 codes");

const char kUnknown[] = "Unkown error";
// A status the SNMP layer never reports.
const int kNoSuchStatus = -999999;

}  // namespace

// Picks the source by range, then falls back to kUnknown. For example 0 and -5 are answered by
// SNMP++, 402 gives the CGet exception text, and 403, a gap in the table, gives the fallback.
std::string UfSnmpErrCode::GetErrDesc(int code) {
  if (code <= 99) {
    // The SNMP layer answers every status it does not know with one default
    // text; such a status has no message of its own.
    const char* msg = Snmp::error_msg(code);
    // Compares addresses, not characters: the default text is one string, so asking for a status
    // that does not exist yields the pointer to compare with. The null test comes first because a
    // std::string must not be built from a null pointer.
    if (msg == nullptr || msg == Snmp::error_msg(kNoSuchStatus)) return kUnknown;
    return msg;
  }
  // A plain walk over the 71 rows. The text is returned as a copy, so callers may change or keep
  // it.
  for (const ErrRecord& r : kErrors) {
    if (r.code == code) return r.text;
  }
  return kUnknown;
}

}  // namespace UFSNMP
