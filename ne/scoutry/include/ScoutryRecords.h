#pragma once
// The records of NE auto-detection: one detected NE with its gateway, the
// detection parameters with their creation part, the filter of the list
// query and one creation result.

#include <cstdint>
#include <string>

#include "ReflClassInfor.h"

// Gateway of a detected NE.
struct TransGNEParam {
  uint32_t mGneType = 0;
  uint64_t mGneID = 0;  // equal to the record's mPhyID when the NE is its own gateway
  std::string mGneName;
  std::string mIpAddr;
  uint64_t mPort = 0;  // 5432 with SSL, 1400 without
  std::string mTp4GNEAddr;
  std::string mTp4GNESAP;
  // The reflection description under the class name, fields in this order.
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);
  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access);
};

// One detected NE.
struct TransNERecord {
  uint64_t mSerial = 0;  // key of the stored records
  uint64_t mNeId = 0;    // 0 while no managed NE exists
  uint64_t mPhyID = 0;   // key of the cache
  std::string mName;
  TransGNEParam mGne;
  int64_t mResult = 0;  // result of the last creation attempt
  bool mIsNewTunnel = false;

  bool IsGateway() const { return mGne.mGneID == mPhyID; }
  // The reflection description under the class name, fields in this order.
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);
  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access);
};

// Overwrites every byte of a secret text with 0xCC, then empties it.
void WipeSecret(std::string& text);

// Creation parameters. The password is plain in memory only; the destructor
// wipes it.
struct TECreatePara {
  bool mCreate = false;
  bool mUpload = false;
  bool mSSL = false;
  std::string mUsrName;
  std::string mPasswd;

  TECreatePara() = default;
  TECreatePara(const TECreatePara&) = default;
  TECreatePara& operator=(const TECreatePara&) = default;
  ~TECreatePara() { WipeSecret(mPasswd); }
  // The reflection description under the class name, fields in this order.
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);
  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access);
};

// Detection parameters.
struct TEUserPara {
  bool mEnableOld = false;  // NEs reporting the old way
  bool mEnableNew = false;  // NEs reporting through the new tunnel
  TECreatePara mPara;
  // The reflection description under the class name, fields in this order.
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);
  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access);
};

// The list query's conditions; empty texts and any status other than 0 or 1
// set no condition.
struct TENEFilter {
  std::string neName;
  std::string gatewayName;
  std::string gatewayAddr;
  uint32_t neStatus = 0xFFFFFFFFu;  // 0 = without NE id, 1 = with NE id
  // The reflection description under the class name, fields in this order.
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);
  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access);
};

// One creation result, the argument of NEDectDataMgr::UpdateNE.
struct TENEUpdateInfo {
  uint64_t neId = 0;  // 0 keeps the stored one
  uint64_t phyID = 0;
  std::string name;  // empty keeps the stored one
  int64_t result = 0;
};
