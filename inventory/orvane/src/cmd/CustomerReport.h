#pragma once
// Resource reports of customers to the resource service (ADD, UPDATE,
// DELETE), after making sure each customer has a resource id in the
// id-mapping service. A failed report is traced; it never undoes a change.
#include <json/json.h>

#include <list>
#include <string>

#include "TNCustomerMgr.h"

class CustomerReport {
 public:
  void SendCustomerAddEvent(const std::list<TNCustomerInfo>& customers);
  void SendCustomerUpdateEvent(const std::list<TNCustomerInfo>& customers);
  void SendCustomerDeleteEvent(const std::list<int>& ids);
  // Posts the body to the path below the platform base URL, up to three
  // times until the status is 200. A failed id-mapping creation sets the
  // result to -1.
  void SendRssRest(const Json::Value& body, const std::string& path);
  // 0, or -1 once an id-mapping creation failed.
  int Result() const { return m_iResult; }

  static std::string NativeId(int customerId) { return "CUSTOMER=" + std::to_string(customerId); }

 private:
  Json::Value Envelope(const char* event, size_t total) const;
  Json::Value Report(const char* event, const std::list<TNCustomerInfo>& customers);
  int m_iResult = 0;
};
