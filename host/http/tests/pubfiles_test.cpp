// Publication files: listing, change announcements (with path checks, also
// through symbolic links), the SHA-256 comparison with the installed copies
// and their installation.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NETPPubFiles.h"
#include "TestSupport.h"

namespace {

// Each test gets two empty temporary folders, a publication root and an install root, which reach
// the NETP functions only through environment variables. Published files start as a map, filled by
// listing an application or by reading an announcement; the map becomes a list of paths, the
// comparison strips the unchanged ones, and the rest are installed. The tests follow that path for
// changed files, for faulty announcements and for symbolic links, checking the files on disk as
// well as the codes returned.
class PubFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("FILE_PUB_ROOT", m_pub.Path().c_str(), 1);
    setenv("APP_ROOT", m_app.Path().c_str(), 1);
    Publish("conf/a.cfg", "a1");
    Publish("conf/sub/b.cfg", "b1");
  }
  void TearDown() override {
    unsetenv("FILE_PUB_ROOT");
    unsetenv("APP_ROOT");
  }
  void Publish(const std::string& rel, const std::string& text) {
    std::string path = m_pub.Path() + "/profile/" + rel;
    // The search starts behind the root's own slash, so for conf/sub/b.cfg it makes profile,
    // profile/conf and profile/conf/sub, never a folder named after the file. The result of mkdir
    // is ignored because a later call often finds the folders there.
    for (size_t p = path.find('/', m_pub.Path().size() + 1); p != std::string::npos; p = path.find('/', p + 1))
      ::mkdir(path.substr(0, p).c_str(), 0755);
    tolva_test::WriteFile(path, text);
  }
  std::string Pub(const std::string& rel) const { return m_pub.Path() + "/profile/" + rel; }
  std::string Installed(const std::string& rel) const { return m_app.Path() + "/" + rel; }
  tolva_test::TempDir m_pub, m_app;
};

TEST_F(PubFiles, ChangedFilesAreInstalledOnce) {
  std::map<std::string, std::string> files;
  ASSERT_EQ(0, NETP::GetAllPubFilesByAppName(files, "profile"));
  ASSERT_EQ(2u, files.size());
  // The key is the full published path; the value is the path below the application's folder,
  // which is also its place below the install root.
  EXPECT_EQ("conf/a.cfg", files[Pub("conf/a.cfg")]);
  std::list<std::string> paths;
  NETP::GetFilePathForDBups(files, paths);
  NETP::CheckFilesModifiedBySha256(paths);
  EXPECT_EQ(2u, paths.size());  // nothing installed yet
  ASSERT_EQ(0, NETP::HandlePubFilesByDBups(paths));
  // Nothing made conf/sub below the install root beforehand, so installing has to create missing
  // folders.
  EXPECT_EQ("b1", tolva_test::ReadFile(Installed("conf/sub/b.cfg")));

  paths.clear();
  NETP::GetFilePathForDBups(files, paths);
  NETP::CheckFilesModifiedBySha256(paths);
  EXPECT_TRUE(paths.empty());
  // The new text is as long as the old one, so a comparison by size alone would miss the change.
  Publish("conf/a.cfg", "a2");
  NETP::GetFilePathForDBups(files, paths);
  NETP::CheckFilesModifiedBySha256(paths);
  ASSERT_EQ((std::list<std::string>{Pub("conf/a.cfg")}), paths);
  ASSERT_EQ(0, NETP::HandlePubFilesByDBups(paths));
  EXPECT_EQ("a2", tolva_test::ReadFile(Installed("conf/a.cfg")));
}

TEST_F(PubFiles, AnnouncementsAndTheirFaults) {
  std::map<std::string, std::string> files;
  // The announced conf/none.cfg was never published: it is left out of the map without failing the
  // call.
  EXPECT_EQ(0, NETP::GetModifyPubFiles(R"({"appName": "profile", "files": ["conf/a.cfg", "conf/none.cfg"]})", files));
  ASSERT_EQ(1u, files.size());
  files.clear();
  // An array of announcements is accepted as well as a single object, and an empty file list is no
  // error.
  EXPECT_EQ(0, NETP::GetModifyPubFiles(R"([{"appName": "profile", "files": []}])", files));
  EXPECT_TRUE(files.empty());
  const struct {
    const char* body;
    int code;
  } bad[] = {{"not json", NETP::PUBFILE_ERR_FORMAT},
             {R"({"files": ["a"]})", NETP::PUBFILE_ERR_FORMAT},
             {R"({"appName": "profile", "files": [1]})", NETP::PUBFILE_ERR_FORMAT},
             {R"({"appName": "profile", "files": ["../../etc/passwd"]})", NETP::PUBFILE_ERR_BAD_PATH},
             {R"({"appName": "profile", "files": ["/etc/passwd"]})", NETP::PUBFILE_ERR_BAD_PATH},
             {R"({"appName": "..", "files": ["x"]})", NETP::PUBFILE_ERR_BAD_PATH}};
  for (const auto& c : bad) EXPECT_EQ(c.code, NETP::GetModifyPubFiles(c.body, files)) << c.body;
  EXPECT_EQ(NETP::PUBFILE_ERR_NO_APP, NETP::GetAllPubFilesByAppName(files, "other"));
  // A path outside the publication folder is neither compared nor installed.
  std::list<std::string> outside{"/etc/hostname"};
  // The comparison drops a foreign path from the list, whereas installing it returns an error.
  NETP::CheckFilesModifiedBySha256(outside);
  EXPECT_TRUE(outside.empty());
  EXPECT_EQ(NETP::PUBFILE_ERR_BAD_PATH, NETP::HandlePubFilesByDBups({"/etc/hostname"}));
  unsetenv("FILE_PUB_ROOT");
  // Copied before unsetenv, which may invalidate the pointer getenv returns.
  const std::string appRoot = getenv("APP_ROOT") != nullptr ? getenv("APP_ROOT") : "";
  unsetenv("APP_ROOT");
  EXPECT_EQ(NETP::PUBFILE_ERR_NO_ROOT, NETP::GetAllPubFilesByAppName(files, "profile"));
  if (!appRoot.empty()) setenv("APP_ROOT", appRoot.c_str(), 1);
}

