#pragma once
// The description of one SNMP table: its index columns, ordinary columns,
// row-status columns and configured operations, built from the description
// and operation files.
#include <list>
#include <string>
#include <vector>

#include "FlatMap.h"
#include "LightString.h"
#include "MibTypes.h"

namespace UFSNMP {

using LString = light_basic_string<char, std::char_traits<char>, smallobj_allocator<char> >;

// Byte order of light strings: memcmp over the shorter length, then the
// shorter first (what std::basic_string's compare does with char_traits).
struct LStringLess {
  bool operator()(const LString& a, const LString& b) const { return a.compare(b) < 0; }
};

class MibTableID {
 public:
  MibTableID() = default;
  MibTableID(const LString& name, const LString& devType, const LString& devVersion)
      : m_tableName(name), m_devType(devType), m_devVersion(devVersion) {}
  // name 0x01 type 0x01 version: the registry key of this variant.
  std::string MakeMibTableKey() const;
  bool operator==(const MibTableID& o) const {
    return m_tableName == o.m_tableName && m_devType == o.m_devType && m_devVersion == o.m_devVersion;
  }

  LString m_tableName;
  LString m_devType;
  LString m_devVersion;
};

class MibNode {
 public:
  MibNode() = default;
  MibNode(const std::string& identifier, MibSyntaxType syntax, const std::string& oid, const int& adapterValue,
          bool isCode);
  virtual ~MibNode() = default;
  virtual int GetNodeType() const = 0;

  std::string GetIdentifier() const { return m_identifier; }
  std::string GetOid() const { return m_oid; }
  MibSyntaxType GetSyntaxType() const { return m_syntax; }
  int GetAdapterValue() const { return m_adapterValue; }
  bool IsCode() const { return m_isCode; }

 protected:
  std::string m_identifier;
  MibSyntaxType m_syntax = SYNTAX_NOT_SET;
  std::string m_oid;
  int m_adapterValue = 0;
  bool m_isCode = false;
};

class MibIndex : public MibNode {
 public:
  MibIndex() = default;
  MibIndex(const std::string& name, const std::string& oid, MibSyntaxType syntax, int oidLength,
           const int& adapterValue, bool isCode);
  int GetNodeType() const override { return NODE_INDEX; }
  virtual int GetOidLength() const { return m_oidLength; }

 private:
  int m_oidLength = 0;
};

class MibLeaf : public MibNode {
 public:
  MibLeaf() = default;
  MibLeaf(const std::string& name, MibSyntaxType syntax, const std::string& syntaxTypeName, MibAccessType access,
          const std::string& oid, const int& adapterValue, bool isCode);
  MibLeaf(const std::string& name, MibSyntaxType syntax, const std::string& syntaxTypeName, MibAccessType access,
          const std::string& oid, const bool& sign);
  int GetNodeType() const override { return NODE_LEAF; }
  MibAccessType GetAccessType() const { return m_access; }
  std::string GetSyntaxTypeName() const { return m_syntaxTypeName; }
  bool GetCovertCodeSign() const { return m_convertCodeSign; }

 private:
  MibAccessType m_access = NOT_ACCESSIBLE;
  std::string m_syntaxTypeName;
  bool m_convertCodeSign = false;
};

class MibRowStatus : public MibNode {
 public:
  MibRowStatus() = default;
  MibRowStatus(const std::string& name, const std::string& oid, SnmpOperType operType, int operValue);
  int GetNodeType() const override { return NODE_ROWSTATUS; }
  SnmpOperType GetOperType() const { return m_operType; }
  int GetOperValue() const { return m_operValue; }

 private:
  SnmpOperType m_operType = OPER_NOT_SET;
  int m_operValue = 0;
};

struct MibOperParam {
  LString name;
  int adapterValue = 0;
  bool isCode = false;
};

class MibOperation {
 public:
  MibOperation() = default;
  // In the service flow the parameters take adapter value and isCode from
  // the registered table of that name, where it has a node of the name.
  MibOperation(SnmpOperType type, const std::vector<LString>& inNames, const std::vector<LString>& outNames,
               LString tableName, EServiceFlow flow);

