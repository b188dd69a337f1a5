// Paths and the archive program, buffer and gzip compression (read back by
// the real gzip), files carried in messages, the XML tree reader, GB text
// and resource texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <limits>
#include <random>

#include "AsnCodec.h"
#include "MantlePaths.h"
#include "ReflDateTime.h"
#include "ScrivelXml.h"
#include "UtilTestLog.h"
#include "VUDOCodeSet.h"
#include "VUDOCompress.h"
#include "VUDOFilePath.h"
#include "VUDOGbUnicode.h"
#include "VUDOPath.h"
#include "VUDOResText.h"
#include "asnglobal.h"
#include "scrivelfile.h"

using namespace VUDO_util;

namespace {

// Runs a shell line of the test itself (fixed text with quoted paths).
int Sh(const std::string& line) { return std::system(line.c_str()); }

// ---- paths -----------------------------------------------------------------------

TEST(Paths, ConfigurationFiles) {
  // Expected paths are spelled out from the test root, so a changed folder layout shows up here.
  // The two names resolve to different trees: osplct.cfg under zod/trans/core/conf, trans_ems.cfg
  // under etc/oss_cfg.
  const std::string root = utiltest::Root();
  EXPECT_EQ(root + "/rtsp/ZODTrans/zod/trans/core/conf/osplct.cfg", GetCoreFile("osplct.cfg"));
  EXPECT_EQ(root + "/rtsp/ZODTrans/etc/oss_cfg/trans/core/conf/trans_ems.cfg", GetCoreFile("trans_ems.cfg"));
  // GetCoreFile keeps a leading slash of the name and so yields "conf//x.cfg", while GetNeMgrFile
  // below drops it. An empty name gives an empty path from both.
  EXPECT_EQ(root + "/rtsp/ZODTrans/zod/trans/core/conf//x.cfg", GetCoreFile("/x.cfg"));
  EXPECT_EQ("", GetCoreFile(""));
  EXPECT_EQ(root + "/rtsp/Zeto_Common/conf", GetZETOEnvironment());
  EXPECT_EQ(GetZETOEnvironment(), GetZETOPath());
  EXPECT_EQ(root + "/rtsp/ZODTransNemgr/", GetTransZodNemgrPath4AppRoot());

  // GetFullPath rewrites its argument in place, so each case holds the text before and after as
  // well as the return code. "./" is replaced by the root, "../" is kept behind it, an absolute
  // path stays as it is, and an empty one stays empty and returns 1141.
  struct Case {
    std::string in, out;
    int ret;
  };
  const Case cases[] = {
      {"./a/b", root + "/a/b", 0}, {"../x", root + "/../x", 0}, {"/abs/x", "/abs/x", 0}, {"", "", 1141}};
  for (const Case& c : cases) {
    std::string p = c.in;
    EXPECT_EQ(c.ret, GetFullPath(p)) << c.in;
    EXPECT_EQ(c.out, p) << c.in;
  }
  std::string proc;
  ASSERT_EQ(0u, GetProcessPath(proc));
  // "../conf" is joined to the process path with no separator between them, so GetProcessPath has
  // to deliver the path with its closing slash.
  EXPECT_EQ(proc + "../conf/a.xml", GetNeMgrFile("a.xml"));
  EXPECT_EQ(proc + "../conf/a.xml", GetNeMgrFile("/a.xml"));
  EXPECT_EQ("", GetNeMgrFile(""));
  std::string opt;
  ASSERT_TRUE(GetOptionalCfgFile(opt));
  EXPECT_EQ('/', opt.back());
  std::string res;
  ASSERT_TRUE(GetCoreResFilePath(res));
  EXPECT_EQ(0u, res.find(root + "/rtsp/ZODTrans/zod/trans/core/"));

  utiltest::Write("present.cfg", "x");
  EXPECT_TRUE(IsFileExist(root + "/present.cfg"));
  // The mark is taken after the successful check and just before the failing one, so only log
  // lines of the failing call are searched. Reason code 2 is ENOENT.
  const size_t mark = utiltest::Mark();
  EXPECT_FALSE(IsFileExist(root + "/absent.cfg"));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "Fail to open the file: " + root + "/absent.cfg ,reason code is 2"));
}

TEST(Paths, DeploymentTypeIsReadUntilFound) {
  // The file is removed first so that the empty answer comes from a missing file. The value is
  // cached for the process, so this test also needs that no earlier call in the same run has found
  // a type.
  const std::string file = ns_mantlekit::GetSysDescCfgFilePath();
  ::unlink(file.c_str());
  EXPECT_EQ("", ns_mantlekit::GetDeployType());
  utiltest::Write("rtsp/DIVUdavu/etc/oss_cfg/frame/sysdesc.cfg", "system_type = tolvaem\n");
  // The empty answer above was not cached, or this call would still return it. Only a found value
  // sticks, which is why the rewrite to "other" below has no effect.
  EXPECT_EQ("tolvaem", ns_mantlekit::GetDeployType());
  utiltest::Write("rtsp/DIVUdavu/etc/oss_cfg/frame/sysdesc.cfg", "system_type = other\n");
  EXPECT_EQ("tolvaem", ns_mantlekit::GetDeployType()) << "cached once set";
}

