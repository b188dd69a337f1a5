// tolva-dbinit: creates the tables of an installation. Runs, in order, the
// statements listed in the table list (default etc/conf/dbinit.list of the
// install), each a "create ... if not exists" statement of a module's
// catalogue, with the catalogues of the install's lib/sql folder. Safe to run
// again on an installation that has its tables.
//
//   tolva-dbinit [--conf FILE] [--list FILE] [--sql FOLDER]
//
// List lines: "<statement name>" (the default database of the deployment
// file) or "<database> <statement name>"; "#" starts a comment line.
// Status 0 when every statement ran, 1 when one failed, 2 on bad usage.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DaoCatalogue.h"
#include "DaoSession.h"
#include "SysConfReader.h"
#include "ZetoDbPasswords.h"
#include "ZetoHostLog.h"
#include "ZetoProcess.h"

namespace {

std::string Root() {
  const char* r = std::getenv("APP_ROOT");
  std::string root = r != nullptr ? r : ".";
  if (root.empty() || root.back() != '/') root += '/';
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  // The database files it makes are its user's alone.
  ::umask(077);
  ZetoDefaultAppRootFromExe();
  std::string conf, list, sqlDir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--conf") == 0 && i + 1 < argc) {
      conf = argv[++i];
    } else if (std::strcmp(argv[i], "--list") == 0 && i + 1 < argc) {
      list = argv[++i];
    } else if (std::strcmp(argv[i], "--sql") == 0 && i + 1 < argc) {
      sqlDir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: tolva-dbinit [--conf FILE] [--list FILE] [--sql FOLDER]\n");
      return 2;
    }
  }
  const std::string root = Root();
  if (conf.empty()) {
    const char* c = std::getenv("APP_CONF_FILE");
    conf = c != nullptr ? c : root + "etc/conf/tolva-deploy.json";
  }
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) {
    std::fprintf(stderr, "tolva-dbinit: cannot read the deployment file %s\n", conf.c_str());
    return 2;
  }
  // Its own lines say what failed; the data-access layer's warnings would
  // say it a second time (TOLVA_HOST_LOG_LEVEL set shows them).
  if (std::getenv("TOLVA_HOST_LOG_LEVEL") == nullptr) ZetoHostLogSetLevel(ZETO_HLOG_ERROR);
  // A password the install key does not decipher (one written in the clear)
  // is refused before any database is opened.
  if (std::string why; !ZETOsm::CheckDbPasswords(why)) {
    std::fprintf(stderr, "tolva-dbinit: %s\n", why.c_str());
    return 2;
  }
  if (list.empty()) list = root + "etc/conf/dbinit.list";
  std::ifstream in(list);
  if (!in) {
    std::fprintf(stderr, "tolva-dbinit: cannot read the table list %s\n", list.c_str());
    return 2;
  }
  if (sqlDir.empty()) sqlDir = root + "lib/sql";
  // The folder by its resolved path, as the libraries' own catalogues are
  // known: each file is read once however it is reached.
  char resolved[PATH_MAX];
  if (realpath(sqlDir.c_str(), resolved) != nullptr) sqlDir = resolved;
  if (DIR* d = opendir(sqlDir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() < 5 || n.compare(n.size() - 4, 4, ".xml") != 0) continue;
      std::string error;
      if (dao::LoadCatalogueFile(sqlDir + "/" + n, error) != 0)
        std::fprintf(stderr, "tolva-dbinit: catalogue %s: %s\n", n.c_str(), error.c_str());
    }
    closedir(d);
  } else {
    std::fprintf(stderr, "tolva-dbinit: no catalogue folder %s\n", sqlDir.c_str());
    return 2;
  }
  int failed = 0, done = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string a, b;
    if (!(words >> a) || a[0] == '#') continue;
    words >> b;
    const std::string db = b.empty() ? "" : a;
    const std::string stmt = b.empty() ? a : b;
    std::unique_ptr<dao::CSqlSession> s(db.empty() ? new dao::CSqlSession() : new dao::CSqlSession(db));
    dao::CExecStatus st = s->ExecAnySql(stmt, dao::no_param);
    if (!st.IsOK() && st.GetServerCode() == "08001") {
      // No statement can run on a database that cannot be opened (its server
      // away, a login refused): one line, not one per statement.
      std::fprintf(stderr, "tolva-dbinit: %s%s cannot be used: %s; %d table statements run before\n",
                   db.empty() ? "the default database" : "database ", db.c_str(), st.GetErrMsg().c_str(), done);
      return 1;
    }
    if (!st.IsOK()) {
      std::fprintf(stderr, "tolva-dbinit: %s%s%s failed: %s\n", db.c_str(), db.empty() ? "" : " ", stmt.c_str(),
                   st.GetErrMsg().c_str());
      ++failed;
    } else {
      ++done;
    }
  }
  std::printf("tolva-dbinit: %d table statements run, %d failed\n", done, failed);
  return failed == 0 ? 0 : 1;
}
