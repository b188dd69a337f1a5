// The data-packet document: seven tables, three of them with rows from the
// record, CR LF line ends, saved as UTF-8 with a byte-order mark.
#include <cstdio>
#include <cstring>
#include <vector>

#include "CCAES.h"
#include "HFSStream.h"
#include "LogProcess.h"
#include "ZetoOS.h"
#include "ZetoOutputString.h"

namespace {

constexpr const char* kSource = "localInfoProcess";

struct Field {
  const char* name;
  const char* type;  // "string", "i4" or "bin.hex"
  const char* width;
  bool required;
  int blanks;  // before "required"
};

struct Table {
  const char* name;
  std::vector<Field> fields;
};

// A rack's or a frame's own fields followed by the inventory unit's fields
// both tables end with.
std::vector<Field> WithUnitFields(std::vector<Field> own) {
  const std::vector<Field> unit = {{"InventoryUnitId", "string", "100", true, 2},
                                   {"InventoryUnitType", "string", "100", true, 2},
                                   {"VendorUnitFamilyType", "string", "100", true, 2},
                                   {"VendorUnitTypeNumber", "string", "100", true, 2},
                                   {"VendorName", "string", "100", true, 2},
                                   {"SerialNumber", "string", "100", true, 2},
                                   {"VersionNumber", "string", "100", true, 2},
                                   {"DateOfManufacture", "string", "50", true, 2},
                                   {"DateOfLastService", "string", "50", true, 2},
                                   {"UnitPosition", "string", "100", true, 2},
                                   {"ManufacturerData", "string", "100", false, 2}};
  own.insert(own.end(), unit.begin(), unit.end());
  return own;
}

const std::vector<Table>& Tables() {
  static const std::vector<Table> tables = {
      {"Device",
       {{"DeviceNo", "string", "100", true, 1},
        {"DeviceType", "string", "100", true, 1},
        {"DeviceName", "string", "100", true, 1},
        {"DeviceSPN", "string", "1000", true, 1}}},
      {"Link",
       {{"DeviceNo", "string", "100", true, 2},
        {"UppDeviceNo", "string", "100", true, 1},
        {"FrameNo", "i4", "", true, 1},
        {"ModuleNo", "i4", "", true, 1}}},
      {"Config", {{"ServerIP", "string", "100", true, 2}, {"Memo", "string", "2000", true, 1}}},
      {"HostVer",
       {{"DeviceNo", "string", "100", true, 2},
        {"HostVerType", "string", "50", true, 1},
        {"HostVer", "string", "100", true, 1},
        {"sDesc", "string", "100", true, 1}}},
      {"Rack",
       WithUnitFields({{"DeviceNo", "string", "100", true, 2},
                       {"RackNo", "i4", "", true, 1},
                       {"RackType", "string", "150", true, 1}})},
      {"Duruz",
       WithUnitFields({{"DeviceNo", "string", "100", true, 2},
                       {"RackNo", "i4", "", true, 1},
                       {"FrameNo", "i4", "", true, 1},
                       {"RackFrameNo", "i4", "", true, 1},
                       {"FrameType", "string", "100", true, 1},
                       {"ModuleNo", "i4", "", true, 1}})},
      {"Board",
       {{"DeviceNo", "string", "100", true, 2},
        {"RackNo", "i4", "", true, 1},
        {"FrameNo", "i4", "", true, 1},
        {"ModuleNo", "i4", "", true, 1},
        {"SlotNo", "i4", "", true, 1},
        {"SlotPos", "i4", "", true, 1},
        {"SubSlotNo", "i4", "", true, 1},
        {"BoardName", "string", "50", true, 1},
        {"SoftVer", "string", "100", true, 1},
        {"LogicVer", "string", "100", true, 1},
        {"BiosVer", "string", "100", true, 1},
        {"BiosVerEx", "string", "100", false, 1},
        {"LANVer", "string", "100", false, 1},
        {"MBUSVer", "string", "100", false, 1},
        {"BoardFlash", "bin.hex", "", true, 1},
        {"InventoryUnitId", "string", "100", true, 1},
        {"InventoryUnitType", "string", "100", true, 1},
        {"VendorUnitFamilyType", "string", "100", true, 1},
        {"VendorName", "string", "100", true, 1},
        {"VendorUnitTypeNumber", "string", "100", true, 1},
        {"DateOfLastService", "string", "50", true, 1},
        {"UnitPosition", "string", "100", true, 1}}},
  };
  return tables;
}

void Line(std::string& doc, int indent, const std::string& text) {
  doc.append(static_cast<size_t>(indent), ' ');
  doc += text;
  doc += "\r\n";
}

std::string FieldLine(const Field& f) {
  std::string s = std::string("<FIELD attrname=\"") + f.name + "\" fieldtype=\"" + f.type + "\"";
  if (std::strcmp(f.type, "string") == 0)
    s += std::string(" WIDTH=\"") + f.width + "\"";
  else if (std::strcmp(f.type, "bin.hex") == 0)
    s += " SUBTYPE=\"Text\"";
  s += std::string(static_cast<size_t>(f.blanks), ' ') + "required=\"" + (f.required ? "true" : "false") + "\" />";
  return s;
}

using Attr = std::pair<const char*, std::string>;

// The database version arrives with its angle brackets escaped already.
std::string Row(const std::vector<Attr>& attrs, bool keepAngleEntities = false) {
  std::string s = "<ROW";
  for (const Attr& a : attrs)
    s += std::string(" ") + a.first + "=\"" + XmlEscape(a.second, keepAngleEntities) + "\"";
  return s + "/>";
}

std::string ListText(const std::list<std::string>& items) {
  if (items.empty()) return "--";
  std::string s;
  bool first = true;
  for (const std::string& i : items) {
    if (!first) s += " ";
    s += i;
    first = false;
  }
  return s;
}

std::vector<std::string> Rows(const Table& t, const StructNMInfo& r) {
  const std::string name = t.name;
  if (name == "Device")
    return {
        Row({{"DeviceNo", r.DeviceNo}, {"DeviceType", r.DeviceType}, {"DeviceName", r.DeviceName}, {"DeviceSPN", ""}}),
        Row({{"PatchVerInfo", ListText(r.PatchVerInfo)}}),
        Row({{"VeritasVersion", r.VeritasVersion.empty() ? "--" : r.VeritasVersion}}),
        Row({{"DeployType", r.DeployType}}),
        Row({{"DiskArrayInfo", ListText(r.DiskArrayInfo)}}),
        Row({{"VerdanVersion", "Zpv " + r.VerdanVersion}}),
        Row({{"ServerType", r.ServerType}}),
        Row({{"CpuCount", r.CpuCount},
             {"CpuType", r.CpuType},
             {"CpuConfigure", r.CpuConfigure},
             {"MemorySize", r.MemorySize}}),
        Row({{"DBVersion", r.DBVersion}}, true),
        Row({{"OSVersion", r.OSVersion}})};
  if (name == "Config") return {Row({{"ServerIP", r.ServerIP}, {"Memo", r.Memo}})};
  if (name == "HostVer")
    return {
        Row({{"DeviceNo", r.DeviceNo}, {"HostVerType", r.HostVerType}, {"HostVer", r.VerdanVersion}, {"sDesc", ""}})};
  return {};
}

}  // namespace