// ---- commands and the archive program ----------------------------------------------

TEST(Commands, ExitStatusAndFailures) {
  tolva_test::TempDir dir;
  EXPECT_EQ(0, execCMD(dir.Path(), "true"));
  // The vector form passes each element as one argument, so "exit 3" reaches sh whole. The child's
  // exit status comes back unchanged, whereas -1 stands for a command that could not be run, be it
  // an unknown program or an empty line.
  EXPECT_EQ(3, execCMD(dir.Path(), std::vector<std::string>{"sh", "-c", "exit 3"}));
  EXPECT_EQ(-1, execCMD(dir.Path(), "no-such-program-here"));
  EXPECT_EQ(-1, execCMD(dir.Path(), ""));
  // Runs in the folder and without a shell: the ";" is an argument.
  EXPECT_EQ(0, execCMD(dir.Path(), "touch made;rm"));
  EXPECT_TRUE(tolva_test::FileExists(dir.File("made;rm")));
}

TEST(Commands, ExtractsWithTheReal7z) {
  tolva_test::TempDir src;
  tolva_test::TempDir out;
  tolva_test::WriteFile(src.File("a.txt"), "alpha\n");
  mkdir(src.File("sub").c_str(), 0755);
  tolva_test::WriteFile(src.File("sub/b.txt"), "beta\n");
  // The archive is packed from inside the source folder so that its entries carry the relative
  // names a.txt and sub/b.txt and unpack directly below the target folder.
  ASSERT_EQ(0, Sh("cd '" + src.Path() + "' && 7za a -bd -y pack.7z a.txt sub > /dev/null"));
  // This older file forces a name conflict during extraction. A program that stopped to ask would
  // hang the test or leave "old" in place.
  tolva_test::WriteFile(out.File("a.txt"), "old\n");
  EXPECT_EQ(0, extractFile(out.Path(), src.File("pack.7z")));
  EXPECT_EQ("alpha\n", tolva_test::ReadFile(out.File("a.txt"))) << "overwritten without asking";
  EXPECT_EQ("beta\n", tolva_test::ReadFile(out.File("sub/b.txt")));

  // A damaged or missing archive is a failure.
  tolva_test::WriteFile(src.File("bad.7z"), "this is no archive");
  EXPECT_NE(0, extractFile(out.Path(), src.File("bad.7z")));
  EXPECT_NE(0, extractFile(out.Path(), src.File("missing.7z")));
  // A name that begins with "-" is a name, not a switch.
  tolva_test::WriteFile(out.File("-y.7z"), "x");
  EXPECT_NE(0, extractFile(out.Path(), "-y.7z"));
}

// ---- buffers -----------------------------------------------------------------------

TEST(Compression, Buffers) {
  // Before Process runs, GetProcessedDataLen reports the capacity set aside for the output, 12
  // bytes for an empty input. After Process it reports the length of the result.
  MemCompresser empty(nullptr, 0);
  EXPECT_EQ(12u, empty.GetProcessedDataLen()) << "the first capacity";
  ASSERT_EQ(0u, empty.Process());
  MemUncompresser back(empty.GetProcessedDataPtr(), empty.GetProcessedDataLen());
  ASSERT_EQ(0u, back.Process());
  EXPECT_EQ(0u, back.GetProcessedDataLen());
  // Compressing nothing still yields a stream with header and checksum, which unpacks to zero
  // bytes as shown above. Zero bytes of packed input are no stream at all and are therefore an
  // error.
  MemUncompresser none(nullptr, 0);
  EXPECT_EQ(ZIP_ERR_PROCESS, none.Process());

  // Highly compressible data grows the buffer several times.
  const std::string text(200000, 'z');
  MemCompresser c(text.data(), text.size());
  ASSERT_EQ(0u, c.Process());
  // The result is copied out before Process runs again, since the pointer leads into the object's
  // own buffer. Comparing the copy with the second result shows that a rerun starts afresh and
  // does not append to the first.
  const std::string packed(c.GetProcessedDataPtr(), c.GetProcessedDataLen());
  ASSERT_EQ(0u, c.Process()) << "a second run";
  EXPECT_EQ(packed, std::string(c.GetProcessedDataPtr(), c.GetProcessedDataLen()));
  MemUncompresser u(packed.data(), packed.size());
  ASSERT_EQ(0u, u.Process());
  EXPECT_EQ(text, std::string(u.GetProcessedDataPtr(), u.GetProcessedDataLen()));

  // Random data hardly compresses: the first capacity must hold it.
  std::mt19937 rng(7);
  std::string noise(5000, '\0');
  for (char& ch : noise) ch = static_cast<char>(rng());
  MemCompresser n(noise.data(), noise.size());
  ASSERT_EQ(0u, n.Process());

  const std::string junk = "not a zlib stream";
  MemUncompresser j(junk.data(), junk.size());
  EXPECT_EQ(ZIP_ERR_PROCESS, j.Process());
  // After a failed run the object offers no output: the pointer is null and the length 0, so a
  // caller who overlooks the return code gets no partial data.
  EXPECT_EQ(nullptr, j.GetProcessedDataPtr());
  EXPECT_EQ(0u, j.GetProcessedDataLen());
}

