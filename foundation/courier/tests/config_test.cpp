// Tables of the pure parts: URL splitting, libcurl code mapping, certificate
// configuration files, service token files, parameter coding.

#include <gtest/gtest.h>

#include <string>

#include "CertConfig.h"
#include "CourierTestEnv.h"
#include "HttpMsgOper.h"
#include "HttpMsgOperImpl.h"
#include "PlatformEnv.h"
#include "ServiceToken.h"
#include "TestSupport.h"
#include "XMLStringGuard.h"

#include <xercesc/util/XMLString.hpp>

using namespace COURIER;
using courier_test::Env;
using tolva_test::TempDir;
using tolva_test::WriteFile;

namespace {

// The rows fix the edges of the parser. The scheme comes back as spelled, and only lower-case
// https brings port 443. A missing path becomes "/". The port is read up to the first non-digit,
// so "12ab" gives 12 and an empty one 0. The last colon outside brackets separates the port:
// "a:b:21" is host "a:b" and port 21.
TEST(CourierConfig, ParseHttpUrlTable) {
  const struct {
    const char* url;
    bool ok;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"https://10.1.2.3:8443/rest/a?x=1", true, "https", "10.1.2.3", 8443, "/rest/a?x=1"},
      {"https://host/p", true, "https", "host", 443, "/p"},
      {"HTTPS://host/p", true, "HTTPS", "host", 80, "/p"},
      {"http://host", true, "http", "host", 80, "/"},
      {"https://[fe80::1]:9443/v1", true, "https", "[fe80::1]", 9443, "/v1"},
      {"https://[fe80::1]/v1", true, "https", "[fe80::1]", 443, "/v1"},
      {"https://[::1]", true, "https", "[::1]", 443, "/"},
      {"http://h:12ab/x", true, "http", "h", 12, "/x"},
      {"http://h:/x", true, "http", "h", 0, "/x"},
      {"ftp://a:b:21/", true, "ftp", "a:b", 21, "/"},
      {"no-scheme/path", false, "", "", 0, ""},
  };
  for (const auto& c : cases) {
    std::string scheme, host, path;
    int port = -1;
    ASSERT_EQ(c.ok, CHttpMsgOperImpl::ParseHttpUrl(c.url, scheme, host, port, path)) << c.url;
    // For a refused URL only the return value is checked; the test promises nothing about the
    // output arguments.
    if (!c.ok) continue;
    EXPECT_EQ(c.scheme, scheme) << c.url;
    EXPECT_EQ(c.host, host) << c.url;
    EXPECT_EQ(c.port, port) << c.url;
    EXPECT_EQ(c.path, path) << c.url;
  }
}

// The codes are given as numbers, so the table does not depend on which names the libcurl header
// defines. Neighbours may map differently: 58 and 59 give HTTPMSG_TLS but 60 gives
// HTTPMSG_TRANSFER, so the mapping cannot be reduced to ranges.
TEST(CourierConfig, CurlCodeMapping) {
  const struct {
    int curl;
    int code;
  } cases[] = {{0, 0},          {1, HTTPMSG_TRANSFER}, {7, HTTPMSG_TRANSFER},  {12, HTTPMSG_TIMEOUT},
               {28, HTTPMSG_TIMEOUT}, {55, HTTPMSG_SEND}, {65, HTTPMSG_SEND},  {10, HTTPMSG_RECV},
               {22, HTTPMSG_RECV}, {56, HTTPMSG_RECV},   {35, HTTPMSG_TLS},    {53, HTTPMSG_TLS},
               {54, HTTPMSG_TLS},  {58, HTTPMSG_TLS},    {59, HTTPMSG_TLS},    {77, HTTPMSG_TLS},
               {82, HTTPMSG_TLS},  {83, HTTPMSG_TLS},    {51, HTTPMSG_BAD_URL}, {60, HTTPMSG_TRANSFER},
               {88, HTTPMSG_TRANSFER}, {89, HTTPMSG_BAD_URL}, {98, HTTPMSG_BAD_URL}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, CHttpMsgOperImpl::MapCurlCode(static_cast<CURLcode>(c.curl))) << c.curl;
  }
}

TEST(CourierConfig, CertificateDirectories) {
  // Default: SSL root + "internal"; relative directories under the SSL root.
  EXPECT_EQ(Env().sslRoot + "internal", CHttpMsgOperImpl().CertPath());
  EXPECT_EQ(Env().sslRoot + "abc", CHttpMsgOperImpl("abc").CertPath());
  // An empty name is not the same as no name: it gives the SSL root itself, without "internal". A
  // blank is kept as a directory name and not trimmed.
  EXPECT_EQ(Env().sslRoot, CHttpMsgOperImpl("").CertPath());
  EXPECT_EQ(Env().sslRoot + " ", CHttpMsgOperImpl(" ").CertPath());
  EXPECT_EQ("/abs/dir", CHttpMsgOperImpl("/abs/dir").CertPath());
}