std::string XmlEscape(const std::string& text, bool keepAngleEntities) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '&':
        if (keepAngleEntities && (text.compare(i, 4, "&lt;") == 0 || text.compare(i, 4, "&gt;") == 0))
          out += c;
        else
          out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string BuildDataPacket(const StructNMInfo& info) {
  std::string doc;
  Line(doc, 0, "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>");
  Line(doc, 0, "<DATAPACKET Version=\"2.0\">");
  Line(doc, 4, "<FILELABEL>");
  Line(doc, 8, "<VERDESC Ver=\"1.3\" />");
  Line(doc, 4, "</FILELABEL>");
  Line(doc, 4, "<TABLES>");
  for (const Table& t : Tables()) {
    const bool config = std::strcmp(t.name, "Config") == 0;
    Line(doc, 8, std::string("<TABLE attrname=\"") + t.name + "\">");
    Line(doc, 12, "<METADATA>");
    Line(doc, 16, config ? "<FIELDS> " : "<FIELDS>");
    for (size_t i = 0; i < t.fields.size(); ++i) {
      std::string f = FieldLine(t.fields[i]);
      if (i == 0 && std::strcmp(t.name, "Device") == 0) f += " ";
      Line(doc, 20, f);
    }
    Line(doc, 16, "</FIELDS>");
    Line(doc, 12, "</METADATA>");
    Line(doc, 12, "<ROWDATA>");
    for (const std::string& row : Rows(t, info)) Line(doc, 16, row);
    Line(doc, 12, "</ROWDATA>");
    Line(doc, 8, config ? "</TABLE> " : "</TABLE>");
  }
  Line(doc, 4, "</TABLES>");
  Line(doc, 0, "</DATAPACKET>");
  return doc;
}

