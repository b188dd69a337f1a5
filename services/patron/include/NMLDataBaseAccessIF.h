#pragma once
// The customer database interface of the module "patron": the customer
// table "tCustomer" of "InventoryDB", id allocation and temporary id tables.
// Fetch it with
//   uint64_t v = 0x2010101;
//   auto* db = dynamic_cast<NMLDataBaseAccessIF*>(
//       ModuleMgr::Instance()->GetModuleInterface("patron", "NMLDataBaseAccessIF", &v));
// The object belongs to the module; never delete it.

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "ModuleMgr.h"
#include "securec.h"

namespace refl {
class CClassInfor;
}

// One customer. Its descriptive texts are overwritten with 0xCC before
// they are released.
class TNCustomerInfo {
 public:
  // Its description for the reflection library: "TNCustomerInfo", its
  // size, create and destroy callbacks and its fourteen fields in
  // declaration order; the import binds the record through it.
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);
  TNCustomerInfo() = default;
  TNCustomerInfo(const TNCustomerInfo&) = default;
  TNCustomerInfo& operator=(const TNCustomerInfo&) = default;
  ~TNCustomerInfo() {
    for (std::string* s : {&m_name, &m_abbreviation, &m_linkman, &m_phone, &m_email, &m_address, &m_memo, &m_zipcode,
                           &m_linkManJob})
      SecureWipe(*s);
  }
  int32_t m_customerId = 0;
  std::string m_name;
  std::string m_abbreviation;
  std::string m_linkman;
  std::string m_phone;
  std::string m_email;
  std::string m_address;
  std::string m_memo;
  std::string m_zipcode;
  std::string m_linkManJob;
  int32_t m_iVpnID = -1;
  int32_t m_iGroupID = -1;
  std::string m_groupName;  // not stored
  int32_t m_vcn = -1;
  // Records are ordered by their customer id alone: a map keyed by records
  // is a map by customer id.
  bool operator<(const TNCustomerInfo& o) const { return m_customerId < o.m_customerId; }
};

class TNCustomerIDAndName {
 public:
  int32_t m_customerId = 0;
  std::string m_name;
};

// Result codes.
constexpr uint32_t PATRON_ERR_DB = 0x42008125;      // the statement failed, or the write was refused
constexpr uint32_t PATRON_ERR_NO_ROW = 0x42008126;  // no row found, or an empty id list

class NMLDataBaseAccessIF : public ModuleInterface {
 public:
  ~NMLDataBaseAccessIF() override = default;
  std::string GetInterfaceName() override = 0;
  uint64_t GetInterfaceVersion() override = 0;
  bool IsMatch(const std::string& name, uint64_t& version) override = 0;

  // A new table of one integer column holding the ids; its name comes back.
  virtual uint32_t CreateTempTable(std::string& tableName, const char* columnName, const std::vector<int32_t>& ids) = 0;
  // The value in base 8, 10 or 16 (two's complement for negative values in
  // bases 8 and 16); empty for any other base.
  virtual std::string IntToString(int32_t value, uint8_t base) = 0;
  // `count` ids of a kind from the id counters, in one transaction; `id` is
  // the last id of the block (-1 on failure).
  virtual uint32_t GetId(int32_t idType, int32_t& id, int32_t count) = 0;
  virtual uint32_t GetId(int32_t idType, int32_t& id) = 0;
  virtual uint32_t ReservedOp1() = 0;
  virtual uint32_t ReservedOp2() = 0;

  virtual uint32_t AddCustomer(const TNCustomerInfo& customer) = 0;
  virtual uint32_t BatchAddCustomer(const std::list<TNCustomerInfo>& customers) = 0;
  // Inserts the customers with their own ids; a later AddCustomer gets a
  // fresh id after them.
  virtual uint32_t ImportCustomerInfo(const std::list<TNCustomerInfo>& customers,
                                      std::list<TNCustomerInfo>& result) = 0;
  virtual uint32_t DeleteCustomer(int32_t customerId) = 0;
  virtual uint32_t UpdateCustomer(const TNCustomerInfo& customer) = 0;
  virtual uint32_t GetCustomerByID(int32_t customerId, TNCustomerInfo& customer) = 0;
  virtual uint32_t GetCustomerByName(const std::string& name, TNCustomerInfo& customer) = 0;
  virtual uint32_t GetAllCustomer(std::list<TNCustomerInfo>& customers) = 0;
  virtual uint32_t GetAllCustomerName(std::list<TNCustomerIDAndName>& pairs) = 0;
  virtual uint32_t GetCustomerNameByID(std::list<TNCustomerIDAndName>& pairs, const std::list<int32_t>& ids) = 0;
  virtual uint32_t GetCustomerIDByName(std::list<TNCustomerIDAndName>& pairs, const std::list<std::string>& names) = 0;
  virtual uint32_t GetCustomerByID(const std::vector<int32_t>& ids, std::list<TNCustomerInfo>& customers) = 0;
  // Adds the customer in one transaction that first runs `prepare` (on this
  // thread, whose statements join the transaction) to set values of the
  // customer, e.g. one chosen under a lock row of the caller's. A non-zero
  // code of `prepare` rolls back and is returned. The module's customer lock
  // is taken before the transaction begins, as by every customer write of
  // the module, so that writers of one process never wait on each other in
  // opposite orders; `prepare` must not call this interface.
  virtual uint32_t AddCustomerInTransaction(TNCustomerInfo& customer,
                                            const std::function<uint32_t(TNCustomerInfo&)>& prepare) = 0;
  // The same for the update of a stored customer (by its ID).
  virtual uint32_t UpdateCustomerInTransaction(TNCustomerInfo& customer,
                                               const std::function<uint32_t(TNCustomerInfo&)>& prepare) = 0;
};