TEST(CourierConfig, SslRootWithoutSslRootIsTheInstallations) {
  // The process's default directory is worked out (under SSL_ROOT) first.
  ASSERT_EQ(Env().sslRoot + "internal", CCurlGlobalEnv::Instance()->DefCertPath());
  unsetenv("SSL_ROOT");
  // The result is dropped here and after the setenv below; the call is made for its effect on
  // later look-ups of SSL_ROOT.
  courier_env::GetEnvValue("SSL_ROOT", true, false);
  const std::string installed = courier_env::GetPackageRelativePath("", "") + "etc/ssl/";
  EXPECT_EQ(Env().appRoot + "/etc/ssl/", installed);
  EXPECT_EQ(installed, GetSSLRootPath());
  EXPECT_EQ(installed + "abc", CHttpMsgOperImpl("abc").CertPath());
  // Puts the variable back for the tests that follow. The checks since unsetenv are EXPECT and not
  // ASSERT, so a mismatch cannot leave the test before this line.
  setenv("SSL_ROOT", Env().sslRoot.c_str(), 1);
  courier_env::GetEnvValue("SSL_ROOT", true, false);
  EXPECT_EQ(Env().sslRoot, GetSSLRootPath());
}

// A directory without a usable certificate configuration fails its read and
// sets nothing; option.xml alone is not read.
TEST(CourierConfig, AbsentOrUnusableConfigurationFails) {
  // A broken certificateConfig.xml gives the same code as none at all, while a broken
  // manifest.json has a code of its own.
  const struct {
    const char* file;  // null: none
    const char* content;
    int rc;
  } cases[] = {
      {nullptr, "", 0x45312D16},
      {"option.xml", R"(<r><DESC name="options"><G><P name="version" value="TLSv1.2"/></G></DESC></r>)", 0x45312D16},
      {"certificateConfig.xml", "<r><DESC", 0x45312D16},
      {"manifest.json", "{ not json", 0x42000004},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.file != nullptr) WriteFile(dir.File(c.file), c.content);
    // Each case gets its own handle and folder, so neither options nor files carry over from the
    // case before.
    CURL* curl = curl_easy_init();
    ASSERT_NE(nullptr, curl);
    SslSettings s;
    EXPECT_EQ(c.rc, SetSSLParam(curl, dir.Path(), s)) << (c.file ? c.file : "none");
    EXPECT_EQ("", s.version) << (c.file ? c.file : "none");  // option.xml alone is not read
    curl_easy_cleanup(curl);
  }
}

// The second trust list sits inside another element, to show that a DESC is found at any depth. It
// also holds an unknown parameter, which must be ignored, and keyPassword has no value attribute.
const char* const kCertXml = R"(<?xml version="1.0"?>
<root>
  <DESC name="first-is-skipped"><G><P name="type" value="x"/></G></DESC>
  <DESC name="trust"><G><P name="type" value="jks"/><P name="file" value="a.cer"/></G></DESC>
  <wrap><DESC name="trust"><G><P name="file" value="b.cer"/><P name="unknown" value="z"/></G></DESC></wrap>
  <DESC name="keyStore">
    <G name="own"><P name="type" value="p12"/><P name="file" value="own.p12"/><P name="keyPassword"/></G>
  </DESC>
</root>
)";

TEST(CourierConfig, CertificateConfigXmlFields) {
  TempDir dir;
  WriteFile(dir.File("certificateConfig.xml"), kCertXml);
  SslSettings s;
  ASSERT_EQ(0, ParseCertConfig(dir.Path(), s));
  EXPECT_EQ("jks", s.trustType);
  // The second list names only a file, so the type "jks" of the first one stays: trust, then jks,
  // then b.cer make up the path.
  EXPECT_EQ("trust/jks/b.cer", s.trustFile);  // both trust lists count, the later file wins
  EXPECT_EQ("keyStore/p12/own.p12", s.keyStoreFile);  // no "client" element: the DESC's own groups
  EXPECT_EQ("", s.keyPassword);  // a single attribute gives an empty value
  EXPECT_EQ("", s.version);      // no option.xml
}

