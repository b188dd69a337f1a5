// Cost of the checks that run for every message and every stored credential.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ZETOAESCipher.h"
#include "ZETOCheckAccess.h"
#include "ZetoKeyStore.h"
#include "ZetoSecurityToken.h"

namespace {

// Points the key store at a fresh temporary directory while the process runs. As a global it is
// set up before main starts the benchmarks.
struct KeyFile {
  KeyFile() {
    char tmpl[] = "/tmp/tolva-sec-bench.XXXXXX";
    // mkdtemp replaces the X characters in place, so the template must be a writable array.
    dir = mkdtemp(tmpl);
    ZetoKeyStore::Instance().SetPath(dir + "/tolva.key");
  }
  ~KeyFile() {
    // The file goes first, since rmdir removes only an empty directory.
    unlink((dir + "/tolva.key").c_str());
    rmdir(dir.c_str());
  }
  std::string dir;
};
KeyFile g_keys;

void BM_TokenCheck(benchmark::State& state) {
  std::string token;
  // Issued once outside the loop, so only the check is timed.
  ZETOsm::IssueToken(7, "10.0.0.1", 3600, token);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZETOCheckAccess::isValidToken(token, false));
  }
}
BENCHMARK(BM_TokenCheck);

void BM_TokenIssue(benchmark::State& state) {
  std::string token;
  for (auto _ : state) benchmark::DoNotOptimize(ZETOsm::IssueToken(7, "10.0.0.1", 3600, token));
}
BENCHMARK(BM_TokenIssue);

void BM_Cipher(benchmark::State& state) {
  const int alg = static_cast<int>(state.range(0));
  const std::string plain(32, 'p');
  std::string enc, dec;
  for (auto _ : state) {
    ZETOAESCipher::encryptEx(plain, enc, alg);
    // Each iteration times one encryption and one decryption together.
    benchmark::DoNotOptimize(ZETOAESCipher::decryptEx(enc, dec, alg));
  }
}
BENCHMARK(BM_Cipher)->Arg(18)->Arg(19);

}  // namespace

BENCHMARK_MAIN();
