/*
 * Holds the description of a MIB table: its index, leaf and row status nodes and the operations
 * defined on it. The table implementation takes ownership of the raw pointers added to it and
 * frees them in its destructor, so pointers returned by the lookups are borrowed and end with the
 * table. An operation reads adapter data from the configured table while it is being constructed,
 * so that table and its nodes have to be registered first.
 */
#include "MibModel.h"

#include "UfSnmpConfigurationMgr.h"

namespace UFSNMP {

// The separator keeps neighbouring parts apart: "ab" with "c" and "a" with "bc" would otherwise
// give the same key. This holds as long as no part contains the byte 1 itself.
std::string MibTableID::MakeMibTableKey() const {
  std::string key(m_tableName.data(), m_tableName.size());
  key.push_back('\x01');
  key.append(m_devType.data(), m_devType.size());
  key.push_back('\x01');
  key.append(m_devVersion.data(), m_devVersion.size());
  return key;
}

MibNode::MibNode(const std::string& identifier, MibSyntaxType syntax, const std::string& oid,
                 const int& adapterValue, bool isCode)
    : m_identifier(identifier), m_syntax(syntax), m_oid(oid), m_adapterValue(adapterValue), m_isCode(isCode) {}

MibIndex::MibIndex(const std::string& name, const std::string& oid, MibSyntaxType syntax, int oidLength,
                   const int& adapterValue, bool isCode)
    : MibNode(name, syntax, oid, adapterValue, isCode), m_oidLength(oidLength) {}

MibLeaf::MibLeaf(const std::string& name, MibSyntaxType syntax, const std::string& syntaxTypeName,
                 MibAccessType access, const std::string& oid, const int& adapterValue, bool isCode)
    : MibNode(name, syntax, oid, adapterValue, isCode),
      m_access(access),
      m_syntaxTypeName(syntaxTypeName),
      m_convertCodeSign(isCode) {}

// Here the sign goes into m_convertCodeSign alone; the base node gets adapter value 0 and a false
// code flag. The other constructor sets both flags from one argument.
MibLeaf::MibLeaf(const std::string& name, MibSyntaxType syntax, const std::string& syntaxTypeName,
                 MibAccessType access, const std::string& oid, const bool& sign)
    : MibNode(name, syntax, oid, 0, false), m_access(access), m_syntaxTypeName(syntaxTypeName), m_convertCodeSign(sign) {}

MibRowStatus::MibRowStatus(const std::string& name, const std::string& oid, SnmpOperType operType, int operValue)
    : MibNode(name, SYNTAX_NOT_SET, oid, 0, false), m_operType(operType), m_operValue(operValue) {}

namespace {

// Appends one parameter per name, in the given order. A name without a node in the table, or a
// null table, still gives an entry, which then keeps the default adapter value and code flag.
void FillParams(std::list<MibOperParam>& list, const std::vector<LString>& names, const MibTable* table) {
  for (const LString& n : names) {
    MibOperParam p;
    p.name = n;
    if (table != nullptr) {
      if (const MibNode* node = table->GetNodeByName(std::string(n.data(), n.size()))) {
        p.adapterValue = node->GetAdapterValue();
        p.isCode = node->IsCode();
      }
    }
    list.push_back(p);
  }
}

}  // namespace

MibOperation::MibOperation(SnmpOperType type, const std::vector<LString>& inNames,
                           const std::vector<LString>& outNames, LString tableName, EServiceFlow flow)
    : m_operType(type), m_tableName(tableName.data(), tableName.size()) {
  const MibTable* table = nullptr;
  // Other flows skip the lookup, so their parameters carry names only. A null manager has the same
  // effect.
  if (flow == SERVICE_FLOW) {
    if (UfSnmpConfigurationMgr* mgr = UfSnmpConfigurationMgr::Instance()) table = mgr->GetMibTable(tableName);
  }
  FillParams(m_inList, inNames, table);
  FillParams(m_outList, outNames, table);
}

void MibOperation::GetInList(std::vector<LString>& names) const {
  for (const MibOperParam& p : m_inList) names.push_back(p.name);
}

void MibOperation::GetOutList(std::vector<LString>& names) const {
  for (const MibOperParam& p : m_outList) names.push_back(p.name);
}

// Copies the contents and keeps the object where it is, so pointers already obtained from
// GetMibOperation() see the new definition.
void MibOperation::AssignFrom(const MibOperation& other) {
  m_operType = other.m_operType;
  m_tableName = other.m_tableName;
  m_outList = other.m_outList;
  m_inList = other.m_inList;
}

// Deletes through every container, so an object may be held in one place only and must come from
// new.
MibTableImpl::~MibTableImpl() {
  for (auto& e : m_operations) delete e.second;
  for (MibIndex* i : m_indexes) delete i;
  for (auto& e : m_leaves) delete e.second;
  for (auto& e : m_rowStatuses) delete e.second;
}

// Ownership passes with the call. If the name is taken, the first leaf stays and the new one is
// deleted, so the caller must not use its pointer afterwards, nor add the same leaf object twice.
void MibTableImpl::AddLeaf(const LString& name, MibLeaf* leaf) {
  if (!m_leaves.insert(name, leaf).second) delete leaf;
}

void MibTableImpl::AddIndex(MibIndex* index) { m_indexes.push_back(index); }

void MibTableImpl::AddRowStatus(SnmpOperType type, MibRowStatus* rowStatus) {
  if (!m_rowStatuses.insert(static_cast<int>(type), rowStatus).second) delete rowStatus;
}

// Unlike leaves and row statuses, a repeated id replaces the definition: the stored object takes
// over the new contents and the passed one is deleted.
void MibTableImpl::AddMibOperation(int operId, MibOperation* operation) {
  auto r = m_operations.insert(operId, operation);
  if (r.second) return;
  // Adding the very pointer already stored must change nothing; without this test the table would
  // be left holding a deleted object.
  if (r.first->second != operation) {
    r.first->second->AssignFrom(*operation);
    delete operation;
  }
}

MibLeaf* MibTableImpl::GetLeafByName(const std::string& name) const {
  auto it = m_leaves.find(LString(name.data(), name.size()));
  return it == m_leaves.end() ? nullptr : it->second;
}

// Replaces the caller's vector, while GetAllLeaf() appends to the caller's list. The order is that
// of the AddIndex() calls.
void MibTableImpl::GetAllIndex(std::vector<MibIndex*>& indexes) const { indexes = m_indexes; }

void MibTableImpl::GetAllLeaf(std::list<MibLeaf*>& leaves) const {
  for (const auto& e : m_leaves) leaves.push_back(e.second);
}

MibRowStatus* MibTableImpl::GetRowStatusByOperType(SnmpOperType type) const {
  auto it = m_rowStatuses.find(static_cast<int>(type));
  return it == m_rowStatuses.end() ? nullptr : it->second;
}

// Searches indexes, then leaves, then row statuses, so a name used by both an index and a leaf
// gives the index.
MibNode* MibTableImpl::GetNodeByName(const std::string& name) const {
  for (MibIndex* i : m_indexes) {
    if (i->GetIdentifier() == name) return i;
  }
  if (MibLeaf* leaf = GetLeafByName(name)) return leaf;
  for (const auto& e : m_rowStatuses) {
    if (e.second->GetIdentifier() == name) return e.second;
  }
  return nullptr;
}

MibOperation* MibTableImpl::GetMibOperation(int operId) const {
  auto it = m_operations.find(operId);
  return it == m_operations.end() ? nullptr : it->second;
}

MibTable::MibTable() : m_impl(new MibTableImpl()) {}
MibTable::MibTable(const LString& name) : m_impl(new MibTableImpl(name)) {}
MibTable::~MibTable() { delete m_impl; }

}  // namespace UFSNMP
