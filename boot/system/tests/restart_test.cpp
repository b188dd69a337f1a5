// What the processes store is read back after a restart, on each back end:
// customers added through the inventory process's customer commands (3023)
// and process handles handed out by the service monitor's handle centre
// (3006), each process stopped with SIGTERM and started again.
#include <signal.h>

#include <cstdio>
#include <regex>

#include "BootProcessTest.h"
#include "ZetoKeyStore.h"
#include "ZetoServiceSeal.h"

namespace {

using boot_test::BootProcess;
using boot_test::Contents;
using boot_test::WaitFor;

// The value of "process_handle" in a handle centre's answer; empty when none.
std::string HandleOf(const std::string& answer) {
  std::smatch m;
  if (!std::regex_search(answer, m, std::regex(R"re("process_handle"\s*:\s*"?([0-9]+))re"))) return "";
  return m[1];
}

class Restart : public BootProcess {
 protected:
  int Tool(const std::vector<std::string>& argv, std::string& out) {
    return tolva_test::RunToEnd(argv, Env(), m_dir.File("tool-" + std::to_string(++m_tools) + ".out"), 60000, out);
  }

  // A user with every right and a token for it, in the file `m_tokenFile`.
  void MakeUser() {
    m_tokenFile = m_dir.File("token");
    boot_test::MakeKeeperToken(Env(), m_dir.File("keys/tolva.key"), m_conf, m_dir, m_tokenFile);
  }

  std::string Call(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-call"), "--token-file", m_tokenFile};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string o;
    Tool(argv, o);
    return o;
  }

  // Stops the process with SIGTERM and clears its output for the next start:
  // the inventory process's stop ends with -1 (status 255), the others' with 0.
  void StopCleanly(int status) {
    std::chrono::steady_clock::duration took{};
    EXPECT_EQ(status, Stop(5000, took)) << Output();
    std::remove(m_out.c_str());
  }

  std::string m_tokenFile;
  int m_tools = 0;
};

TEST_P(Restart, CustomersAreReadBack) {
  MakeUser();
  ASSERT_TRUE(StartNeManagement()) << Contents(m_dir.File("nemgmt.out"));
  ASSERT_TRUE(Launch("stockhost", "stockhost: process 3023 running")) << Output();
  const std::string customer =
      R"({"customerId": 0, "abbreviation": "", "linkman": "", "phone": "", "email": "", "address": "",
          "zipcode": "", "memo": "kept", "linkManJob": "", "vcnStatus": 0, "name": ")";
  std::string o =
      Call({"--tm", "14", "3023", "11535168", "AsnAddCustomerReq",
            R"({"userId": 61, "customerList": [)" + customer + R"(North Yard"}, )" + customer + R"(South Yard"}]})",
            "AsnAddCustomerRsp"});
  ASSERT_NE(std::string::npos, o.find("\"errorCode\" : 0")) << o << Output();
  StopCleanly(255);

  ASSERT_TRUE(Launch("stockhost", "stockhost: process 3023 running")) << Output();
  o = Call({"--tm", "14", "3023", "11535171", "AsnNullReq", "{}", "AsnGetAllCustomerNameRsp"});
  EXPECT_NE(std::string::npos, o.find("\"North Yard\"")) << o;
  EXPECT_NE(std::string::npos, o.find("\"South Yard\"")) << o;
  StopCleanly(255);
}

TEST_P(Restart, HandlesAreReadBack) {
  // The service monitor on a web port of its own, with its own application.
  const int port = tolva_test::FreePort();
  std::string o;
  ASSERT_EQ(0, Tool({"sh", "-c",
                     "jq '.web.port = " + std::to_string(port) + "' '" + m_conf + "' > '" + m_conf + ".new' && mv '" +
                         m_conf + ".new' '" + m_conf + "'"},
                    o))
      << o;
  const std::string app = m_dir.Path() + "/pub/WardtowerService/Wardtower/Wardtower-1";
  ASSERT_EQ(0, std::system(("mkdir -p '" + app + "'").c_str()));
  tolva_test::WriteFile(app + "/app_info.json",
                        R"({"AppName": "Wardtower", "ProcessInfo": [{"ProcessType": "t", "ProcessID": "3006", )"
                        R"("ProcessHandle": "0", "BootLib": "wardtower", "Args": []}]})");
  const std::vector<std::string> env = {"FILE_PUB_ROOT=" + m_dir.Path() + "/pub"};
  // The handle centre serves server processes: each request carries a
  // signature of the install (made with its key, as a process makes its
  // own), from a header file rather than the command line.
  const std::string header = m_dir.File("service-header");
  auto curl = [&](const std::string& method, const std::string& path, const std::string& body) {
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    const std::string signature = ZETOsm::SignRequest(method, path, body, 3001, 1);
    ZetoKeyStore::Instance().SetPath("");
    tolva_test::WriteFile(header, "x-service-token: " + signature + "\n");
    std::string answer;
    Tool({"curl", "-s", "-H", "@" + header, "-X", method, "--data-binary", body,
          "http://127.0.0.1:" + std::to_string(port) + path},
         answer);
    return answer;
  };
  ASSERT_TRUE(Launch("wardtower", "wardtower: process 3006 running", env)) << Output();
  std::vector<std::string> handles;
  for (const char* node : {"node_1", "node_2", "edge_1"}) {
    o = curl("POST", "/rest/handlecenter/v1/newhandle",
             R"({"process_type": "svc", "node_name": ")" + std::string(node) + "\"}");
    handles.push_back(HandleOf(o));
    ASSERT_FALSE(handles.back().empty()) << o << Output();
  }
  const std::string before = curl("GET", "/rest/handlecenter/v1/all_handle", R"({"process_type": "svc"})");
  StopCleanly(0);

  ASSERT_TRUE(Launch("wardtower", "wardtower: process 3006 running", env)) << Output();
  const std::string after = curl("GET", "/rest/handlecenter/v1/all_handle", R"({"process_type": "svc"})");
  EXPECT_EQ(before, after);
  for (const std::string& h : handles) EXPECT_NE(std::string::npos, after.find(h)) << after;
  // The pair node of edge_1 gets its handle; a new node one none of those holds.
  o = curl("POST", "/rest/handlecenter/v1/newhandle", R"({"process_type": "svc", "node_name": "edge_2"})");
  EXPECT_EQ(handles[2], HandleOf(o)) << o;
  o = curl("POST", "/rest/handlecenter/v1/newhandle", R"({"process_type": "svc", "node_name": "core_1"})");
  ASSERT_FALSE(HandleOf(o).empty()) << o;
  for (const std::string& h : handles) EXPECT_NE(h, HandleOf(o)) << o;
  StopCleanly(0);
}

INSTANTIATE_TEST_SUITE_P(Backends, Restart, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