TEST(Compression, AStreamExpandingPastTheCapIsRefused) {
  // Pins the default cap at 268435456 bytes. It applies when the third constructor argument is
  // left out, as in the buffer test above.
  EXPECT_EQ(256UL * 1024 * 1024, kMaxUncompressedBytes);
  // A zip bomb: 64 MiB of zeros in under 100 kB, against a cap of 16 MiB.
  std::string bomb;
  {
    // The inner block frees the 64 MiB source and its compressor before the cases run; only the
    // small packed copy is kept.
    const std::string zeros(64UL << 20, '\0');
    MemCompresser z(zeros.data(), zeros.size());
    ASSERT_EQ(0u, z.Process());
    bomb.assign(z.GetProcessedDataPtr(), z.GetProcessedDataLen());
  }
  // Guards the premise of the case. Deflate shrinks by at most about 1000 to 1, so 67108864 zeros
  // come to roughly 65 kB, well below this limit.
  ASSERT_LT(bomb.size(), 100000u);
  // `cap` is the limit handed to the uncompresser, `result` the expected return code with 0 for
  // success, and `length` the size reported afterwards, which has to be 0 for a refused stream.
  struct Case {
    const char* name;
    std::string data;
    unsigned long cap;
    unsigned long result;
    unsigned long length;
  };
  const std::string eight(8UL << 20, 'q');
  MemCompresser c(eight.data(), eight.size());
  ASSERT_EQ(0u, c.Process());
  const std::string packed(c.GetProcessedDataPtr(), c.GetProcessedDataLen());
  // The middle rows fix the boundary: the text is 8388608 bytes long, so a cap of 8388607 refuses
  // it and a cap of 8388608 lets it through. The cap is the largest size allowed, not the first
  // one refused.
  const Case cases[] = {
      {"the bomb", bomb, 16UL << 20, ZIP_ERR_TOO_BIG, 0},
      {"8 MiB under a cap one byte short", packed, (8UL << 20) - 1, ZIP_ERR_TOO_BIG, 0},
      {"8 MiB under a cap of exactly that", packed, 8UL << 20, 0, 8UL << 20},
      {"8 MiB under the default cap", packed, kMaxUncompressedBytes, 0, 8UL << 20},
  };
  for (const Case& k : cases) {
    MemUncompresser u(k.data.data(), k.data.size(), k.cap);
    EXPECT_EQ(k.result, u.Process()) << k.name;
    EXPECT_EQ(k.length, u.GetProcessedDataLen()) << k.name;
    if (k.result != 0) {
      EXPECT_EQ(nullptr, u.GetProcessedDataPtr()) << k.name << ": nothing half";
    } else {
      EXPECT_EQ(eight, std::string(u.GetProcessedDataPtr(), u.GetProcessedDataLen())) << k.name;
    }
  }
}

// ---- gzip files ----------------------------------------------------------------------