// Symbolic links never take a read or a write out of its folder: neither a
// published file that is a link, nor a published folder or an installed
// folder that leads elsewhere; a link at an installed place is replaced.
TEST_F(PubFiles, LinksDoNotLeadOutOfTheFolders) {
  tolva_test::TempDir outside;
  tolva_test::WriteFile(outside.Path() + "/secret.cfg", "secret");
  tolva_test::WriteFile(outside.Path() + "/victim.cfg", "victim");
  ASSERT_EQ(0, ::symlink((outside.Path() + "/secret.cfg").c_str(), Pub("conf/leak.cfg").c_str()));
  // The target is relative to the link's own folder, so this link stays inside the publication
  // folder and is refused merely for being a link.
  ASSERT_EQ(0, ::symlink("a.cfg", Pub("conf/alias.cfg").c_str()));
  ASSERT_EQ(0, ::symlink(outside.Path().c_str(), Pub("away").c_str()));
  // Published as a real file in a real folder, so that only the installed side of this case leads
  // out.
  Publish("out/x.cfg", "x1");
  ASSERT_EQ(0, ::symlink(outside.Path().c_str(), Installed("out").c_str()));

  // A refused announcement leaves the map empty, and an empty map passes CheckInstallPaths; hence
  // PUBFILE_OK in the last column of those rows.
  const struct {
    const char* file;
    int announced;  // GetModifyPubFiles
    int installed;  // CheckInstallPaths of what it read
  } cases[] = {
      {"conf/a.cfg", NETP::PUBFILE_OK, NETP::PUBFILE_OK},
      {"conf/leak.cfg", NETP::PUBFILE_ERR_BAD_PATH, NETP::PUBFILE_OK},    // a link out
      {"conf/alias.cfg", NETP::PUBFILE_ERR_BAD_PATH, NETP::PUBFILE_OK},   // a link, even within
      {"away/secret.cfg", NETP::PUBFILE_ERR_BAD_PATH, NETP::PUBFILE_OK},  // a folder leading out
      {"away/none.cfg", NETP::PUBFILE_ERR_BAD_PATH, NETP::PUBFILE_OK},
      {"out/x.cfg", NETP::PUBFILE_OK, NETP::PUBFILE_ERR_BAD_PATH},  // installed through a link out
  };
  // The map is new for each case, so its size counts that case's file alone.
  for (const auto& c : cases) {
    std::map<std::string, std::string> files;
    EXPECT_EQ(c.announced,
              NETP::GetModifyPubFiles(std::string(R"({"appName": "profile", "files": [")") + c.file + "\"]}", files))
        << c.file;
    EXPECT_EQ(c.announced == NETP::PUBFILE_OK ? 1u : 0u, files.size()) << c.file;
    EXPECT_EQ(c.installed, NETP::CheckInstallPaths(files)) << c.file;
  }
  // Installing refuses the same, whatever the caller checked before.
  EXPECT_EQ(NETP::PUBFILE_ERR_BAD_PATH, NETP::HandlePubFilesByDBups({Pub("conf/leak.cfg")}));
  EXPECT_EQ(NETP::PUBFILE_ERR_BAD_PATH, NETP::HandlePubFilesByDBups({Pub("away/secret.cfg")}));
  EXPECT_EQ(NETP::PUBFILE_ERR_BAD_PATH, NETP::HandlePubFilesByDBups({Pub("out/x.cfg")}));
  EXPECT_FALSE(tolva_test::FileExists(Installed("conf/leak.cfg")));
  EXPECT_FALSE(tolva_test::FileExists(Installed("away/secret.cfg")));
  // Here the file would have landed had the install followed the link named out.
  EXPECT_FALSE(tolva_test::FileExists(outside.Path() + "/x.cfg"));

  // A link at the installed place is replaced by the file, its target kept.
  ::mkdir(Installed("conf").c_str(), 0755);
  ASSERT_EQ(0, ::symlink((outside.Path() + "/victim.cfg").c_str(), Installed("conf/a.cfg").c_str()));
  ASSERT_EQ(0, NETP::HandlePubFilesByDBups({Pub("conf/a.cfg")}));
  EXPECT_EQ("a1", tolva_test::ReadFile(Installed("conf/a.cfg")));
  struct stat st {};
  // ReadFile would give a1 even if the text had been written through the link; lstat looks at the
  // place itself and shows a regular file.
  ASSERT_EQ(0, ::lstat(Installed("conf/a.cfg").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ("victim", tolva_test::ReadFile(outside.Path() + "/victim.cfg"));
  EXPECT_EQ("secret", tolva_test::ReadFile(outside.Path() + "/secret.cfg"));
}

}  // namespace
