#pragma once
// Facts about the management server that the NM module reports, and the
// reader of the server facts file "var/tmp/firmwareinfos.xml".

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
XERCES_CPP_NAMESPACE_END

// The product server version name.
void GetVerdanVersionName(std::string& name);
// The resource strings "VERDAN_TYPE" and "VERDAN_LOCATION", or the defaults
// "Vornak/Zpv" and "Lundholm".
void VerdanTypeAndLocation(std::string& type, std::string& location);
// "true" on the master node, else "false".
std::string GetVerdanMasterState();
// The number of non-zero NE ids the NE proxy knows, in decimal; "" (and a
// line) when the list cannot be read.
std::string GetManagedNECount();
bool IsZeroID(uint64_t id);

// One memory module; "unknown" where the file names nothing.
struct MemoryModuleInfo {
  std::string strVendorName = "unknown";
  std::string strPN = "unknown";
  std::string strSN = "unknown";
  std::string strExInfo = "unknown";
};

// The server facts of the file.
struct ServerFactsInfo {
  std::map<std::string, std::string> mapServer;                // "ServerInfo" fields by name
  std::list<std::map<std::string, std::string>> lstProcessor;  // one per "CPUInfo"
  std::list<MemoryModuleInfo> lstMemory;                       // one per "MemoryInfo"
};

// One entry per "MemoryInfo" element, in document order; false only when the
// document gives no node list.
bool GetMeminfo(XERCES_CPP_NAMESPACE::DOMDocument* doc, ServerFactsInfo& facts);
// Parses the file and reads the server fields, processors and memory
// modules; false (and a line) when the file cannot be loaded.
bool GetInfofromXML(const std::string& path, ServerFactsInfo& facts);
// Runs the tool "getFWInfo" (argument vector, no shell; 30 s at most; by
// default the one beside the running executable), which writes
// $APP_ROOT/var/tmp/firmwareinfos.xml, then reads that file. False (and a
// line) when the tool fails or the file cannot be read.
bool ReadServerFacts(ServerFactsInfo& facts, const std::string& tool = "");
