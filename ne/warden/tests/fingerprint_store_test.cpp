// The fingerprint table on both back ends: reads by ids in statements of at
// most 100, the pending-only read without ids, "--" as no value, and the
// removal of a device's rows.
#include <algorithm>

#include "FingerprintTableTest.h"
#include "SshFingerprintStore.h"
#include "WardenRestEnv.h"

using namespace wardentest;

namespace {

// Runs the tests on both back ends: rows go in by plain SQL, come out through
// Warden::GetFingerprints and are removed through Warden::OnDelDev. The order in which records
// come back is not relied on, so results are turned to text by Texts, or reduced to ids, and
// sorted before they are compared. The rows hold the "--" marker as stored text, while the records
// read from them are expected to show it as empty.
class FingerprintStore : public FingerprintTableTest {
 protected:
  static std::vector<std::string> Texts(const std::vector<SshFingerprintRecord>& rs) {
    std::vector<std::string> out;
    for (const SshFingerprintRecord& r : rs) out.push_back(r.ToString());
    return out;
  }
};

TEST_P(FingerprintStore, ReadsByIdsInBatchesOrPendingOnly) {
  std::string values;
  for (int id = 1; id <= 250; ++id)
    values += (id == 1 ? "" : ", ") + ("(" + std::to_string(id) + ", '10.0." + std::to_string(id / 256) + "." +
                                       std::to_string(id % 256) + "', 'K', '--')");
  Sql("insert into MCDB..tbl_SshFingerprint(DevID, DevIP, Fingerprint, NewFingerprint) values " + values);
  // Of these only 300 and 301 are pending: 302 holds the same text twice and 303 has no new
  // fingerprint.
  Sql("insert into MCDB..tbl_SshFingerprint(DevID, DevIP, Fingerprint, NewFingerprint) values "
      "(300, 'a', 'K', 'N'), (301, 'b', '--', 'N'), (302, 'c', 'S', 'S'), (303, 'd', '--', '--')");

  std::vector<int32_t> ids;
  for (int id = 1; id <= 250; ++id) ids.push_back(id);
  std::vector<SshFingerprintRecord> got;
  int statements = 0;
  ASSERT_EQ(0, Warden::GetFingerprints(ids, got, &statements));
  // 250 ids at 100 a statement make 100, 100 and 50.
  EXPECT_EQ(statements, 3);
  ASSERT_EQ(got.size(), 250u);
  std::vector<uint64_t> seen;
  for (const SshFingerprintRecord& r : got) seen.push_back(r.key.DevID);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen.front(), 1u);
  EXPECT_EQ(seen.back(), 250u);
  EXPECT_EQ(got[0].pair.NewFingerprint, "");  // "--" shown empty

  got.clear();
  ASSERT_EQ(0, Warden::GetFingerprints({303, 302}, got));
  std::vector<std::string> t = Texts(got);
  std::sort(t.begin(), t.end());
  EXPECT_EQ(t, (std::vector<std::string>{"302, c, S, S", "303, d, , "}));

  got.clear();
  ASSERT_EQ(0, Warden::GetFingerprints({}, got, &statements));
  EXPECT_EQ(statements, 1);
  t = Texts(got);
  std::sort(t.begin(), t.end());
  EXPECT_EQ(t, (std::vector<std::string>{"300, a, K, N", "301, b, , N"}));
}

TEST_P(FingerprintStore, DeviceDeletionAndFailures) {
  Sql("insert into MCDB..tbl_SshFingerprint(DevID, DevIP, Fingerprint, NewFingerprint) values "
      "(1, 'a', 'K', 'N'), (1, 'a2', 'K', 'N'), (2, 'b', 'K', 'N')");
  Warden::OnDelDev(0);
  // The id 0 stands for no device, so all three rows stay.
  EXPECT_EQ(Rows("select DevID from MCDB..tbl_SshFingerprint").size(), 3u);
  Warden::OnDelDev(1);
  // Both addresses of device 1 go with the one call.
  EXPECT_EQ(Rows("select DevID from MCDB..tbl_SshFingerprint"), (std::vector<std::string>{"2"}));
  Sql("drop table MCDB..tbl_SshFingerprint");
  std::vector<SshFingerprintRecord> got;
  // With the table gone both forms of the read report a failure, and neither leaves a record in
  // the list.
  EXPECT_NE(0, Warden::GetFingerprints({1}, got));
  EXPECT_NE(0, Warden::GetFingerprints({}, got));
  Warden::OnDelDev(2);  // logged only
  EXPECT_TRUE(got.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, FingerprintStore, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
