#pragma once
// The customer module's stores: customers (through the database module
// "patron", whose interface is looked up at every call), their
// authorisations to users and user groups, the customer-group tree and the
// column look-ups. All members are static and keep no state between calls.

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "NMLDataBaseAccessIF.h"
#include "OrvaneCodes.h"
#include "ReflClassInfor.h"

class AsnInt;
class AsnSMUserList;
class AsnOcts;
class CmdMSG;
class ZetoGnlTask;
namespace asncustomer {
class AsnCustomer;
class AsnCustomerAuthorizeReq;
class AsnCustomerGroupList;
class AsnCustomerIDList;
class AsnCustomerOperationRetList;
class AsnGetAllCustomerReq;
}  // namespace asncustomer
namespace qcustomer {
class QAsnCustomerAuthorizeRpt;
class QAsnDeleteCustomerRpt;
}  // namespace qcustomer
namespace dao {
class CExecStatus;
class CSqlSession;
}

// One row of tCustomerAndNmsUser: an authorisation (customer and user) or a
// process registration (user and process, customer 0). Ordered by customer,
// user and process id; the handle and the name take no part in the order.
struct strCustomAndUser {
  int iCustomID = 0;
  std::string strCustomName;
  int iuserID = 0;
  int iProcID = 0;
  int iProcHandle = 0;
  bool operator<(const strCustomAndUser& o) const {
    if (iCustomID != o.iCustomID) return iCustomID < o.iCustomID;
    if (iuserID != o.iuserID) return iuserID < o.iuserID;
    return iProcID < o.iProcID;
  }
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "strCustomAndUser", sizeof(strCustomAndUser),
                                             refl::ReflCreateOf<strCustomAndUser>,
                                             refl::ReflDestroyOf<strCustomAndUser>, &Register);
  }
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, strCustomAndUser, iCustomID);
    REFL_FIELD(ci, a, strCustomAndUser, strCustomName);
    REFL_FIELD(ci, a, strCustomAndUser, iuserID);
    REFL_FIELD(ci, a, strCustomAndUser, iProcID);
    REFL_FIELD(ci, a, strCustomAndUser, iProcHandle);
  }
};

// One node of the customer-group tree.
struct TNCustomerGroupInfo {
  int m_iGroupID = -1;
  std::string m_strGroupName;
  int m_iParentID = -1;
  std::string m_parentName;
  int m_iUserID = -1;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "TNCustomerGroupInfo", sizeof(TNCustomerGroupInfo),
                                             refl::ReflCreateOf<TNCustomerGroupInfo>,
                                             refl::ReflDestroyOf<TNCustomerGroupInfo>, &Register);
  }
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, TNCustomerGroupInfo, m_iGroupID);
    REFL_FIELD(ci, a, TNCustomerGroupInfo, m_strGroupName);
    REFL_FIELD(ci, a, TNCustomerGroupInfo, m_iParentID);
    REFL_FIELD(ci, a, TNCustomerGroupInfo, m_parentName);
    REFL_FIELD(ci, a, TNCustomerGroupInfo, m_iUserID);
  }
};

// The filter of the get-all-customers command; its texts are wiped when it
// goes away.
struct TEWaveQryCondition {
  TEWaveQryCondition() = default;
  TEWaveQryCondition(const TEWaveQryCondition&) = default;
  TEWaveQryCondition& operator=(const TEWaveQryCondition&) = default;
  ~TEWaveQryCondition();
  int flag = 0;    // set to 0 by the clearing
  int vpnId = -1;  // -1: no filter
  int vcn = -1;    // -1: no filter
  std::string name, linkman, phone, email, address, zipcode, memo, linkManJob, abbreviation;
};

class TNCustomerMgr {
 public:
  // m_iVpnID of a customer that gets the lowest free VPN id when it is
  // stored: the choice and the insert (or a modify's update) run under one
  // database lock, so that processes adding or modifying customers at the
  // same time never choose one value.
  static constexpr int kAssignVpnId = -2;

  // Validation and conversion.
  static uint32_t VerifyCustomer(const TNCustomerInfo& customer);
  static uint32_t VerifyVPNID(const TNCustomerInfo& customer);
  static uint32_t SetVpnAndGroupFromAsn(const asncustomer::AsnCustomer& asn, TNCustomerInfo& customer);
  static void Asn2EmsQryCondition(const asncustomer::AsnGetAllCustomerReq* req, TEWaveQryCondition& cond);
  static void GetStdString(const AsnOcts& octs, std::string& out);
  static bool IsNameMeetingRequire(const std::string& text, const std::string& pattern);
  static bool FiltrateCustomer(const std::string& text, const std::string& pattern);
  static void initialReqString(std::string& text);
  static bool FindCustomerInListByName(const std::list<TNCustomerInfo>& customers, const std::string& name,
                                       TNCustomerInfo& found);

