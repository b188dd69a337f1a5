#pragma once
// Base of the handlers of cross-process events, registered under a handler id
// that the subscription records of the management centre name.

class TEAsnEventParam;

class TEEventHandlerEx {
 public:
  explicit TEEventHandlerEx(unsigned int handlerId) : m_uiHandlerID(handlerId) {}
  virtual int ReceiveEvent(unsigned int eventId, unsigned long subId, TEAsnEventParam* param) = 0;
  virtual ~TEEventHandlerEx() {}
  unsigned int GetHandlerID() const { return m_uiHandlerID; }

 private:
  unsigned int m_uiHandlerID;
};
