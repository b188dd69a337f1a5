#pragma once
// The operations on the customer table "tCustomer" of "InventoryDB".
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "CDBI.h"
#include "NMLDataBaseAccessIF.h"

namespace patron {

class CustomerDBI : public CDBI {
 public:
  ~CustomerDBI() override = default;
  uint32_t AddCustomer(const TNCustomerInfo& customer);
  uint32_t AddCustomerInTransaction(TNCustomerInfo& customer, const std::function<uint32_t(TNCustomerInfo&)>& prepare);
  uint32_t BatchAddCustomer(const std::list<TNCustomerInfo>& customers);
  uint32_t ImportCustomerInfo(const std::list<TNCustomerInfo>& customers, std::list<TNCustomerInfo>& result);
  uint32_t DeleteCustomer(int32_t customerId);
  uint32_t UpdateCustomer(const TNCustomerInfo& customer);
  uint32_t UpdateCustomerInTransaction(TNCustomerInfo& customer,
                                       const std::function<uint32_t(TNCustomerInfo&)>& prepare);
  uint32_t GetCustomerByID(int32_t customerId, TNCustomerInfo& customer);
  uint32_t GetCustomerByName(const std::string& name, TNCustomerInfo& customer);
  uint32_t GetAllCustomer(std::list<TNCustomerInfo>& customers);
  uint32_t GetCustomerByID(const std::vector<int32_t>& ids, std::list<TNCustomerInfo>& customers);
  uint32_t GetAllCustomerName(std::list<TNCustomerIDAndName>& pairs);
  uint32_t GetCustomerNameByID(std::list<TNCustomerIDAndName>& pairs, const std::list<int32_t>& ids);
  uint32_t GetCustomerIDByName(std::list<TNCustomerIDAndName>& pairs, const std::list<std::string>& names);

  // The insert text of one imported customer (texts escaped and quoted).
  static std::string ImportInsertText(const std::string& table, const TNCustomerInfo& c);
};

}  // namespace patron
