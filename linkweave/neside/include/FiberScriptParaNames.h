#pragma once
// Parameter names of the fibre script commands (0x620001) and fibre-pipe
// script commands (0x620002), as written into and read from script files.

constexpr const char* PN_NAME = "name";
constexpr const char* PN_UniqueID = "uniqueid";
constexpr const char* PN_SRCNE = "srcne";
constexpr const char* PN_SRCNEIP = "srcneip";
constexpr const char* PN_SRC_NENAME = "srcnename";
constexpr const char* PN_SNKNE = "snkne";
constexpr const char* PN_SNKNEIP = "snkneip";
constexpr const char* PN_SNK_NENAME = "snknename";
constexpr const char* PN_SRC = "src";
constexpr const char* PN_SRC_DOMAIN = "srcdomain";
// "c" before "r": the name the files carry.
constexpr const char* PN_SRCFDN = "scrfdn";
constexpr const char* PN_SNK = "snk";
constexpr const char* PN_SNK_DOMAIN = "snkdomain";
constexpr const char* PN_SNKFDN = "snkfdn";
constexpr const char* PN_WDM_CORD = "wdmcord";
constexpr const char* PN_LEVEL = "level";
constexpr const char* PN_DIR = "dir";
constexpr const char* PN_RESERVESTATUS = "reservestatus";
constexpr const char* PN_LENGTH = "length";
constexpr const char* PN_FAILURE_RATE = "failurerate";
constexpr const char* PN_MTTR = "mttr";
constexpr const char* PN_ATTERN = "atten";
constexpr const char* PN_FIBERTYPE = "fibertype";
constexpr const char* PN_CTIME = "ctime";
constexpr const char* PN_CREATE = "creator";
constexpr const char* PN_MTN = "maintenance";
constexpr const char* PN_MEMO = "remarks";
constexpr const char* PN_STATE = "state";
constexpr const char* PN_RATIO = "ratio";
constexpr const char* PN_MAINTAINSTATE = "maintainstate";
constexpr const char* PN_PIPEFIBER = "fiber";
constexpr const char* PN_PIPEFIBERCNT = "fibercnt";
