#pragma once
// Decides which domains command 10003 exports and hands each to the domain
// export.
#include <list>
#include <map>
#include <string>

struct SResDescItem {
  std::string name;
  std::string value;
};

class CInfoObjImp {
 public:
  CInfoObjImp() = default;
  virtual ~CInfoObjImp() = default;

  // `texts` holds the file name and the folder path, in that order. 0 when
  // the domains were handed to the export, 1 when a precondition failed.
  int ExportVerdanInfo(const std::list<int>& devIds, const std::list<std::string>& texts);

  int GetInfo(const std::list<int>&, const std::list<int>&, std::map<int, std::string>&) { return 0; }
  int GetInfo(const std::list<int>&, const std::list<std::string>&, std::map<std::string, std::string>&) { return 0; }
  int GetSinkObjID(const std::list<int>&, int&) { return 0; }
  int GetIPinfo() { return 0; }
  int GetResDesc(std::string, std::list<SResDescItem>&) { return 0; }
};
