#pragma once
// The registry of message adapters that hosting modules bring, by (task
// message class, adapter name, module file), and the NE version feature
// table.

#include <string>
#include <vector>

class TEMessageAdapter;

class TELyrexMsgAdapterMgr {
 public:
  static TELyrexMsgAdapterMgr* Instance();
  static void Destroy();

  void AddMsgAdapter(const std::string& className, const std::string& adapterName, TEMessageAdapter& adapter);
  // The adapter registered first for the triple, or null.
  TEMessageAdapter* FindMsgAdapter(const std::string& className, const std::string& adapterName,
                                   const std::string& moduleFile);
  // Class names in their kept order.
  std::vector<std::string> GetClassNames() const;

  TELyrexMsgAdapterMgr(const TELyrexMsgAdapterMgr&) = delete;
  TELyrexMsgAdapterMgr& operator=(const TELyrexMsgAdapterMgr&) = delete;

 private:
  TELyrexMsgAdapterMgr() = default;
  struct Item {
    std::string adapterName;
    TEMessageAdapter* adapter;
    std::string moduleFile;
  };
  struct Entry {
    std::string className;
    std::vector<Item> items;
  };
  std::vector<Entry> m_entries;
};

// A static registration object of a hosting module.
class TEInitLyrexMessageAdapter {
 public:
  TEInitLyrexMessageAdapter(const std::string& className, const std::string& adapterName, TEMessageAdapter& adapter);
};
