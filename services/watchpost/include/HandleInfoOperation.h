#pragma once
// The process-handle centre: hands out per process type handles unique
// across nodes (the two nodes of a pair may share one), records them in the
// database and remembers each type's highest handle.
#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "DaoParam.h"

struct handleInfo {
  std::string node_name;
  std::string proc_type;
  std::string handle;
};

template <>
struct dao::CRecordTraits<handleInfo> {
  static const dao::CRecordLayout<handleInfo>& Layout() {
    static const auto l = dao::CRecordLayout<handleInfo>("handleInfo")
                              .Field("node_name", &handleInfo::node_name)
                              .Field("proc_type", &handleInfo::proc_type)
                              .Field("handle", &handleInfo::handle);
    return l;
  }
};

struct nodeInfo {
  std::string name;
  int32_t number = 0;
};

class HandleInfoOperation {
 public:
  // Result codes (the REST error types).
  enum { HI_OK = 0, HI_INVALID_NODE = 2, HI_NOT_FOUND = 5, HI_DB_ERROR = 6 };

  static HandleInfoOperation* Instance();

  int Newhandle(handleInfo& record);
  int Delhandle(const handleInfo& record);
  int Maxhandle(handleInfo& record);
  int Counthandle(const handleInfo& record, int& count);
  int Allhandle(const handleInfo& record, std::list<handleInfo>& out);

  static int ParseNodeName(const std::string& nodeName, nodeInfo& out);

  // Creates the tables when missing (done once by Instance).
  static int EnsureTables();
  // Reads the process-type table again, as at creation (after the database
  // behind the centre was switched).
  void Reset();

 private:
  HandleInfoOperation();
  void init();
  int GetMaxHandle(const handleInfo& record, long& highest);
  int CalcNewHandle(const nodeInfo& node, handleInfo& record, long highest);
  bool IsInstanceFind(const handleInfo& record);
  void Updatememory(const handleInfo& record);

  std::list<handleInfo> m_types;
  std::mutex m_mutex;
};
