#pragma once
// The process-wide registry through which the fibre module tells listeners in
// the process that fibres were created (notify id 12) or deleted (13). A
// listener overrides the AcceptNotify overloads it cares about and registers
// for ids; Notify calls the listeners of an id in registration order, in the
// caller's thread, under the registry's recursive mutex (a listener may
// register or notify from inside AcceptNotify, but must not wait for another
// thread that needs the registry). The registry does not own listeners; they
// unregister before they go.

#include <list>
#include <map>
#include <mutex>
#include <string>

class TENetNotifyListener {
 public:
  virtual void AcceptNotify(unsigned int id, const std::list<int>& items) {
    (void)id;
    (void)items;
  }
  virtual void AcceptNotify(unsigned int id, const std::map<std::string, std::string>& attrs) {
    (void)id;
    (void)attrs;
  }
  virtual void AcceptNotify(unsigned int id, const std::list<void*>& items) {
    (void)id;
    (void)items;
  }
  virtual void AcceptNotify(unsigned int id, const std::string& a, const std::string& b) {
    (void)id;
    (void)a;
    (void)b;
  }
  virtual ~TENetNotifyListener() = default;
};

class TENetNotifyMgr {
 public:
  static TENetNotifyMgr* Instance();
  static void Destroy();
  static TENetNotifyMgr* m_pInstance;

  virtual ~TENetNotifyMgr() = default;
  // An empty list notifies nobody.
  virtual void Notify(unsigned int id, const std::list<int>& items) = 0;
  virtual void Notify(unsigned int id, const std::map<std::string, std::string>& attrs) = 0;
  virtual void Notify(unsigned int id, const std::list<void*>& items) = 0;
  virtual void Notify(unsigned int id, const std::string& a, const std::string& b) = 0;
  // Appends the listener to the id's list (twice registered: called twice).
  virtual void RegisterListener(unsigned int id, TENetNotifyListener* listener) = 0;
  // Removes every occurrence of the listener; ids left without one go.
  virtual void UnRegisterListener(TENetNotifyListener* listener) = 0;
};

class TENetNotifyMgrImpl : public TENetNotifyMgr {
 public:
  ~TENetNotifyMgrImpl() override = default;
  void Notify(unsigned int id, const std::list<int>& items) override;
  void Notify(unsigned int id, const std::map<std::string, std::string>& attrs) override;
  void Notify(unsigned int id, const std::list<void*>& items) override;
  void Notify(unsigned int id, const std::string& a, const std::string& b) override;
  void RegisterListener(unsigned int id, TENetNotifyListener* listener) override;
  void UnRegisterListener(TENetNotifyListener* listener) override;
  // The ids that have listeners, for diagnostics.
  std::list<unsigned int> GetIds();

 private:
  template <typename Fn>
  void ForEach(unsigned int id, Fn fn);

  std::recursive_mutex m_mutex;
  std::map<unsigned int, std::list<TENetNotifyListener*>> m_mapListener;
};