bool CCAES::exportSingleServer(StructNMInfo& info, const std::string& deviceName, const std::string& dir) {
  const std::string path =
      dir + "/" + "W_" + info.ServerIP + "_ZpvServer" + "_" + info.DeviceType + "_" + deviceName + ".xml";
  info.DeviceType += " server";
  bool ok = exportToXml(info, path, 1);
  if (!ok)
    LogProcess::Warn("LocalInfoProcess:exportToXml server faild.\n", LocationInfo(kSource, "exportSingleServer", 0));
  return ok;
}

bool CCAES::exportSingleClient(StructNMInfo& info, const std::string& deviceName, const std::string& dir, int n) {
  const std::string path = dir + "/" + "W_" + info.ServerIP + "." + std::to_string(n) + "_ZpvClient" + "_" +
                           info.DeviceType + "_" + deviceName + ".xml";
  info.DeviceType += " client";
  bool ok = exportToXml(info, path, 0);
  if (!ok)
    LogProcess::Warn("LocalInfoProcess:ExportToXml client faild.", LocationInfo(kSource, "exportSingleClient", 0));
  return ok;
}

bool CCAES::exportToXml(const StructNMInfo& info, const std::string& path, int) {
  std::stringstream doc;
  doc << BuildDataPacket(info);
  bool ok = savetoUTF8File(path, doc);
  if (!ok) LogProcess::Warn("LocalInfoProcess:savetoUTF8File error!\n", LocationInfo(kSource, "exportToXml", 0));
  return ok;
}

bool CCAES::savetoUTF8File(const std::string& path, const std::stringstream& document) {
  static const char kBom[3] = {'\xEF', '\xBB', '\xBF'};
  const std::string text = document.str();
  if (path.empty() || path[0] == '/' || path[0] == ' ' || path[0] == '\t') {
    ZetoOutputString("using Zeto fopen!", 0, 1);
    FILE* f = ZETO_OS::fopen(path.c_str(), "wb", "UTF-8");
    if (f == nullptr) return false;
    const size_t len = std::strlen(text.c_str());
    bool ok = std::fwrite(kBom, 1, 3, f) == 3 && std::fwrite(text.c_str(), 1, len, f) == len;
    ok = std::fclose(f) == 0 && ok;
    return ok;
  }
  ZetoOutputString("using hfs fopen!", 0, 1);
  HFS::ofstream out(path, std::ios_base::out | std::ios_base::trunc);
  if (!out.is_open()) {
    LogProcess::Warn("HFS write failed!", LocationInfo(kSource, "savetoUTF8File", 0));
    return false;
  }
  out.write(kBom, 3);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return out.close();
}