  // Customer changes; one result per input customer (see each definition).
  static void AddCustomer(std::list<TNCustomerInfo>& customers, std::list<TNCustomerInfo>& stored,
                          std::list<unsigned long>& results);
  static void ModifyCustomer(std::list<TNCustomerInfo>& customers, std::list<unsigned long>& results);
  static int UpdateCustomer(std::list<TNCustomerInfo>& customers, std::list<unsigned long>& results,
                            std::list<TNCustomerIDAndName>& names, int userId, ZetoGnlTask* task);
  static int ImportCustomer(std::list<TNCustomerInfo>& customers, std::list<TNCustomerInfo>& stored,
                            std::list<unsigned long>& results);
  static void DeleteCustomerList(std::list<int>& ids, std::list<unsigned long>& results);
  static int SetVcnStatus(const std::list<TNCustomerInfo>& customers);

  // Customer reads.
  static int GetCustomerById(int id, TNCustomerInfo& customer);
  static int GetCustomerByName(const std::string& name, TNCustomerInfo& customer);
  static int GetCustomerNameByID(std::list<TNCustomerIDAndName>& out, std::list<int>& ids);
  static int GetCustomerIDByName(std::list<TNCustomerIDAndName>& out, const std::list<std::string>& names);
  static int GetAllCustomerName(std::list<TNCustomerIDAndName>& out);
  static int GetAllDBCustomer(std::list<TNCustomerInfo>& out);
  static int GetAllCustomer(std::list<TNCustomerInfo>& out, int userId);
  static int GetAllCustomerEx(std::list<TNCustomerInfo>& out, int userGroupId);
  static int GetCustomerInfoByIDBatch(const std::set<int>& ids, std::list<TNCustomerInfo>& out);

  // Authorisations.
  static int GetAllCustomerIDByUser(std::list<int>& out, int userId);
  static int GetAllCustomerIDByUser(std::set<int>& out, int userId);
  static int GetAllCustomerIDByUsergroup(std::list<int>& out, int userGroupId);
  static int GetIsAutoAuthorizeandUser(int userId, std::list<int>& out);
  static int GetAllUserIsAutoAuthorize(std::list<int>& out);
  static int GetAllCustomerAndUser(std::list<strCustomAndUser>& out);
  static int GetAllCustomerAndUser(std::map<int, std::list<int>>& out);
  static int GetAllCustomerAndUserGroup(std::map<int, std::list<int>>& out);
  static bool isCustomerAndUserExist(int userId);
  static bool isCustomerAndUserExist(int customerId, int userId);
  static int GetCustomerAuthorize(int userId, std::list<int>& out);
  static int InsertUserInfo(int userId, const CmdMSG* msg);
  static int InsertUserInfo(int customerId, int userId, const CmdMSG* msg);
  static int InsertUserInfo(const strCustomAndUser& row);
  static int InsertUserInfo(int customerId, int userId);
  static int InsertCustomerUserGroup(const std::map<int, std::list<int>>& groupCustomers);
  // Action 0 registers the users for the client process of the task's
  // request, 1 unregisters them; `done` names the users handled.
  static int CheckUserAuthorize(int action, const std::list<int>& users, ZetoGnlTask* task, std::list<int>& done);
  static int InsertCustomerAndUser(const asncustomer::AsnCustomerAuthorizeReq& req,
                                   qcustomer::QAsnCustomerAuthorizeRpt& rpt);
  // The pairs of one user not yet in `existing`, written in batches within
  // the caller's transaction on `session`.
  static int InsertCustomerAndUserWrap(const std::set<strCustomAndUser>& existing, int& userId,
                                       dao::CSqlSession& session, const asncustomer::AsnCustomerAuthorizeReq& req,
                                       qcustomer::QAsnCustomerAuthorizeRpt& rpt);
  // Writes the pending pairs once 1000 are pending or the walk of `list`
  // (its current element) is at or past its last element.
  static int BatchInsertCustomerAndUser(dao::CSqlSession& session, const asncustomer::AsnCustomerIDList& list,
                                        std::vector<int>& customers, std::vector<int>& users,
                                        qcustomer::QAsnCustomerAuthorizeRpt& rpt);
  static int InsertCustomerAndUserGroup(const asncustomer::AsnCustomerAuthorizeReq& req,
                                        qcustomer::QAsnCustomerAuthorizeRpt& rpt);
  static int InsertisAutoAuthorizeAndUser(const asncustomer::AsnCustomerAuthorizeReq& req);
  static int DeleteCustomerAndUser(const asncustomer::AsnCustomerAuthorizeReq& req,
                                   qcustomer::QAsnCustomerAuthorizeRpt& rpt);
  static int DeleteCustomerAndUserGroup(const asncustomer::AsnCustomerAuthorizeReq& req,
                                        qcustomer::QAsnCustomerAuthorizeRpt& rpt);
  static int DeleteCustomerAndNmsUserByCustomer(const qcustomer::QAsnDeleteCustomerRpt& rpt);
  static int DeleteCustomerAndNmsUsergroupByCustomer(const qcustomer::QAsnDeleteCustomerRpt& rpt);
  static int DeleteCustomerAndNmsUserByUserId(const std::list<int>& users);
  static int DeleteCustomerAndNmsUsergroupByUserGroupId(const std::list<int>& groups);
  static int DeleteAutoAuthorizeAndUserByUserId(const std::list<int>& users);
  static int DeleteAutoAuthorizeAndUser(const asncustomer::AsnCustomerAuthorizeReq& req);