TEST(Compression, GzipFilesAgainstTheRealGzip) {
  tolva_test::TempDir dir;
  std::string data;
  for (int i = 0; i < 5000; ++i) data += "line " + std::to_string(i) + "\n";
  tolva_test::WriteFile(dir.File("in.txt"), data);
  ASSERT_EQ(0, CompressFile(dir.File("in.txt"), dir.File("in.txt.gz")));
  // gzip -t checks the stored checksum and length as well as the structure. The next line unpacks
  // to a separate file so that the content can be compared with the source.
  ASSERT_EQ(0, Sh("gzip -t '" + dir.File("in.txt.gz") + "'"));
  ASSERT_EQ(0, Sh("gzip -dc '" + dir.File("in.txt.gz") + "' > '" + dir.File("by-gzip.txt") + "'"));
  EXPECT_EQ(data, tolva_test::ReadFile(dir.File("by-gzip.txt")));

  // gzip's own output reads back.
  ASSERT_EQ(0, Sh("gzip -c '" + dir.File("in.txt") + "' > '" + dir.File("g.gz") + "'"));
  ASSERT_EQ(0, UncompressFile(dir.File("g.gz"), dir.File("out.txt")));
  EXPECT_EQ(data, tolva_test::ReadFile(dir.File("out.txt")));

  // An empty source gives a valid empty gzip file.
  tolva_test::WriteFile(dir.File("empty"), "");
  ASSERT_EQ(0, CompressFile(dir.File("empty"), dir.File("empty.gz")));
  // gzip's output is captured by the shell and has to be an empty string; the inner quotes keep
  // `test -z` valid when there is nothing to substitute.
  EXPECT_EQ(0, Sh("test -z \"$(gzip -dc '" + dir.File("empty.gz") + "')\""));
  // Plain data is copied unchanged (transparent read).
  tolva_test::WriteFile(dir.File("plain"), "plain text");
  ASSERT_EQ(0, UncompressFile(dir.File("plain"), dir.File("plain.out")));
  EXPECT_EQ("plain text", tolva_test::ReadFile(dir.File("plain.out")));

  // Both directions report the same code for a source that cannot be opened and for a target whose
  // folder does not exist. The constant is cast because these functions return int.
  EXPECT_EQ(static_cast<int>(ZIP_ERR_FILE), CompressFile(dir.File("missing"), dir.File("m.gz")));
  EXPECT_EQ(static_cast<int>(ZIP_ERR_FILE), CompressFile(dir.File("in.txt"), dir.File("nodir/x.gz")));
  EXPECT_EQ(static_cast<int>(ZIP_ERR_FILE), UncompressFile(dir.File("missing.gz"), dir.File("x")));
  EXPECT_EQ(static_cast<int>(ZIP_ERR_FILE), UncompressFile(dir.File("g.gz"), dir.File("nodir/x")));
}

TEST(Compression, FilesCarriedInMessages) {
  tolva_test::TempDir from;
  tolva_test::TempDir to;
  const std::string data = "script data\n" + std::string(3000, 'q');
  tolva_test::WriteFile(from.File("NEData_1_a.txt"), data);
  AsnFile msg;
  ASSERT_EQ(0, EncodeFileToAsnFile(from.Path(), "NEData_1_a.txt", msg));
  // Encoding swaps the source for its packed form: the plain file is gone and the .gz stays in the
  // folder. The message carries the .gz bytes but the plain name, and the receiver derives its own
  // file names from that.
  EXPECT_FALSE(tolva_test::FileExists(from.File("NEData_1_a.txt")));
  EXPECT_TRUE(tolva_test::FileExists(from.File("NEData_1_a.txt.gz")));
  EXPECT_EQ("NEData_1_a.txt", msg.fileName.str());
  EXPECT_EQ(1, static_cast<int>(msg.iFlag));
  EXPECT_EQ(tolva_test::ReadFile(from.File("NEData_1_a.txt.gz")), msg.fileData.str());

  // Through the wire form and back into another folder.
  std::string wire;
  // AsnEncode and AsnDecode return nonzero on success, the reverse of the file functions around
  // them, hence ASSERT_NE here.
  ASSERT_NE(0, AsnEncode(msg, wire));
  AsnFile received;
  ASSERT_NE(0, AsnDecode(received, wire));
  // The folder is given with a closing slash here and without one further down; both forms have to
  // work. The .gz is only a step on the way to the plain file and must not be left behind.
  ASSERT_EQ(0, BuildFileFromAsnStream(to.Path() + "/", received));
  EXPECT_EQ(data, tolva_test::ReadFile(to.File("NEData_1_a.txt")));
  EXPECT_FALSE(tolva_test::FileExists(to.File("NEData_1_a.txt.gz")));

  // A missing source is reported.
  AsnFile none;
  EXPECT_NE(0, EncodeFileToAsnFile(from.Path(), "absent.txt", none));
  // A failed encode must not leave an empty .gz that could later be taken for the packed file.
  EXPECT_FALSE(tolva_test::FileExists(from.File("absent.txt.gz")));
  // Data that is not gzip is written as it is; an unwritable folder fails.
  AsnFile plain;
  plain.fileName.Set(std::string("p.txt"));
  plain.fileData.Set(std::string("not gzip"));
  EXPECT_EQ(0, BuildFileFromAsnStream(to.Path(), plain));
  EXPECT_EQ("not gzip", tolva_test::ReadFile(to.File("p.txt")));
  EXPECT_EQ(static_cast<int>(ZIP_ERR_WRITE), BuildFileFromAsnStream(to.File("nodir"), plain));
}

TEST(Compression, ACarriedNameCannotLeaveItsFolder) {
  tolva_test::TempDir base;
  // The target is a subfolder, so that "../escape.txt" would land in `base`, inside the temporary
  // folder, where the checks below can find it.
  mkdir(base.File("in").c_str(), 0755);
  // The names cover a step upwards, an absolute path, a nested folder, the two dot entries, an
  // empty name and a backslash as separator. Each has to be refused with ZIP_ERR_NAME, so a
  // carried name may only be a plain file name.
  const char* names[] = {"../escape.txt", "/tmp/abs.txt", "a/b.txt", "..", ".", "", "sub\\x.txt"};
  for (const char* name : names) {
    AsnFile msg;
    msg.fileName.Set(std::string(name));
    msg.fileData.Set(std::string("x"));
    EXPECT_EQ(static_cast<int>(ZIP_ERR_NAME), BuildFileFromAsnStream(base.File("in"), msg)) << name;
  }
  // A refusal has to come before anything is written, so the intermediate .gz is looked for as
  // well as the final file.
  EXPECT_FALSE(tolva_test::FileExists(base.File("escape.txt")));
  EXPECT_FALSE(tolva_test::FileExists(base.File("escape.txt.gz")));
  EXPECT_FALSE(tolva_test::FileExists("/tmp/abs.txt.gz"));
}

