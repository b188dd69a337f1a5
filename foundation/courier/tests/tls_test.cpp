// TLS from certificate directories against nginx: client certificates from
// manifest.json and certificateConfig.xml, the option.xml switches and the
// check of the server's name and certificate.

#include <gtest/gtest.h>

#include <string>

#include "CourierTestEnv.h"
#include "HttpMsgOper.h"
#include "TestSupport.h"

using namespace COURIER;
using courier_test::Env;
using courier_test::MakeManifestDir;
using courier_test::Url;
using tolva_test::WriteFile;

namespace {

int Get(CHttpMsgOper& oper, const std::string& url, s_HttpMsgRsp& rsp) { return oper.SendHttpMsg_Get(url, rsp, 10); }

TEST(CourierTls, ManifestClientCertificateIsAcceptedByVerifyClient) {
  CHttpMsgOper oper(MakeManifestDir("manifest"));  // relative: under SSL_ROOT
  s_HttpMsgRsp rsp;
  ASSERT_EQ(0, Get(oper, Url(Env().mtlsPort, "/", "https"), rsp));
  EXPECT_EQ(200, rsp.lStatusCode);
  EXPECT_EQ("client CN=tolva-client", rsp.strRspBody);
  // Host name "localhost" is in the certificate too.
  ASSERT_EQ(0, Get(oper, Url(Env().httpsPort, "/", "https", "localhost"), rsp));
  EXPECT_EQ(0u, rsp.strRspBody.find("SUCCESS CN=tolva-client")) << rsp.strRspBody;
}

TEST(CourierTls, CertificateConfigXmlClientCertificate) {
  const std::string dir = Env().sslRoot + "xmlconf";
  ASSERT_TRUE(courier_test::Run({"mkdir", "-p", dir + "/trust/pem", dir + "/keyStore/pkcs12"}));
  ASSERT_TRUE(courier_test::Run({"cp", Env().pki + "/ca.pem", dir + "/trust/pem/ca.cer"}));
  ASSERT_TRUE(courier_test::Run({"cp", Env().pki + "/client.p12", dir + "/keyStore/pkcs12/client.p12"}));
  WriteFile(dir + "/certificateConfig.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<certificates>
  <!-- the first DESC is a header and is not read -->
  <DESC name="trust"><PARAS><PARA name="file" value="wrong.cer"/></PARAS></DESC>
  <DESC name="trust">
    <PARAS><PARA name="type" value="pem"/><PARA name="file" value="nothing.cer"/></PARAS>
  </DESC>
  <DESC name="keyStore">
    <CERT name="server"><PARAS><PARA name="file" value="server-side.p12"/></PARAS></CERT>
    <CERT name="client">
      <PARAS>
        <PARA name="type" value="pkcs12"/>
        <PARA name="file" value="client.p12"/>
        <PARA name="storePassword" value="unused"/>
        <PARA name="keyPassword" value=")" + Env().clientPasswordCipher + R"("/>
      </PARAS>
    </CERT>
  </DESC>
  <DESC name="trust"><PARAS><PARA name="file" value="ca.cer"/></PARAS></DESC>
</certificates>
)");
  CHttpMsgOper oper(dir);  // absolute: used as it is
  s_HttpMsgRsp rsp;
  ASSERT_EQ(0, Get(oper, Url(Env().mtlsPort, "/", "https"), rsp));
  EXPECT_EQ(200, rsp.lStatusCode);
  EXPECT_EQ("client CN=tolva-client", rsp.strRspBody);
}

TEST(CourierTls, MissingOrUnusableConfiguration) {
  s_HttpMsgRsp rsp;
  {
    // A manifest without its key store file: libcurl cannot load the
    // client certificate.
    const std::string dir = MakeManifestDir("nokeystore");
    ASSERT_TRUE(courier_test::Run({"rm", dir + "/server.p12"}));
    CHttpMsgOper oper(dir);
    EXPECT_EQ(HTTPMSG_TLS, Get(oper, Url(Env().mtlsPort, "/", "https"), rsp));
  }
  {
    // No configuration at all: no TLS option is set, and libcurl's default
    // trust store does not know the test CA.
    CHttpMsgOper none(Env().sslRoot + "does-not-exist");
    EXPECT_NE(0, Get(none, Url(Env().httpsPort, "/", "https"), rsp));
    EXPECT_EQ(0, rsp.lStatusCode);
    // Plain HTTP still works with that object.
    EXPECT_EQ(0, Get(none, Url(Env().httpPort, "/ok"), rsp));
  }
  {
    // A wrong key password: the key store cannot be opened.
    const std::string dir = MakeManifestDir("badpass");
    WriteFile(dir + "/manifest.json", R"({"filelist": {"server.p12": {"keyPass": "not-enciphered"}}})");
    CHttpMsgOper oper(dir);
    EXPECT_EQ(HTTPMSG_TLS, Get(oper, Url(Env().mtlsPort, "/", "https"), rsp));
  }
}

TEST(CourierTls, ServerNameAndCertificateAreChecked) {
  s_HttpMsgRsp rsp;
  {
    // A certificate issued for another name.
    CHttpMsgOper oper(MakeManifestDir("hostcheck"));
    EXPECT_NE(0, Get(oper, Url(Env().otherNamePort, "/", "https"), rsp));
    EXPECT_EQ(0, rsp.lStatusCode);
  }
  {
    // The old behaviour, only when option.xml asks for it.
    CHttpMsgOper oper(MakeManifestDir("nohostcheck", "      <PARA name=\"enableAuthHost\" value=\"false\"/>\n"));
    ASSERT_EQ(0, Get(oper, Url(Env().otherNamePort, "/", "https"), rsp));
    EXPECT_EQ("other", rsp.strRspBody);
  }
  {
    // A CA file that did not issue the server's certificate.
    const std::string dir = MakeManifestDir("rogue");
    ASSERT_TRUE(courier_test::Run({"cp", Env().pki + "/rogue.pem", dir + "/trust.cer"}));
    CHttpMsgOper oper(dir);
    EXPECT_NE(0, Get(oper, Url(Env().httpsPort, "/", "https"), rsp));
  }
  {
    // enableAuthPeer "False" (capital F) keeps the check on.
    const std::string dir = MakeManifestDir("rogue-capital", "      <PARA name=\"enableAuthPeer\" value=\"False\"/>\n");
    ASSERT_TRUE(courier_test::Run({"cp", Env().pki + "/rogue.pem", dir + "/trust.cer"}));
    CHttpMsgOper oper(dir);
    EXPECT_NE(0, Get(oper, Url(Env().httpsPort, "/", "https"), rsp));
  }
  {
    const std::string dir = MakeManifestDir("rogue-nopeer", "      <PARA name=\"enableAuthPeer\" value=\"false\"/>\n");
    ASSERT_TRUE(courier_test::Run({"cp", Env().pki + "/rogue.pem", dir + "/trust.cer"}));
    CHttpMsgOper oper(dir);
    ASSERT_EQ(0, Get(oper, Url(Env().httpsPort, "/", "https"), rsp));
    EXPECT_EQ(200, rsp.lStatusCode);
  }
}

TEST(CourierTls, VersionOptionAndHandshakeFailureCode) {
  s_HttpMsgRsp rsp;
  {
    CHttpMsgOper oper(MakeManifestDir("anyversion"));
    ASSERT_EQ(0, Get(oper, Url(Env().tls12Port, "/", "https"), rsp));
    EXPECT_EQ("TLSv1.2", rsp.strRspBody);
  }
  {
    // At least TLS 1.3 against a TLS 1.2 server: the handshake fails.
    CHttpMsgOper oper(MakeManifestDir("tls13", "      <PARA name=\"version\" value=\"TLSv1.3\"/>\n"));
    EXPECT_EQ(HTTPMSG_TLS, Get(oper, Url(Env().tls12Port, "/", "https"), rsp));
    EXPECT_EQ(0, rsp.lStatusCode);
    CHttpMsgOper fresh(Env().sslRoot + "tls13");
    EXPECT_EQ(0, Get(fresh, Url(Env().httpsPort, "/", "https"), rsp)) << "fresh";
    EXPECT_EQ(0, Get(oper, Url(Env().httpsPort, "/", "https"), rsp)) << "same";
  }
  {
    // "TLSv1.2" sets the lowest version: both servers answer.
    CHttpMsgOper oper(MakeManifestDir("tls12", "      <PARA name=\"version\" value=\"TLSv1.2\"/>\n"));
    ASSERT_EQ(0, Get(oper, Url(Env().tls12Port, "/", "https"), rsp));
    ASSERT_EQ(0, Get(oper, Url(Env().httpsPort, "/", "https"), rsp));
  }
  {
    // A plain-HTTP server spoken to with TLS.
    CHttpMsgOper oper(MakeManifestDir("plain"));
    EXPECT_EQ(HTTPMSG_TLS, Get(oper, Url(Env().httpPort, "/ok", "https"), rsp));
  }
}

TEST(CourierTls, SessionReuseSwitch) {
  const std::list<s_HttpHeader> close = {{"Connection", "close"}};
  auto reused = [&](const std::string& dir) {
    CHttpMsgOper oper(dir);
    std::string marks;
    for (int i = 0; i < 3; ++i) {
      s_HttpMsgRsp rsp;
      EXPECT_EQ(0, oper.SendHttpMsg_Get(Url(Env().tls12Port, "/", "https"), close, rsp, 10));
    }
    // The TLS 1.2 server reports the protocol only; ask the other one.
    for (int i = 0; i < 3; ++i) {
      s_HttpMsgRsp rsp;
      EXPECT_EQ(0, oper.SendHttpMsg_Get(Url(Env().httpsPort, "/", "https"), close, rsp, 10));
      marks += rsp.strRspBody.substr(rsp.strRspBody.rfind(' ') + 1);
    }
    return marks;
  };
  EXPECT_EQ("...", reused(MakeManifestDir("noreuse", "      <PARA name=\"enableSessionReuse\" value=\"false\"/>\n")));
  EXPECT_NE("...", reused(MakeManifestDir("reuse")));
}

}  // namespace
