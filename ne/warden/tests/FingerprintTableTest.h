#pragma once
// The fixture of the tests of the SSH fingerprint table: the web and
// database set-up of the REST tests, the table made and emptied first.
#include "SshFingerprintStore.h"
#include "WardenRestEnv.h"

namespace wardentest {

class FingerprintTableTest : public NeTrapServerRest {
 protected:
  void SetUp() override {
    NeTrapServerRest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(0, Warden::CreateSshFingerprintTable());
    Sql("delete from MCDB..tbl_SshFingerprint");
  }
};

}  // namespace wardentest