// ---- XML tree ------------------------------------------------------------------------

TEST(XmlTree, ReadsTheWholeFile) {
  tolva_test::TempDir dir;
  tolva_test::WriteFile(dir.File("t.xml"),
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<a x=\"1\" y=\"two\"><b><c/><d k=\"v\"/></b><e/></a>\n");
  XMLTag root;
  ASSERT_TRUE(xml_parse(dir.File("t.xml").c_str(), root));
  EXPECT_EQ("a", root.strTagName);
  ASSERT_NE(nullptr, root.ppItemList);
  EXPECT_STREQ("x", root.ppItemList[0]->pName);
  EXPECT_STREQ("1", root.ppItemList[0]->pValue);
  EXPECT_STREQ("two", root.GetItemValue("y"));
  // The attribute list is an array closed by a null pointer. With x and y at 0 and 1, index 2 has
  // to be null, which is where a loop over the attributes stops.
  EXPECT_EQ(nullptr, root.ppItemList[2]);
  ASSERT_NE(nullptr, root.pChildTagList);
  ASSERT_EQ(2u, root.pChildTagList->size());
  XMLTag* b = root.pChildTagList->front();
  EXPECT_EQ("b", b->strTagName);
  ASSERT_EQ(2u, b->pChildTagList->size());
  XMLTag* c = b->pChildTagList->front();
  EXPECT_EQ("c", c->strTagName);
  // A tag without attributes or children has null pointers here, not empty lists, so code that
  // walks the tree has to test both before using them.
  EXPECT_EQ(nullptr, c->ppItemList);
  EXPECT_EQ(nullptr, c->pChildTagList);
  EXPECT_EQ("d", b->pChildTagList->back()->strTagName) << "a sibling after c's end goes to b";
  EXPECT_EQ("e", root.pChildTagList->back()->strTagName);

  // Bytes are ISO 8859-1 whatever the document says.
  tolva_test::WriteFile(dir.File("l.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><caf\xe9/>");
  XMLTag latin;
  ASSERT_TRUE(xml_parse(dir.File("l.xml").c_str(), latin));
  // The single byte E9 would be malformed as UTF-8, yet the file parses because the declared
  // encoding is overridden. The name comes out as UTF-8: E9 becomes the two bytes C3 A9.
  EXPECT_EQ("caf\xc3\xa9", latin.strTagName);
}

TEST(XmlTree, FailuresAreReported) {
  tolva_test::TempDir dir;
  XMLTag root;
  // The preset name shows that a file which cannot be read leaves the caller's tag untouched.
  root.strTagName = "kept";
  EXPECT_FALSE(xml_parse(dir.File("missing.xml").c_str(), root)) << "a file that cannot be read is no success";
  EXPECT_EQ("kept", root.strTagName);
  tolva_test::WriteFile(dir.File("bad.xml"), "<a><b></a>");
  XMLTag bad;
  // Here the error comes at </a>, after a and b have been opened, so the tag is already partly
  // filled. Only the return value tells a complete tree from a broken one.
  EXPECT_FALSE(xml_parse(dir.File("bad.xml").c_str(), bad));
  EXPECT_EQ("a", bad.strTagName) << "nodes before the error stay";
  ASSERT_NE(nullptr, bad.pChildTagList);
}

TEST(XmlTree, DateTimesAndAlarmTraces) {
  // The last second of a leap day is used because a slip in month numbering, day count or time
  // zone would move at least one field on the way there and back.
  AsnDateTimeType in;
  in.year = 2024;
  in.month = 2;
  in.day = 29;
  in.hour = 23;
  in.minute = 59;
  in.second = 59;
  refl::CDateTime dt;
  TETranDateTime(in, dt);
  AsnDateTimeType out;
  TETranDateTime(dt, out);
  EXPECT_EQ(2024, static_cast<int>(out.year));
  EXPECT_EQ(2, static_cast<int>(out.month));
  EXPECT_EQ(29, static_cast<int>(out.day));
  EXPECT_EQ(23, static_cast<int>(out.hour));
  EXPECT_EQ(59, static_cast<int>(out.minute));
  EXPECT_EQ(59, static_cast<int>(out.second));

  const size_t mark = utiltest::Mark();
  TEAlmTrace("alarm %d raised", 42);
  // 5000 characters are more than the trace can format, and the failed length check is logged in
  // place of the text. The expected line is matched literally, including the position named in it.
  TEPerfTrace("%s", std::string(5000, 'p').c_str());
  const auto lines = utiltest::Since(mark);
  EXPECT_TRUE(utiltest::Has(lines, "alarm 42 raised"));
  EXPECT_TRUE(utiltest::Has(lines, "file:_common:84,TE_LOG_IF_NOT_TRUE: nBuf >= 0"));
}

// ---- GB and Unicode --------------------------------------------------------------------

TEST(GbUnicode, RealGb2312Text) {
  // "中文网络" in GB2312 and in UTF-16.
  unsigned char gb[] = {0xD6, 0xD0, 0xCE, 0xC4, 0xCD, 0xF8, 0xC2, 0xE7, 'o', 'k'};
  const unsigned short units[] = {0x4E2D, 0x6587, 0x7F51, 0x7EDC, 'o', 'k'};
  unsigned short u[16] = {0};
  // The result packs two counts into 64 bits: source elements consumed in the low half and target
  // elements written in the high half. Four two-byte characters and "ok" make 10 bytes in and 6
  // units out; the reverse call gives 6 and 10.
  uint64_t r = gb_unicode(u, gb, 16, sizeof(gb));
  EXPECT_EQ(10u, r & 0xFFFFFFFF);
  EXPECT_EQ(6u, r >> 32);
  EXPECT_EQ(std::vector<unsigned short>(units, units + 6), std::vector<unsigned short>(u, u + 6));

  unsigned char back[16] = {0};
  // `units` is const, so a writable copy is passed to the conversion.
  unsigned short in[6];
  std::copy(units, units + 6, in);
  r = unicode_gb(back, in, 16, 6);
  EXPECT_EQ(6u, r & 0xFFFFFFFF);
  EXPECT_EQ(10u, r >> 32);
  EXPECT_EQ(std::vector<unsigned char>(gb, gb + 10), std::vector<unsigned char>(back, back + 10));

  // iconv agrees, and FromUTF gives the same bytes.
  const std::string utf8 =
      "\xe4\xb8\xad\xe6\x96\x87\xe7\xbd\x91\xe7\xbb\x9c"
      "ok";
  std::string viaIconv;
  ASSERT_TRUE(ZETOGlobalUtils::ZETOCodeSetConvert("UTF-8", "GB2312", utf8, viaIconv));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(gb), 10), viaIconv);
  EXPECT_EQ(viaIconv, FromUTF(utf8));
  EXPECT_EQ("abc", FromUTF("abc"));
  EXPECT_EQ("", FromUTF(""));
}

