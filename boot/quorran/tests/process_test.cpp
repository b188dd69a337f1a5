// The profile process as tolva-launch runs it with libquorran, on each back
// end: the shipped load-module folder names "pimble", which starts; SIGTERM
// ends the process with status 0 within 5 s; a missing module ends start-up
// with status 1, naming it; who may use the profile resources, and
// publication files that stay in their folders.
#include <sys/stat.h>
#include <unistd.h>

#include "BootProcessTest.h"
#include "RestCallers.h"

namespace {

using boot_test::BootProcess;

TEST_P(BootProcess, StartsTheModulesOfItsFolderAndStopsCleanly) {
  ASSERT_TRUE(Launch("quorran", "quorran: process 3036 running with 1 modules")) << Output();
  std::chrono::steady_clock::duration took{};
  EXPECT_EQ(0, Stop(5000, took)) << Output();
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(std::string::npos, Output().find("quorran: stopped")) << Output();
}

TEST_P(BootProcess, AMissingModuleEndsStartUp) {
  EXPECT_EQ(1, LaunchWithout("quorran", "pimble")) << Output();
  EXPECT_NE(std::string::npos, Output().find("Load Module Faile : pimble")) << Output();
  EXPECT_NE(std::string::npos, Output().find("---Profile Proccess--- LoadModule Failed!")) << Output();
}

using boot_test::Need;
using boot_test::Who;

class ProfileRest : public boot_test::RestProcess {
 protected:
  std::string Pub(const std::string& rel) const { return m_dir.Path() + "/pub/profile/" + rel; }
  std::string Installed(const std::string& rel) const { return m_root + rel; }
  // What the deployment system publishes: a file below the publication root.
  void Publish(const std::string& rel, const std::string& text) {
    ASSERT_EQ(0, std::system(("mkdir -p '" + Pub(rel).substr(0, Pub(rel).rfind('/')) + "'").c_str()));
    tolva_test::WriteFile(Pub(rel), text);
  }
  std::string InstalledText(const std::string& rel) const {
    return tolva_test::FileExists(Installed(rel)) ? tolva_test::ReadFile(Installed(rel)) : std::string();
  }
  // Starts the process with one published file and waits until the module's
  // start-up deployment (about 10 s after start) installed it: the resources
  // are served from then on.
  void LaunchDeployed() {
    Publish("conf/boot.cfg", "boot");
    ASSERT_TRUE(Launch("quorran", "quorran: process 3036 running", {"FILE_PUB_ROOT=" + m_dir.Path() + "/pub"}))
        << Output();
    ASSERT_TRUE(boot_test::WaitFor([&] { return InstalledText("conf/boot.cfg") == "boot"; }, 30000)) << Output();
    ASSERT_TRUE(boot_test::WaitFor(
        [&] { return Http(Who::kServer, "GET", "/rest/profile/v1/pf_type_desc/", "").status != 0; }, 10000));
  }
};

// Announcements of publication changes (which install files) are taken from
// server processes only; the type descriptions are read by every caller,
// with a token or without. A refused announcement installs nothing.
TEST_P(ProfileRest, AnnouncementsAreForServerProcessesTypeDescriptionsForEveryCaller) {
  LaunchDeployed();
  if (HasFatalFailure()) return;
  Publish("conf/p.cfg", "p1");
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    Need need;
    int served;
    std::string installed;  // the file the request may install ("" none)
  } cases[] = {
      {"PUT", "/rest/profile/v1/deploy/pub-files", R"({"appName": "profile", "files": ["conf/p.cfg"]})", Need::kServer,
       200, "conf/p.cfg"},
      {"GET", "/rest/profile/v1/pf_type_desc/", "", Need::kNone, 200, ""},
      {"GET", "/rest/profile/v1/pf_type_desc/7", "", Need::kNone, 200, ""},
  };
  for (const Case& c : cases) {
    for (Who who : kCallers) {
      const boot_test::HttpReply r = Http(who, c.method, c.path, c.body);
      const int expected = boot_test::ExpectedStatus(c.need, who, c.served);
      EXPECT_EQ(expected, r.status) << c.method << " " << c.path << " by " << boot_test::NameOf(who) << ": " << r.body;
      if (c.installed.empty()) continue;
      if (expected == c.served) {
        // Installed after the answer.
        EXPECT_TRUE(boot_test::WaitFor([&] { return InstalledText(c.installed) == "p1"; }, 10000)) << Output();
      } else {
        EXPECT_FALSE(tolva_test::FileExists(Installed(c.installed))) << "installed for " << boot_test::NameOf(who);
        EXPECT_NE(std::string::npos, r.body.find("message")) << r.body;
      }
    }
  }
  EXPECT_EQ(405, Http(Who::kNobody, "GET", "/rest/profile/v1/deploy/pub-files", "").status);
}

// An announcement naming a file outside the application's publication
// folder, by its name or through a symbolic link, is refused with 400 and
// installs nothing, not even the other files it names.
TEST_P(ProfileRest, AnnouncedFilesStayInTheirFolders) {
  LaunchDeployed();
  if (HasFatalFailure()) return;
  tolva_test::WriteFile(m_dir.Path() + "/pub/x", "outside");      // profile/../x
  tolva_test::WriteFile(m_dir.Path() + "/secret.cfg", "secret");  // a link's target
  Publish("conf/q.cfg", "q1");
  ASSERT_EQ(0, ::symlink((m_dir.Path() + "/secret.cfg").c_str(), Pub("conf/leak.cfg").c_str()));
  for (const char* files : {R"(["../x"])", R"(["conf/q.cfg", "../x"])", R"(["/etc/hostname"])", R"(["conf/leak.cfg"])",
                            R"(["conf/q.cfg", "conf/leak.cfg"])"}) {
    const boot_test::HttpReply r = Http(Who::kServer, "PUT", "/rest/profile/v1/deploy/pub-files",
                                        std::string(R"({"appName": "profile", "files": )") + files + "}");
    EXPECT_EQ(400, r.status) << files << ": " << r.body;
  }
  for (const std::string& written : {m_dir.Path() + "/x", m_root + "x", Installed("conf/q.cfg"),
                                     Installed("conf/leak.cfg"), Installed("etc/hostname")})
    EXPECT_FALSE(tolva_test::FileExists(written)) << written;
  EXPECT_EQ("secret", tolva_test::ReadFile(m_dir.Path() + "/secret.cfg"));
  // The same file announced on its own is installed.
  EXPECT_EQ(200, Http(Who::kServer, "PUT", "/rest/profile/v1/deploy/pub-files",
                      R"({"appName": "profile", "files": ["conf/q.cfg"]})")
                     .status);
  EXPECT_TRUE(boot_test::WaitFor([&] { return InstalledText("conf/q.cfg") == "q1"; }, 10000)) << Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, ProfileRest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

INSTANTIATE_TEST_SUITE_P(Backends, BootProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
