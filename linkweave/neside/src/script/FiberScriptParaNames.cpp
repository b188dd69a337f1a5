// The parameter names of the fibre and fibre-pipe script commands, exported
// by the module.
#include "FiberScriptParaNames.h"

// The export writes and the import reads parameters through these same constants, so a changed
// text makes the import miss that parameter in scripts exported before.
const char* const PN_NAME = "name";
const char* const PN_UniqueID = "uniqueid";
const char* const PN_SRCNE = "srcne";
// Takes the place of srcne for an NE that is not a transmission NE.
const char* const PN_SRCNEIP = "srcneip";
const char* const PN_SRC_NENAME = "srcnename";
const char* const PN_SNKNE = "snkne";
const char* const PN_SNKNEIP = "snkneip";
const char* const PN_SNK_NENAME = "snknename";
const char* const PN_SRC = "src";
const char* const PN_SRC_DOMAIN = "srcdomain";
const char* const PN_SRCFDN = "scrfdn";
const char* const PN_SNK = "snk";
const char* const PN_SNK_DOMAIN = "snkdomain";
const char* const PN_SNKFDN = "snkfdn";
// Its presence alone carries the meaning: the export writes it with an empty value, and the import
// tests whether it is there.
const char* const PN_WDM_CORD = "wdmcord";
const char* const PN_LEVEL = "level";
const char* const PN_DIR = "dir";
const char* const PN_RESERVESTATUS = "reservestatus";
const char* const PN_LENGTH = "length";
const char* const PN_FAILURE_RATE = "failurerate";
const char* const PN_MTTR = "mttr";
const char* const PN_ATTERN = "atten";
const char* const PN_FIBERTYPE = "fibertype";
const char* const PN_CTIME = "ctime";
const char* const PN_CREATE = "creator";
const char* const PN_MTN = "maintenance";
const char* const PN_MEMO = "remarks";
const char* const PN_STATE = "state";
const char* const PN_RATIO = "ratio";
const char* const PN_MAINTAINSTATE = "maintainstate";
const char* const PN_PIPEFIBER = "fiber";
const char* const PN_PIPEFIBERCNT = "fibercnt";