TEST(GbUnicode, EdgesAndUnmappedCharacters) {
  unsigned short abc[] = {'a', 'b', 'c'};
  unsigned char out[8] = {0};
  uint64_t r = unicode_gb(out, abc, 8, 3);
  EXPECT_EQ(3u, r & 0xFFFFFFFF);
  EXPECT_EQ(3u, r >> 32);
  unsigned short han[] = {0x4E2D};
  // A GB character needs two bytes and is never split. A count of 0 in both halves tells the
  // caller that the output is full, not that the character is bad.
  EXPECT_EQ(0u, unicode_gb(out, han, 1, 1)) << "one byte left: nothing written, nothing consumed";
  unsigned short unmapped[] = {0xE000};  // private use: no GB form
  r = unicode_gb(out, unmapped, 8, 1);
  // A character without a GB form does not stop the conversion: the two bytes 80 7F are written in
  // its place.
  EXPECT_EQ(2u, r >> 32);
  EXPECT_EQ(0x80, out[0]);
  EXPECT_EQ(0x7F, out[1]);
  unsigned char lone[] = {0xB0};
  unsigned short u[4];
  // B0 opens a two-byte character whose second byte is absent, so nothing is consumed and the byte
  // remains with the caller. A complete but invalid pair, as in the next case, is consumed whole
  // and becomes FFFF.
  EXPECT_EQ(0u, gb_unicode(u, lone, 4, 1));
  unsigned char bad[] = {0xA1, 0x20};  // no such GB character
  r = gb_unicode(u, bad, 4, 2);
  EXPECT_EQ(2u, r & 0xFFFFFFFF);
  EXPECT_EQ(0xFFFF, u[0]);
  std::string s;
  // These three bytes are U+E000 in UTF-8, the character replaced by 80 7F above. The iconv route
  // fails on it instead, and it fails on an unknown set name too.
  EXPECT_FALSE(ZETOGlobalUtils::ZETOCodeSetConvert("UTF-8", "GB2312", "\xee\x80\x80", s));
  EXPECT_FALSE(ZETOGlobalUtils::ZETOCodeSetConvert("UTF-8", "NO-SUCH-SET", "a", s));
}

// ---- resource and number texts ---------------------------------------------------------

