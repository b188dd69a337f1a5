#pragma once
// Result codes of the access-parameter template storage (0 = success).

namespace stencilry {

enum : int {
  STENCILRY_OK = 0,
  ERR_DB_OPERATION = 0x20703007,    // statement, transaction, update or delete failed
  ERR_READ_OR_INSERT = 0x2FFFFFF9,  // read or insert failed; in a batch, some NEs failed
  ERR_NO_DATA = 0x2FFFFFF8,         // the NE has no parameters, or no default template
  ERR_NOTHING_SET = 0x2FFFFFFE,     // a batch set no NE at all
  ERR_TEMPLATE_NOT_EXIST = 0x2120E33D,
  ERR_NE_UNKNOWN = 0x2120E33F,  // the topology service does not know the NE
  ERR_TEMPLATE_NAME_EXISTS = 0x420050BD,
  ERR_NO_USER = 0x48FF000,  // the caller's token or user id could not be had
  ERR_NO_TEMPLATE_TYPE = 0x4101F000,
  ERR_TRANSPORT = 0x4101F000,  // a credential's transport form failed
  ERR_SCRIPT_WRITE = 0x42008134,
};

}  // namespace stencilry