  const std::string& GetMibTblName() const { return m_tableName; }
  SnmpOperType GetOperType() const { return m_operType; }
  std::list<MibOperParam>& GetInList() { return m_inList; }
  std::list<MibOperParam>& GetOutList() { return m_outList; }
  const std::list<MibOperParam>& GetInList() const { return m_inList; }
  const std::list<MibOperParam>& GetOutList() const { return m_outList; }
  // Append the parameter names in list order; the vector is not cleared.
  void GetInList(std::vector<LString>& names) const;
  void GetOutList(std::vector<LString>& names) const;

  // Take over another operation's content (the object stays where it is).
  void AssignFrom(const MibOperation& other);

 private:
  SnmpOperType m_operType = OPER_NOT_SET;
  std::string m_tableName;
  std::list<MibOperParam> m_outList;
  std::list<MibOperParam> m_inList;
};

class MibTableImpl {
 public:
  MibTableImpl() = default;
  explicit MibTableImpl(const LString& name) : m_name(name) {}
  virtual ~MibTableImpl();
  MibTableImpl(const MibTableImpl&) = delete;
  MibTableImpl& operator=(const MibTableImpl&) = delete;

  std::string GetTableName() const { return std::string(m_name.data(), m_name.size()); }
  void AddLeaf(const LString& name, MibLeaf* leaf);
  void AddIndex(MibIndex* index);
  void AddRowStatus(SnmpOperType type, MibRowStatus* rowStatus);
  void AddMibOperation(int operId, MibOperation* operation);
  MibLeaf* GetLeafByName(const std::string& name) const;
  void GetAllIndex(std::vector<MibIndex*>& indexes) const;
  void GetAllLeaf(std::list<MibLeaf*>& leaves) const;
  MibRowStatus* GetRowStatusByOperType(SnmpOperType type) const;
  MibNode* GetNodeByName(const std::string& name) const;
  MibOperation* GetMibOperation(int operId) const;

 private:
  LString m_name;
  FlatMap<int, MibOperation*> m_operations;
  std::vector<MibIndex*> m_indexes;
  FlatMap<LString, MibLeaf*, LStringLess> m_leaves;
  FlatMap<int, MibRowStatus*> m_rowStatuses;
};

class MibTable {
 public:
  MibTable();
  explicit MibTable(const LString& name);
  virtual ~MibTable();
  MibTable(const MibTable&) = delete;
  MibTable& operator=(const MibTable&) = delete;

  std::string GetTableName() const { return m_impl->GetTableName(); }
  void AddLeaf(const LString& name, MibLeaf* leaf) { m_impl->AddLeaf(name, leaf); }
  void AddIndex(MibIndex* index) { m_impl->AddIndex(index); }
  void AddRowStatus(SnmpOperType type, MibRowStatus* rs) { m_impl->AddRowStatus(type, rs); }
  void AddMibOperation(int operId, MibOperation* op) { m_impl->AddMibOperation(operId, op); }
  MibLeaf* GetLeafByName(const std::string& name) const { return m_impl->GetLeafByName(name); }
  void GetAllIndex(std::vector<MibIndex*>& v) const { m_impl->GetAllIndex(v); }
  void GetAllLeaf(std::list<MibLeaf*>& l) const { m_impl->GetAllLeaf(l); }
  MibRowStatus* GetRowStatusByOperType(SnmpOperType t) const { return m_impl->GetRowStatusByOperType(t); }
  MibNode* GetNodeByName(const std::string& name) const { return m_impl->GetNodeByName(name); }
  MibOperation* GetMibOperation(int operId) const { return m_impl->GetMibOperation(operId); }

 private:
  MibTableImpl* m_impl;
};

}  // namespace UFSNMP