class Res : public TELangResMgrBase {
 public:
  std::map<std::string, std::string> texts;
  std::string GetResourceStr(const std::string& key) override {
    auto it = texts.find(key);
    return it == texts.end() ? std::string() : it->second;
  }
};

TEST(ResText, NumbersAndResources) {
  long hi = 0;
  unsigned long lo = 0;
  SplitLongLong(0x100000005L, hi, lo);
  EXPECT_EQ(1, hi);
  EXPECT_EQ(5u, lo);
  EXPECT_EQ(0x100000005L, MakeLongLong(hi, lo));
  // A negative number is not divided: hi becomes 0 and lo holds all 64 bits, so MakeLongLong still
  // gets -5 back. A positive one such as 0x100000005 splits into 1 and 5.
  SplitLongLong(-5, hi, lo);
  EXPECT_EQ(0, hi);
  EXPECT_EQ(-5L, MakeLongLong(hi, lo));
  EXPECT_EQ("-9223372036854775807", BigInt2Str(-9223372036854775807L));
  // Leading blanks and a plus sign are skipped and reading stops at the first character that is no
  // digit. Text without a leading number gives 0, the same as a real zero.
  EXPECT_EQ(123, Str2BigInt("  +123abc"));
  EXPECT_EQ(0, Str2BigInt("x"));

  Res res;
  res.texts = {{"K1A2B", "with code"}, {"K", "plain"}, {"T1", "AxyzA"}, {"T2", "A"}, {"T3", "AA"}};
  std::string out;
  // The code is added to the key in upper-case hex without prefix or padding, so K with 0x1A2B
  // looks up "K1A2B". With -1 the key is used as it stands.
  EXPECT_TRUE(AppendRes(&res, "K", 0x1A2B, out));
  EXPECT_TRUE(AppendRes(&res, "K", -1, out));
  EXPECT_FALSE(AppendRes(&res, "none", -1, out));
  EXPECT_FALSE(AppendRes(nullptr, "K", -1, out));
  EXPECT_EQ("with codeplain", out);
  out.clear();
  // The three calls add to one string, so the check below sees only their sum. All of them return
  // true, even where trimming leaves little or nothing of the text.
  EXPECT_TRUE(AppendResAndTrimAChar(&res, "T", 1, out));
  EXPECT_TRUE(AppendResAndTrimAChar(&res, "T", 2, out));
  EXPECT_TRUE(AppendResAndTrimAChar(&res, "T", 3, out));
  EXPECT_EQ("xyzA", out);

  // The process store reads the resource folder.
  std::string base;
  ASSERT_EQ(0u, GetResBasePath(base));
  // utiltest::Write takes a path relative to the root, so the root and the slash after it are cut
  // off the absolute base path.
  utiltest::Write(base.substr(utiltest::Root().size() + 1) + "script.res", "SCRIPT_OK = done\n");
  out.clear();
  EXPECT_TRUE(AppendRes("SCRIPT_OK", -1, out));
  EXPECT_EQ("done", out);

  std::string t = "a\"b\"";
  InsertTransferChar(t, '"', '\\');
  EXPECT_EQ("a\\\"b\\\"", t);
  std::string d = "x%y";
  // When the inserted character equals the one searched for, the scan has to step past both;
  // looking at the inserted one again would never end.
  InsertTransferChar(d, '%', '%');
  EXPECT_EQ("x%%y", d);
}

// The cutting rules by case: a 100-character text without the delimiter is
// one note; 235 characters give an empty first note and the whole text under
// the second; three 100-character segments fill two notes; a 300-character
// segment contributes only its first 233 characters.
TEST(ResText, DivisionCases) {
  Res res;
  res.texts = {{"NOTE", "<%d>"}};
  const std::string seg = std::string(99, 's') + ";";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"short", std::string(100, 'a'), {"<1>" + std::string(100, 'a')}},
      {"235 without delimiter", std::string(235, 'b'), {"<1>", "<2>" + std::string(235, 'b')}},
      {"240 without delimiter", std::string(240, 'c'), {"<1>", "<2>" + std::string(240, 'c')}},
      {"three segments", seg + seg + seg, {"<1>" + seg + seg, "<2>" + seg}},
      {"long segment", std::string(299, 'l') + ";x", {"<1>" + std::string(233, 'l'), "<2>x"}},
  };
  for (const Case& c : cases) {
    CStdString text(c.text);
    // The entry already present shifts the results by one, which is why the sizes and indexes
    // below are compared with an offset of 1.
    std::vector<CStdString> pieces{CStdString("kept")};
    DivisionStr(&res, ";", text, pieces);
    ASSERT_EQ(c.pieces.size() + 1, pieces.size()) << c.name;
    EXPECT_EQ("kept", pieces[0]) << c.name << ": the out vector is not cleared";
    for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_EQ(c.pieces[i], pieces[i + 1]) << c.name << " " << i;
  }
}

