#pragma once
// Base of every event handler: one pure operation that receives an event.
// Handlers carry a reference count (for the managers that queue deliveries)
// and a handler id that the in-process event manager assigns on the first
// subscription.

class TECountedLock;
class TEEventParam;

class TEEventHandler {
 public:
  // Called by the destructor of a handler whose id is not 0, so that the
  // in-process event manager drops every subscription of it.
  using UnsubscribeAllFn = void (*)(TEEventHandler* handler);

  TEEventHandler();
  // A copy gets its own lock and id 0 (it is subscribed to nothing).
  TEEventHandler(const TEEventHandler& other);
  TEEventHandler& operator=(const TEEventHandler& other);

  // The first virtual operation, before the destructor.
  virtual int ReceiveEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) = 0;
  virtual ~TEEventHandler();

  void AddRef(int n);
  // True when no reference is left. Never deletes the handler.
  bool Release(int n);

  int GetHandlerID() const { return m_iHandlerID; }
  void SetHandlerID(int id) { m_iHandlerID = id; }

  // Installed once by the in-process event manager.
  static void SetUnsubscribeAllFn(UnsubscribeAllFn fn);

 private:
  TECountedLock* m_pLock;
  int m_iHandlerID;
};