  // Customer groups.
  static int GetAllGroupInfo(std::list<TNCustomerGroupInfo>& out);
  static std::string GetCustomerGroupNameByID(std::list<TNCustomerGroupInfo> groups, int groupId);
  static int InsertCustomerGroup(const AsnInt& userId, const asncustomer::AsnCustomerGroupList& groups,
                                 asncustomer::AsnCustomerOperationRetList& results);
  static int DeleteCustomerGroup(const AsnInt& userId, const asncustomer::AsnCustomerGroupList& groups,
                                 asncustomer::AsnCustomerOperationRetList& results);
  // The import forms: the new names at the top of the tree, then the parents
  // by name; each tries every group and answers the group read's code or the
  // first refused write (not a name another caller stored meanwhile).
  static int InsertCustomerGroup(const std::vector<TNCustomerGroupInfo>& groups);
  static int UpdateCustomerGroup(const std::vector<TNCustomerGroupInfo>& groups);
  // The rename (operation 2) and move (3) commands: one result per group
  // (0x42008126 unknown group, 0x4200500C name taken, or the update's code);
  // the code of the group read.
  static int UpdateCustomerGroup(const AsnInt& userId, int operation, const asncustomer::AsnCustomerGroupList& groups,
                                 asncustomer::AsnCustomerOperationRetList& results);

  // The user-access management service: every role (user group), read
  // page by page, and the roles of one user (appended to the list).
  static int GetAllUserGroupIdAndName(std::map<int, std::string>& idToName, std::map<std::string, int>& nameToId);
  static int GetAllUserGroupIdAndName_ByJson(std::map<int, std::string>& idToName, std::map<std::string, int>& nameToId,
                                             int pageNo, int& totalPages);
  static int GetAllUsergroupIdAndUser(int userId, std::list<int>& groups);
  static int GetAllUsergroupIdAndUserFromRest(int userId, std::list<int>& groups);
  // The form of a node without that service: command 1166 to the security
  // process (30 s per answer package). The list is emptied first; the
  // packages received so far stay in it; the last transfer code.
  static int GetAllUsergroupIdAndUserFromSM(int userId, std::list<int>& groups);

  // Column look-ups. The names are the caller's constants (letters, digits,
  // '_' and '.' only; anything else is refused).
  static int64_t GetMaxID(const std::string& table, const std::string& column, const char* where);
  static int GetAssignedOVpnId(const std::string& column, const std::string& table, int& value);
};

// Empties the target and copies every user of the source into it.
void CopySMUserList(AsnSMUserList& target, const AsnSMUserList& source);

// Name indexes over lists the caller keeps (the index owns nothing). A key
// met again points to the later element: the last one in list order wins.
using TNCustomerNameIndex = std::map<std::string, TNCustomerInfo*>;
using TNGroupNameIndex = std::map<std::string, TNCustomerGroupInfo*>;
using TNAuthorisationIndex = std::map<std::string, strCustomAndUser*>;
void IndexCustomersByName(TNCustomerNameIndex& index, std::list<TNCustomerInfo>& customers);
void IndexGroupsByName(TNGroupNameIndex& index, std::list<TNCustomerGroupInfo>& groups);
// Keys "<customer name>|||<user id>".
void IndexAuthorisationsByKey(TNAuthorisationIndex& index, std::list<strCustomAndUser>& rows);
// Empties both, reads every group into the list and indexes it by name; the
// read's code (the index stays empty on failure).
int loadCustomData(TNGroupNameIndex& index, std::list<TNCustomerGroupInfo>& groups);

// The group update of the rename and move commands: branch 2 * changeName +
// changeParent; the statement's status.
dao::CExecStatus UpdateCustomerGroupRow(dao::CSqlSession& session, bool changeName, bool changeParent,
                                        const std::string& name, int groupId, int parentId, int userId);
// A group row refused by the unique index on the group name.
bool IsDuplicateGroupName(const dao::CExecStatus& status);
// Moves the group's children and customers to its parent.
int UpdateParentID(dao::CSqlSession& session, int groupId);
// Removes the user authorisations of deleted customers.
void DeleteCustomerRelated(std::list<int>& ids);
// Begins (true) or commits (false) the session's transaction; the code.
int TransactionOper(dao::CSqlSession& session, bool begin);
// Removes the registration rows of the users for the message's sender.
int DelUserInfoDB(const std::list<int>& users, const CmdMSG* msg, std::list<int>& done);
// Whether the user group holds the customer, counted on the session (and so
// in its transaction); false after a failed count.
bool isCustomerAndUserGroupExist(dao::CSqlSession& session, int userGroupId, int customerId);
// Whether the user has a row with that automatic-authorisation flag, counted
// on the session; false after a failed count.
bool isCustomerAutoAuthorizeAndUserExist(dao::CSqlSession& session, int userId, int isAutoAuthorize);
