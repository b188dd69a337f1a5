#include "FiberConstText.h"

namespace VUDO_fiber {

const std::string TBL_FIBER = "tFiber";
const std::string TBL_FIBER_PIPE = "tFiberPipe";
const std::string TBL_FIBER_PIPE_REL = "tFiberPipeRel";
const std::string TBL_JUMPER = "tJumper";

const std::string HDR_USER_TOKEN = "x-user-token";
const std::string HDR_USER_ID = "x-user-id";
const std::string HDR_USER_NAME = "x-user-name";
const std::string HDR_CLIENT_ADDR = "x-real-client-addr";

const std::string ATTR_FAILURE_RATE = "failureRate";
const std::string ATTR_MTTR = "mttr";

const std::string TXT_NONE = "--";
const std::string TXT_EMPTY;
const std::string TXT_SLASH = "/";
const std::string TXT_SEPARATOR = "/";
const std::string TXT_LF = "\n";
const std::string TXT_QUOTE = "\"";
const std::string TXT_UTF8_BOM = "\xEF\xBB\xBF";
const std::string TXT_COMMA = ",";

const std::string NBI_ERR_CODE_INPUT = "0x300000";
const std::string NBI_ERR_CODE_SERVER = "0x300001";

const std::string NBI_ERROR_KEYS[NBI_ERROR_KEY_COUNT] = {
    "fibernbi.req_isnull",
    "fibernbi.parse_req_failed",
    "fibernbi.req_not_json",
    "fibernbi.para_lackof",
    "fibernbi.para_type_should_be",
    "fibernbi.unsupport_enum",
    "fibernbi.pattern_not_match",
    "fibernbi.fiber_not_exist",
    "fibernbi.name_len_exceed",
    "fibernbi.length_range_exceed",
    "fibernbi.designed_loss_range_exceed",
    "fibernbi.remark_len_exceed",
    "fibernbi.userlabel_len_exceed",
    "fibernbi.latency_range_exceed",
    "fibernbi.duplicate_port",
    "fibernbi.srcport_not_exist",
    "fibernbi.snkport_not_exist",
    "fibernbi.size_range_should_be",
    "fibernbi.dulipcate_resid",
    "fibernbi.query_resource_error",
    "fibernbi.resid_not_exist",
    "fibernbi.static_fiber_cannot_be_deleted",
    "fibernbi.no_device_right",
    "fibernbi.name_not_match",
};

const std::string RES_OBJECTS_PATH = "/rest/resource/v3/instances/objects/";
const std::string RES_TYPE_LINK = "FixedNetworkLink";
const std::string RES_TYPE_LTP = "FixedNetworkLTP";

}  // namespace VUDO_fiber