// Since the first DESC of a file is skipped, most rows open with a dummy one named "h". Without it
// the trust list would be dropped and the row would test a missing list instead.
TEST(CourierConfig, CertificateConfigFailures) {
  const struct {
    const char* xml;
    int rc;
  } cases[] = {
      // The only DESC is the first one and is skipped: no "trust".
      {R"(<r><DESC name="keyStore"><G><P name="file" value="k"/></G></DESC></r>)", 0x45312D16},
      {R"(<r><DESC name="h"/><DESC name="trust"><G><P name="file" value="t"/></G></DESC></r>)", 0x45312D16},
      {R"(<r><DESC name="h"/><DESC><G/></DESC></r>)", 0x42000003},
      // A parameter without its name attribute, or with an empty one.
      {R"(<r><DESC name="h"/><DESC name="trust"><G><P name="file" value="t"/><P/></G></DESC></r>)", 0x42000003},
      {R"(<r><DESC name="h"/><DESC name="trust"><G><P name="" value="t"/></G></DESC></r>)", 0x42000003},
      // A certificate element of the key store without its name, before the
      // client one.
      {R"(<r><DESC name="h"/><DESC name="trust"><G><P name="file" value="t"/></G></DESC>
          <DESC name="keyStore"><CERT><G><P name="file" value="s"/></G></CERT>
          <CERT name="client"><G><P name="file" value="k"/></G></CERT></DESC></r>)",
       0x42000003},
      {"<r><DESC", 0x45312D16},  // not well-formed: nothing collected
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir.File("certificateConfig.xml"), c.xml);
    SslSettings s;
    EXPECT_EQ(c.rc, ParseCertConfig(dir.Path(), s)) << c.xml;
  }
  // A folder without any file gives the same code as XML that is not well-formed.
  TempDir empty;
  SslSettings s;
  EXPECT_EQ(0x45312D16, ParseCertConfig(empty.Path(), s));
}

// With both files present the manifest alone supplies the certificate settings. The empty
// trustType proves it, because kCertXml would have set "jks". Of the two version options the later
// one wins.
TEST(CourierConfig, ManifestWinsAndOptionFile) {
  TempDir dir;
  WriteFile(dir.File("certificateConfig.xml"), kCertXml);
  WriteFile(dir.File("manifest.json"), R"({"filelist": {"server.p12": {"keyPass": "K", "storePass": "S"}}})");
  WriteFile(dir.File("option.xml"), courier_test::OptionXml(R"(      <P name="version" value="TLSv1.2"/>
      <P name="enableAuthPeer" value="false"/><P name="enableSessionReuse" value="false"/>
      <P name="version" value="TLSv1.3"/>
)"));
  SslSettings s;
  ASSERT_EQ(0, ParseCertConfig(dir.Path(), s));
  EXPECT_EQ("server.p12", s.keyStoreFile);
  EXPECT_EQ("trust.cer", s.trustFile);
  EXPECT_EQ("K", s.keyPassword);
  EXPECT_EQ("S", s.storePassword);
  EXPECT_EQ("", s.trustType);
  EXPECT_EQ("TLSv1.3", s.version);
  EXPECT_EQ("false", s.enableAuthPeer);
  EXPECT_EQ("false", s.enableSessionReuse);
  // An option that is not listed stays empty, which keeps "not set" apart from an explicit
  // "false".
  EXPECT_EQ("", s.enableAuthHost);

  // Malformed option.xml: "options" is not found.
  WriteFile(dir.File("option.xml"), "<options");
  SslSettings t;
  EXPECT_EQ(0x45312D16, ParseCertConfig(dir.Path(), t));
  // An option without its name attribute fails the file.
  WriteFile(dir.File("option.xml"), courier_test::OptionXml("      <P name=\"version\" value=\"TLSv1.2\"/><P/>\n"));
  // A fresh object, so that the empty version below shows that this read set nothing: TLSv1.2
  // comes before the nameless parameter and is still not stored.
  SslSettings v;
  EXPECT_EQ(0x42000003, ParseCertConfig(dir.Path(), v));
  EXPECT_EQ("", v.version);
  // keyPass of the wrong kind: empty, still success.
  WriteFile(dir.File("manifest.json"), R"({"filelist": {"server.p12": {"keyPass": {"a": 1}, "storePass": [1]}}})");
  ::unlink(dir.File("option.xml").c_str());
  // option.xml had to go first, as its nameless parameter would fail the read again and hide the
  // result for the manifest.
  SslSettings u;
  EXPECT_EQ(0, ParseCertConfig(dir.Path(), u));
  EXPECT_EQ("", u.keyPassword);
  WriteFile(dir.File("manifest.json"), "{not json");
  EXPECT_EQ(0x42000004, ParseCertConfig(dir.Path(), u));
}

TEST(CourierConfig, ServiceConfigAndTokenFiles) {
  const std::string jwt = Env().appRoot + "/etc/authconf/jwt";
  ASSERT_TRUE(courier_test::Run({"mkdir", "-p", jwt}));
  // The preset values reveal whether a call has written to the result.
  ServiceConfig out{"keep", "keep"};
  ::unlink((jwt + "/service_url_config.json").c_str());
  EXPECT_EQ(0x42000057, GetServiceConfigByURL(out, "http://x/"));
  // The file is still missing here, yet the code differs from the one above: an empty URL is
  // refused before the file matters.
  EXPECT_EQ(0x4101F000, GetServiceConfigByURL(out, ""));
  WriteFile(jwt + "/service_url_config.json", R"({
    "/rest/b/*": {"type": "svc", "service": "b"},
    "/rest/a": {"type": "svc", "service": "a"},
    "/rest/": {"type": "gen", "service": "generic"},
    "/odd": {"type": 5, "service": {"x": 1}}})");
  EXPECT_EQ(0, GetServiceConfigByURL(out, "https://h/rest/b/c"));
  EXPECT_EQ("generic", out.service);  // "/rest/" sorts first
  EXPECT_EQ(0, GetServiceConfigByURL(out, "https://h/odd/1"));
  // A number is turned into its text, whereas an object gives an empty string; neither makes the
  // call fail.
  EXPECT_EQ("5", out.type);
  EXPECT_EQ("", out.service);
  // The calls above have overwritten the presets, so they are set again. A URL that fits no entry
  // then returns 0 and leaves service as it was, so the return code alone does not tell whether
  // something was found.
  out = ServiceConfig{"keep", "keep"};
  EXPECT_EQ(0, GetServiceConfigByURL(out, "https://h/none"));
  EXPECT_EQ("keep", out.service);

  std::string token = "x";
  // Without APP_NAME the name part of the token file is empty, hence "jwt_.json". The variable is
  // not set again afterwards, so later tests in this process run without it.
  unsetenv("APP_NAME");
  WriteFile(jwt + "/jwt_.json", R"({"jwt": "anonymous"})");
  EXPECT_EQ(0, GetjwtFromFile(token));
  EXPECT_EQ("anonymous", token);
  WriteFile(jwt + "/jwt_.json", R"({"other": 1})");
  // A file without the "jwt" key still counts as success and clears the token, so callers have to
  // look at the token as well as the code.
  EXPECT_EQ(0, GetjwtFromFile(token));
  EXPECT_EQ("", token);
  WriteFile(jwt + "/jwt_.json", "[");
  EXPECT_EQ(0x42000004, GetjwtFromFile(token));
}

