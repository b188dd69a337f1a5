// Table form of a parameter tree and its conversion to the generic messages.
#include <string>

#include "ParaSet.h"
#include "PlinthCommon.h"
#include "asnglobal.h"

namespace Plinth {
namespace {

const int kBadTableList = 0x45312D19;

bool Reserved(const std::string& key) { return !key.empty() && key[0] == '#'; }

void FillCell(AsnValue& cell, CParaSet& node, int type) {
  if (type == 4) {
    const char* s = node.asString();
    if (s) cell.sVal.GetOrCreate()->Set(s);
  } else if (type == 9) {
    cell.dVal.GetOrCreate()->Set(node.asDouble());
  } else if (type == 2) {
    cell.iVal.GetOrCreate()->Set(node.asInt());
  }
}

void WriteCell(CParaSet& target, AsnValue* cell, long long type) {
  if (!cell) return;
  if (type == 4) {
    if (cell->sVal) target = cell->sVal.get()->str();
  } else if (type == 9) {
    if (cell->dVal) target = cell->dVal.get()->Value();
  } else if (cell->iVal) {
    target = static_cast<int>(cell->iVal.get()->Value());
  }
}

}  // namespace

void CParaSet::GetRow(int row, CParaSet& target) {
  for (auto& kv : m_mapValue) {
    if (kv.first == "##TableCount" || kv.first == "##RowCount" || kv.first == "##retCode") continue;
    if (!kv.second) continue;
    target[kv.first].setValue((*kv.second)[row]);
  }
}

void CParaSet::AddRow(int row, CParaSet& source) {
  // Counts on from the rows the table already holds.
  if (checkParaValid("##RowCount")) m_pValue->m_iRowCount = (*this)["##RowCount"].asInt();
  for (auto& kv : source.m_mapValue) {
    if (!kv.second) continue;
    (*this)[kv.first][row].setValue(*kv.second);
  }
  ++m_pValue->m_iRowCount;
  (*this)["##RowCount"] = m_pValue->m_iRowCount;
}

void CParaSet::DelRow(int row) {
  if (checkParaValid("##RowCount")) m_pValue->m_iRowCount = (*this)["##RowCount"].asInt();
  bool last = false;
  for (auto& kv : m_mapValue) {
    if (kv.first == "##TableCount" || kv.first == "##RowCount" || kv.first == "##retCode") continue;
    last = kv.second ? kv.second->remove(row) : false;
  }
  if (last) --m_pValue->m_iRowCount;
  (*this)["##RowCount"] = m_pValue->m_iRowCount;
}

int CParaSet::GetRowCount() {
  CParaSet* n = find("##RowCount");
  if (!n || n->isNull()) return -1;
  return n->asInt();
}

void CParaSet::Para2TableAsn(AsnTable& table) {
  CParaSet* rc = find("##RowCount");
  if (!rc) return;
  int r = rc->asInt();
  if (r == 0) return;
  AsnSchemaDef* schema = table.schema.GetOrCreate();
  std::vector<std::pair<CParaSet*, int>> cols;
  bool hasArray = false;
  for (auto& kv : m_mapValue) {
    if (Reserved(kv.first) || !kv.second) continue;
    AsnSchemaItem* item = schema->Append();
    item->name.Set(kv.first);
    int t = kv.second->getType();
    if (t == 257) {
      t = (*kv.second)[0].getType();
      hasArray = true;
    }
    item->type.Set(t);
    if (!kv.second->GetDesc().empty()) item->desc.GetOrCreate()->Set(kv.second->GetDesc());
    cols.emplace_back(kv.second, t);
  }
  if (!hasArray && r == 1) {
    AsnDataRow* row = table.rows.Append();
    for (auto& c : cols) FillCell(*row->Append(), *c.first, c.second);
    return;
  }
  for (int i = 0; i < r; ++i) {
    AsnDataRow* row = table.rows.Append();
    for (auto& c : cols) FillCell(*row->Append(), (*c.first)[i], c.second);
  }
}

int CParaSet::TableAsn2Para(AsnTable* table) {
  if (!table || !table->schema) return -1;
  AsnSchemaDef* schema = table->schema.get();
  unsigned long c = schema->Count(), r = table->rows.Count();
  if (c * r == 0) return -2;
  (*this)["##RowCount"] = static_cast<int>(r);
  for (unsigned long k = 0; k < c; ++k) {
    AsnSchemaItem* item = schema->At(k);
    if (!item) return kBadTableList;
    std::string name = item->name.str();
    if (item->desc) {
      std::string d = item->desc.get()->str();
      (*this)[name].SetDesc(d);
    }
    long long type = item->type.Value();
    if (r == 1) {
      AsnDataRow* row = table->rows.At(0);
      AsnValue* cell = row ? row->At(k) : nullptr;
      if (!cell) return kBadTableList;
      WriteCell((*this)[name], cell, type);
    } else {
      for (unsigned long i = 0; i < r; ++i) {
        AsnDataRow* row = table->rows.At(i);
        AsnValue* cell = row ? row->At(k) : nullptr;
        if (!cell) return kBadTableList;
        WriteCell((*this)[name][static_cast<int>(i)], cell, type);
      }
    }
  }
  return 0;
}

int CParaSet::Para2CommonReqAsn(AsnCommonRequest& req) {
  req.userID.Set((*this)["##UserID"].asInt());
  if (CParaSet* res = find("##ResID")) {
    if (res->asResID()) req.resID.reset(res->asResID()->Clone());
    else req.resID.reset(new AsnDistinguishedResource());
  }
  CParaSet* tc = find("##TableCount");
  if (!tc) return 0;
  int n = tc->asInt();
  if (n < 1) {
    if (req.tables) req.tables.get()->Clear();
    return 0;
  }
  AsnCommonRequestSeqOf* tables = req.tables.GetOrCreate();
  tables->Clear();
  if (n == 1) {
    Para2TableAsn(*tables->Append());
    return 0;
  }
  for (auto& kv : m_mapValue) {
    if (Reserved(kv.first)) continue;
    if (!kv.second) kv.second = new CParaSet(kv.first.c_str());
    AsnTable* t = tables->Append();
    t->name.GetOrCreate()->Set(kv.first);
    kv.second->Para2TableAsn(*t);
  }
  return 0;
}

int CParaSet::Para2CommonRspAsn(AsnCommonResponse& rsp) {
  if (CParaSet* n = find("##retCode")) rsp.retCode.Set(n->asInt());
  if (CParaSet* n = find("##retCodeEx")) rsp.retCodeEx.reset(new AsnInt(n->asInt()));
  if (CParaSet* n = find("##ver")) {
    rsp.ver.reset();
    if (const char* s = n->asString()) rsp.ver.reset(new AsnOcts(s));
  }
  CParaSet* tc = find("##TableCount");
  if (!tc || tc->asInt() < 1) return 0;
  AsnCommonResponseSeqOf* db = rsp.database.GetOrCreate();
  db->Clear();
  CParaSet* rc = find("##RowCount");
  if (tc->asInt() == 1 && rc && rc->asInt() != -1) {
    Para2TableAsn(*db->Append());
    return 0;
  }
  for (auto& kv : m_mapValue) {
    if (Reserved(kv.first)) continue;
    if (!kv.second) kv.second = new CParaSet(kv.first.c_str());
    AsnTable* t = db->Append();
    t->name.GetOrCreate()->Set(kv.first);
    kv.second->Para2TableAsn(*t);
  }
  return 0;
}

static std::string TableTarget(AsnTable* t, unsigned long i) {
  if (t->name && !t->name.get()->empty()) return t->name.get()->str();
  return "tab" + std::to_string(i);
}

int CParaSet::CommonReqAsn2Para(AsnCommonRequest& req) {
  (*this)["##UserID"] = static_cast<int>(req.userID.Value());
  if (req.resID) (*this)["##ResID"] = static_cast<const AsnDistinguishedResource*>(req.resID.get());
  if (!req.tables) {
    (*this)["##TableCount"] = 0;
    return 0;
  }
  AsnCommonRequestSeqOf* tables = req.tables.get();
  unsigned long n = tables->Count();
  (*this)["##TableCount"] = static_cast<int>(n);
  if (n == 0) return 0;
  if (n == 1) {
    AsnTable* t = tables->At(0);
    if (!t) return kBadTableList;
    int rc = (t->name && !t->name.get()->empty()) ? (*this)[t->name.get()->str()].TableAsn2Para(t) : TableAsn2Para(t);
    return rc == kBadTableList ? rc : 0;
  }
  for (unsigned long i = 0; i < n; ++i) {
    AsnTable* t = tables->At(i);
    if (!t) return kBadTableList;
    if ((*this)[TableTarget(t, i)].TableAsn2Para(t) == kBadTableList) return kBadTableList;
  }
  return 0;
}

int CParaSet::CommonRspAsn2Para(AsnCommonResponse& rsp) {
  (*this)["##retCode"] = static_cast<int>(rsp.retCode.Value());
  if (rsp.retCodeEx) (*this)["##retCodeEx"] = static_cast<int>(rsp.retCodeEx.get()->Value());
  if (rsp.ver) (*this)["##ver"] = rsp.ver.get()->str();
  if (!rsp.database) {
    (*this)["##TableCount"] = 0;
    return 0;
  }
  AsnCommonResponseSeqOf* db = rsp.database.get();
  unsigned long n = db->Count();
  (*this)["##TableCount"] = static_cast<int>(n);
  if (n == 0) return 0;
  if (n == 1) {
    AsnTable* t = db->At(0);
    if (!t) return kBadTableList;
    return TableAsn2Para(t) == kBadTableList ? kBadTableList : 0;
  }
  for (unsigned long i = 0; i < n; ++i) {
    AsnTable* t = db->At(i);
    if (!t) return kBadTableList;
    if ((*this)[TableTarget(t, i)].TableAsn2Para(t) == kBadTableList) return kBadTableList;
  }
  return 0;
}

}  // namespace Plinth
