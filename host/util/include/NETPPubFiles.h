#pragma once
// The host's publication files: what the deployment system has published on
// this node. The publication root is FILE_PUB_ROOT, else $APP_ROOT/var/pub.
// Results: 0 on success; NETP_PUB_ERR_ROOT when the root is unknown or cannot
// be read (the map is left empty then).
#include <map>
#include <string>

namespace NETP {

enum { NETP_PUB_OK = 0, NETP_PUB_ERR_ROOT = 0x42000004 };

// The publication root in use (no trailing '/'); empty when neither variable is set.
std::string GetPubRoot();

// Every file below the root whose name contains "app_info.json": path -> "".
int getFullPubFileList(std::map<std::string, std::string>& files);

// The files published for one application, below <root>/<appName>: path
// relative to that folder ("AppB-1.0/app_info.json") -> full path. An application without a folder gives an empty map
// and 0.
int GetAllPubFilesByAppName(std::map<std::string, std::string>& files, const std::string& appName);

}  // namespace NETP
