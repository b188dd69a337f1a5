#pragma once
// Take-over of private keys left by an upgrade step in the temporary tables
// "tbl_TelnetPara_tmp" (DevID, UserPrivateKey) and "tbl_TelnetTemplate_tmp"
// (TemplateID, UserPrivateKey): each key is deciphered once and becomes the
// binary key of the row with the same id in the main table. A temporary
// table is dropped only when every key in it was taken over; otherwise it
// stays and is worked through again at the next start.

#include <cstdint>
#include <string>
#include <vector>

namespace refl {
class CBinary;
}

namespace stencilry {

struct PriKeyRecord {
  uint64_t m_ID = 0;
  std::string m_strKey;
};

class PriKeyUpgrader {
 public:
  virtual ~PriKeyUpgrader() = default;
  // 0 when there was nothing to do or the rows were processed (some may have
  // failed: the table then stays); -1 when the rows could not be read.
  int Upgrade();

  bool IsTmpTbExists();
  int GetTmpKeyData(std::vector<PriKeyRecord>& out);
  // 0 (also for a key that does not decipher: that row is skipped), or the
  // data-access code of the update.
  int UpgradeOneRecord(const PriKeyRecord& record);
  // False for an empty text and for a text that the fall-back algorithm
  // refuses.
  bool DecryptKey(const std::string& stored, refl::CBinary& out);
  void DropTmpTable();

 protected:
  virtual void InitTableInfo() = 0;
  std::string mDbName, mTmpTbName, mTmpFieldName, mUpdateTbName, mUpdateValueFieldName, UpdateIDFieldName;
};

class NEParaPriKeyUpgrader : public PriKeyUpgrader {
 protected:
  void InitTableInfo() override;
};

class TemplatePriKeyUpgrader : public PriKeyUpgrader {
 protected:
  void InitTableInfo() override;
};

// Both tables, NE parameters first. Nothing is done for database kind 2.
void UpgradePriKeys(int dbKind);
void UpgradePriKeys();

}  // namespace stencilry
