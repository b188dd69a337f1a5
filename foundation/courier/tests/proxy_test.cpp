// The forward-proxy switch with a real tinyproxy.

#include <gtest/gtest.h>

#include <string>

#include "CourierTestEnv.h"
#include "HttpMsgOper.h"
#include "OpenProxyMgr.h"
#include "TestSupport.h"

using namespace COURIER;
using courier_test::Env;
using courier_test::TakeEchoLog;
using courier_test::Url;

namespace {

std::string Via(CHttpMsgOper& oper, const std::string& url) {
  TakeEchoLog();
  s_HttpMsgRsp rsp;
  EXPECT_EQ(0, oper.SendHttpMsg_Get(url, rsp, 10));
  EXPECT_EQ("ok", rsp.strRspBody);
  const std::string line = TakeEchoLog(1);
  // The seventh field is the Via header nginx saw.
  size_t pos = 0;
  for (int i = 0; i < 6; ++i) pos = line.find('|', pos) + 1;
  return line.substr(pos, line.find('|', pos) - pos);
}

TEST(CourierProxy, FirstLocalUrlOfAnObjectDecidesTheProxy) {
  const std::string frame = Env().appRoot + "/rtsp/DIVUdavu/zod/frame/conf/frame.cfg";
  const std::string proxy = "127.0.0.1:" + std::to_string(Env().proxyPort);
  tolva_test::WriteFile(frame, "OPEN_PROXY = " + proxy + "\n");
  ASSERT_EQ(0, SetUseForwardProxy(true));
  EXPECT_TRUE(COpenProxyMgr::Instance()->GetUseFlag());
  EXPECT_EQ(proxy, COpenProxyMgr::Instance()->GetProxy());

  // "127.1" is the loopback address too, but not a local URL by text.
  const std::string localhost = Url(Env().httpPort, "/echo", "http", "localhost");
  const std::string loopback = Url(Env().httpPort, "/echo");
  const std::string other = Url(Env().httpPort, "/echo", "http", "127.1");
  {
    CHttpMsgOper viaProxy;
    EXPECT_NE(std::string::npos, Via(viaProxy, localhost).find("tolvaproxy"));
    EXPECT_NE(std::string::npos, Via(viaProxy, other).find("tolvaproxy"));  // kept for the object's life
    EXPECT_NE(std::string::npos, Via(viaProxy, loopback).find("tolvaproxy"));
  }
  {
    CHttpMsgOper direct;
    EXPECT_EQ("-", Via(direct, other));
    EXPECT_EQ("-", Via(direct, localhost));
  }
  CHttpMsgOper madeWhileOn;
  ASSERT_EQ(0, SetUseForwardProxy(false));
  {
    CHttpMsgOper off;
    EXPECT_EQ("-", Via(off, loopback));
  }
  // The handle of this object is made now, with the switch off.
  EXPECT_EQ("-", Via(madeWhileOn, loopback));
}

TEST(CourierProxy, AddressIsReadAtEveryTurnOn) {
  const std::string frame = Env().appRoot + "/rtsp/DIVUdavu/zod/frame/conf/frame.cfg";
  const std::string keep = tolva_test::ReadFile(frame);
  tolva_test::WriteFile(frame, "OPEN_PROXY = first:1\n");
  SetUseForwardProxy(true);
  EXPECT_EQ("first:1", COpenProxyMgr::Instance()->GetProxy());
  // Missing key: flag on, address as before.
  tolva_test::WriteFile(frame, "OTHER = 1\n");
  SetUseForwardProxy(false);
  SetUseForwardProxy(true);
  EXPECT_TRUE(COpenProxyMgr::Instance()->GetUseFlag());
  EXPECT_EQ("first:1", COpenProxyMgr::Instance()->GetProxy());
  // At most 63 characters are kept.
  const std::string longAddress(70, 'a');
  tolva_test::WriteFile(frame, "OPEN_PROXY = " + longAddress + "\n");
  SetUseForwardProxy(true);
  EXPECT_EQ(longAddress.substr(0, 63), COpenProxyMgr::Instance()->GetProxy());
  tolva_test::WriteFile(frame, keep);
  SetUseForwardProxy(false);
  EXPECT_FALSE(COpenProxyMgr::Instance()->GetUseFlag());
}

}  // namespace
