#pragma once
// Parameter names of the fibre script commands (0x620001) and fibre-pipe
// script commands (0x620002), as written into and read from script files:
// constants the module exports (defined in FiberScriptParaNames.cpp).

extern const char* const PN_NAME;
extern const char* const PN_UniqueID;
extern const char* const PN_SRCNE;
extern const char* const PN_SRCNEIP;
extern const char* const PN_SRC_NENAME;
extern const char* const PN_SNKNE;
extern const char* const PN_SNKNEIP;
extern const char* const PN_SNK_NENAME;
extern const char* const PN_SRC;
extern const char* const PN_SRC_DOMAIN;
// "c" before "r": the name the files carry.
extern const char* const PN_SRCFDN;
extern const char* const PN_SNK;
extern const char* const PN_SNK_DOMAIN;
extern const char* const PN_SNKFDN;
extern const char* const PN_WDM_CORD;
extern const char* const PN_LEVEL;
extern const char* const PN_DIR;
extern const char* const PN_RESERVESTATUS;
extern const char* const PN_LENGTH;
extern const char* const PN_FAILURE_RATE;
extern const char* const PN_MTTR;
extern const char* const PN_ATTERN;
extern const char* const PN_FIBERTYPE;
extern const char* const PN_CTIME;
extern const char* const PN_CREATE;
extern const char* const PN_MTN;
extern const char* const PN_MEMO;
extern const char* const PN_STATE;
extern const char* const PN_RATIO;
extern const char* const PN_MAINTAINSTATE;
extern const char* const PN_PIPEFIBER;
extern const char* const PN_PIPEFIBERCNT;
