#pragma once
// The configuration file of the running process.

// <root>/etc/conf/<process name>.cfg ("key = value" lines read with
// ZetoGetRegInt/ZetoGetRegString); an empty text when APP_ROOT is not set.
// The text stays valid for the life of the process.
const char* ZetoGetCfgFileName();
