#pragma once
// Texts the whole module shares: table names, request header names, attribute
// names, report texts, restconf error codes and keys, resource paths and types.

#include <string>

namespace VUDO_fiber {

// Tables.
extern const std::string TBL_FIBER;           // "tFiber"
extern const std::string TBL_FIBER_PIPE;      // "tFiberPipe"
extern const std::string TBL_FIBER_PIPE_REL;  // "tFiberPipeRel"
extern const std::string TBL_JUMPER;          // "tJumper"

// Request headers of the restconf link resources.
extern const std::string HDR_USER_TOKEN;   // "x-user-token"
extern const std::string HDR_USER_ID;      // "x-user-id"
extern const std::string HDR_USER_NAME;    // "x-user-name"
extern const std::string HDR_CLIENT_ADDR;  // "x-real-client-addr"

// Attribute names.
extern const std::string ATTR_FAILURE_RATE;  // "failureRate"
extern const std::string ATTR_MTTR;          // "mttr"

// Report texts.
extern const std::string TXT_NONE;       // "--"
extern const std::string TXT_EMPTY;      // ""
extern const std::string TXT_SLASH;      // "/"
extern const std::string TXT_SEPARATOR;  // "/"
extern const std::string TXT_LF;         // "\n"
extern const std::string TXT_QUOTE;      // "\""
extern const std::string TXT_UTF8_BOM;   // EF BB BF
extern const std::string TXT_COMMA;      // ","

// Error codes of the restconf link resources.
extern const std::string NBI_ERR_CODE_INPUT;   // "0x300000"
extern const std::string NBI_ERR_CODE_SERVER;  // "0x300001"

// The error keys of the restconf link resources, in their order.
constexpr int NBI_ERROR_KEY_COUNT = 24;
extern const std::string NBI_ERROR_KEYS[NBI_ERROR_KEY_COUNT];

// Resource reports.
extern const std::string RES_OBJECTS_PATH;  // "/rest/resource/v3/instances/objects/"
extern const std::string RES_TYPE_LINK;     // "FixedNetworkLink"
extern const std::string RES_TYPE_LTP;      // "FixedNetworkLTP"

}  // namespace VUDO_fiber