TEST(ResText, NumberAndKeyCases) {
  long hi = 0;
  unsigned long lo = 0;
  SplitLongLong((1L << 32) + 7, hi, lo);
  EXPECT_EQ(1, hi);
  EXPECT_EQ(7u, lo);
  SplitLongLong(-1, hi, lo);
  EXPECT_EQ(0, hi);
  EXPECT_EQ(-1L, static_cast<long>(lo));
  EXPECT_EQ((1L << 32) + 7, MakeLongLong(1, 7));
  EXPECT_EQ(std::to_string(std::numeric_limits<long>::min()), BigInt2Str(std::numeric_limits<long>::min()));
  EXPECT_EQ(12, Str2BigInt("12ab"));

  Res res;
  res.texts = {{"KFF", "ff"}, {"K", "k"}, {"K0", "zero"}};
  std::string out;
  EXPECT_TRUE(AppendRes(&res, "K", 255, out));
  EXPECT_TRUE(AppendRes(&res, "K", -1, out));
  // 0 is a code like any other and looks up "K0"; it must not be treated like -1, which uses the
  // bare key.
  EXPECT_TRUE(AppendRes(&res, "K", 0, out));
  EXPECT_EQ("ffkzero", out);

  std::string t = "'a'b";
  InsertTransferChar(t, '\'', '\\');
  EXPECT_EQ("\\'a\\'b", t);
  std::string d = "'a'b";
  InsertTransferChar(d, '\'', '\'');
  EXPECT_EQ("''a''b", d);
}

TEST(ResText, DivisionIntoNumberedNotes) {
  Res res;
  res.texts = {{"NOTE", "(%d)"}};
  CStdString shortText("a;b;c");
  std::vector<CStdString> pieces;
  DivisionStr(&res, ";", shortText, pieces);
  ASSERT_EQ(1u, pieces.size());
  // A text that fits into one note is not cut at its delimiters, and its number still starts at 1.
  EXPECT_EQ("(1)a;b;c", pieces[0]);

  // 30 items of 20 characters: pieces stay under 234 characters of text.
  std::string longText;
  for (int i = 0; i < 30; ++i) longText += std::string(19, static_cast<char>('a' + i % 26)) + ";";
  CStdString lt(longText);
  pieces.clear();
  DivisionStr(&res, ";", lt, pieces);
  // At most 11 items of 20 characters, 220 in all, stay under 234; a twelfth would make 240. The
  // 600 characters therefore need at least three pieces.
  ASSERT_GE(pieces.size(), 3u);
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string head = "(" + std::to_string(i + 1) + ")";
    ASSERT_EQ(0u, pieces[i].find(head));
    EXPECT_LT(pieces[i].size() - head.size(), 234u);
    joined += pieces[i].substr(head.size());
  }
  EXPECT_EQ(longText, joined) << "nothing is lost";

  // A tail longer than a piece is kept as well.
  CStdString tail("x;" + std::string(500, 't'));
  pieces.clear();
  DivisionStr(&res, ";", tail, pieces);
  joined.clear();
  for (size_t i = 0; i < pieces.size(); ++i) joined += pieces[i].substr(("(" + std::to_string(i + 1) + ")").size());
  EXPECT_EQ(tail, joined);

  pieces.clear();
  // Without a resource manager there is no note text, so no piece is produced at all.
  DivisionStr(nullptr, ";", tail, pieces);
  EXPECT_TRUE(pieces.empty());

  // The note text is a printf format of the number; a text with any other
  // conversion is not formatted.
  struct Note {
    const char* text;
    const char* head;
  };
  // "%03d%%:" shows that width, padding and %% work as in printf. In "%d/%s" the number is filled
  // in but %s stays as text, since there is no argument for it. A note without any conversion is
  // used unchanged.
  for (const Note& n :
       {Note{"Note %03d%%:", "Note 001%:"}, Note{"[%-3d]", "[1  ]"}, Note{"%d/%s", "1/%s"}, Note{"none", "none"}}) {
    res.texts = {{"NOTE", n.text}};
    pieces.clear();
    DivisionStr(&res, ";", shortText, pieces);
    ASSERT_EQ(1u, pieces.size()) << n.text;
    EXPECT_EQ(std::string(n.head) + "a;b;c", pieces[0]) << n.text;
  }

  // A long note with a full piece is not cut at 240 characters: no text is lost.
  res.texts = {{"NOTE", "Remark number %d: "}};
  CStdString full(std::string(232, 'f') + ";");
  pieces.clear();
  DivisionStr(&res, ";", full, pieces);
  // The heading of 17 characters and the 233 of text make 250, more than 240. The text ends with
  // the delimiter, and the empty rest behind it still gets a numbered note.
  ASSERT_EQ(2u, pieces.size());
  EXPECT_EQ("Remark number 1: " + std::string(232, 'f') + ";", pieces[0]);
  EXPECT_EQ("Remark number 2: ", pieces[1]);
}

}  // namespace
