#pragma once
// The plug-and-play file store in MCDB: which files belong to a resource
// (tbl_PnpFilePath) and which resource and device version have no
// plug-and-play data (tbl_PnpUnSupport), and the check of every recorded file
// against the files a client holds.
#include <cstdint>
#include <list>
#include <string>

#include "udao.h"

class AsnPnpFileList;
class AsnResID;

namespace FramePNP {

// The identity of a plug-and-play resource; bound to statements as the
// record "ResourceID" with these field names.
struct ResourceID {
  std::string strDomain;
  std::string iDevSerials;  // the device series, a text
  int32_t iResType = 0;
  std::string strResName;
  std::string strReserve;

  bool operator==(const ResourceID& o) const {
    return strDomain == o.strDomain && iDevSerials == o.iDevSerials && iResType == o.iResType &&
           strResName == o.strResName && strReserve == o.strReserve;
  }
};

// An absent reserve reads as the empty text.
ResourceID FromAsn(const AsnResID& r);
// All five members, the reserve always present.
void ToAsn(const ResourceID& id, AsnResID& r);

// Creates the three tables of the module when missing: 0 or the database's code.
int CreatePnpTables();

// Deletes the rows of the resource (reserve included); a failure is only a
// warning.
void DeletePNPRecord(const ResourceID& id);
// The same, the rows matched as the statement matches them: 0 or the
// database's code (not logged).
int DeletePnpExcludeReserve(const ResourceID& id);
int RecordPNPFile(const ResourceID& id, const std::string& fileName);
// Records every file in list order in one transaction: 0, or the first
// failing status with none of the files recorded.
int RecordPNPFiles(const ResourceID& id, const AsnPnpFileList& files);
// The resource's rows (reserve included) become the list, in one
// transaction: the delete of DeletePNPRecord, then the inserts of
// RecordPNPFiles (each writing its own lines). 0, or the first failing status
// (of the delete or an insert) with the rows as they were.
int ReplacePNPFiles(const ResourceID& id, const AsnPnpFileList& files);
void RecordUnSupportID(const ResourceID& id, const std::string& version);
// 0, 0x42000047 when the pair is recorded as unsupported, or the database's code.
int VerifyResIdAndVersion(const ResourceID& id, const std::string& version);
// The rows of a resource name into the caller's cursor (its status included).
void QueryPnpInfo(const std::string& resName, dao::CCursorTable& cursor);

// Replaces the path by its part from the first "pnp" on (unchanged without one).
void CutToPnpPath(std::string& path);

// Whether `path` names a file inside a plug-and-play folder of this install:
// an absolute path below the install root (APP_ROOT) that runs through a
// folder named "pnp" and holds no ".." step, and whose existing part,
// symbolic links followed, still lies inside a folder named "pnp" below the
// root. Only such files are recorded from a client or read for anyone. On
// success `real` (when given) is the path with its links resolved, the one to
// open; on refusal `why` (when given) says what is wrong.
bool IsPnpFilePath(const std::string& path, std::string* real = nullptr, std::string* why = nullptr);

}  // namespace FramePNP

namespace Grafter {

int SQLWrite(const std::string& sql);
int SQLRead(const std::string& sql, dao::CSqlSession& session, dao::CCursorTable& cursor);
// The recorded files the client (clientList: its names from "pnp" on) does
// not hold, into dbFilesList (full paths, once per row); resources whose file
// is missing on the server into resIDList, once per such row.
int CheckAllPNP(std::list<std::string>& dbFilesList, std::list<FramePNP::ResourceID>& resIDList,
                const std::list<std::string>& clientList);
int GetPNPFileBySQL(const std::string& sql, std::list<std::string>& dbFilesList,
                    std::list<FramePNP::ResourceID>& resIDList, const std::list<std::string>& clientList);
// The files under a directory tree, appended to files, each trimmed by key.
int BrowseDirectory(const std::string& dir, std::list<std::string>& files, const std::string& key);

}  // namespace Grafter

template <>
struct dao::CRecordTraits<FramePNP::ResourceID> {
  static const dao::CRecordLayout<FramePNP::ResourceID>& Layout() {
    static const auto l = dao::CRecordLayout<FramePNP::ResourceID>("ResourceID")
                              .Field("strDomain", &FramePNP::ResourceID::strDomain)
                              .Field("iDevSerials", &FramePNP::ResourceID::iDevSerials)
                              .Field("iResType", &FramePNP::ResourceID::iResType)
                              .Field("strResName", &FramePNP::ResourceID::strResName)
                              .Field("strReserve", &FramePNP::ResourceID::strReserve);
    return l;
  }
};