TEST(CourierConfig, ParameterCodingRoundTrips) {
  // The values include the percent sign, which is the escape character itself, and bytes that are
  // not valid UTF-8, so the coding has to work on bytes and not on characters.
  for (const std::string v : {"", "plain", "a b&c=d/e?f", "100%", "ünï\x01\xff"}) {
    EXPECT_EQ(v, DecodeParam(EncodeParam(v))) << v;
  }
  // The round trip would also succeed if nothing were encoded at all; this check rules that out
  // for blanks and ampersands.
  EXPECT_EQ(std::string::npos, EncodeParam("a b&c").find_first_of(" &"));
}

// The same pointer is recorded twice, but the guard may release it only once. No assertion covers
// this: a double release would happen when the guard goes out of scope, as a crash or a memory
// checker's report. The text must be read before then.
TEST(CourierConfig, TranscodeGuardReleasesEachStringOnce) {
  XMLString_transcode_autorelease_Guard guard;
  char16_t* text = guard.Record_transcode(xercesc::XMLString::transcode("DESC"));
  guard.Record_transcode(text);
  EXPECT_EQ(u'D', text[0]);
}

// Without sysdesc.cfg the answer is "tolva". The second call uses the same folder and must see the
// new file, so the first answer may not be remembered.
TEST(CourierConfig, NodeDeployType) {
  TempDir dir;
  EXPECT_EQ("tolva", GetNodeDeployType(dir.Path() + "/"));
  ASSERT_TRUE(courier_test::Run({"mkdir", "-p", dir.File("etc/oss_cfg/frame")}));
  WriteFile(dir.File("etc/oss_cfg/frame/sysdesc.cfg"), "system_type = cloud\n");
  EXPECT_EQ("cloud", GetNodeDeployType(dir.Path() + "/"));
}

}  // namespace
