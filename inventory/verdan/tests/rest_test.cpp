// The request layer against the stand-in service over HTTPS: how requests
// are built from JSON values and parameter blocks, and what each kind of
// answer or failure returns.
#include "HttpMsgHandler.h"
#include "InvEmfRestAgent.h"
#include "NETPHttpMsg.h"
#include "VerdanRestEnv.h"

using namespace UMINV_util;
using vtest::Arr;
using vtest::Obj;

namespace {

// This is -1 in a 64-bit unsigned long. The comparisons use the full width, so an error cut to 32
// bits would not match it.
constexpr unsigned long kAllOnes = 0xFFFFFFFFFFFFFFFFUL;
// A cut-off answer, a time-out and an untrusted certificate all give this one code, so a caller
// cannot tell them apart by it.
constexpr unsigned long kTransport = 0x41032196UL;

class Rest : public vtest::RestTest {};

// The echo path answers with the request as the service received it, so the checks read the wire
// form and not the handler's own state. GET and DELETE turn the object into a query string, while
// POST and PUT send it as JSON text in the body.
TEST_F(Rest, RequestsFromJsonValues) {
  struct Case {
    HttpMsgHandler::ENMHttpReqType type;
    Json::Value para;
    const char *wireMethod, *rawQuery, *body;
  } cases[] = {
      {HttpMsgHandler::HTTP_REQ_GET, Json::Value(), "GET", "", ""},
      {HttpMsgHandler::HTTP_REQ_GET, Json::Value(Json::objectValue), "GET", "", ""},
      // Members in name order, values encoded, numbers as their JSON text.
      {HttpMsgHandler::HTTP_REQ_GET, Obj({{"b", 2}, {"a", "x y"}}), "GET", "a=x%20y&b=2", ""},
      {HttpMsgHandler::HTTP_REQ_GET, Obj({{"c", Arr({1, "&"})}}), "GET", "c=%5B1%2C%22%26%22%5D", ""},
      {HttpMsgHandler::HTTP_REQ_POST, Obj({{"k", 1}}), "POST", "", "{\"k\":1}"},
      {HttpMsgHandler::HTTP_REQ_PUT, Arr({"v"}), "PUT", "", "[\"v\"]"},
      {HttpMsgHandler::HTTP_REQ_DEL, Obj({{"id", "7"}}), "DELETE", "id=7", ""},
  };
  // An array becomes one query value: [1,"&"] is encoded as %5B1%2C%22%26%22%5D, so the & inside
  // it cannot start a second parameter. A null value and an empty object both give no query at
  // all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.para.toStyledString());
    Json::Value answer;
    ASSERT_EQ(0u, HttpMsgHandler(c.type, "/sim/echo/a", 60).Send(c.para, answer));
    EXPECT_EQ(c.wireMethod, answer["method"].asString());
    EXPECT_EQ("/sim/echo/a", answer["path"].asString());
    EXPECT_EQ(c.rawQuery, answer["rawQuery"].asString());
    EXPECT_EQ(c.body, answer["body"].asString());
  }
  // The type string is not the wire method: this type reads "DEL" here but goes out as "DELETE" in
  // the last case above.
  EXPECT_EQ("DEL", HttpMsgHandler(HttpMsgHandler::HTTP_REQ_DEL, "/x", 60).GetReqTypeString());
}

TEST_F(Rest, InvalidRequestTypesSendNothing) {
  for (int type : {0, 5}) {
    HttpMsgHandler h(static_cast<HttpMsgHandler::ENMHttpReqType>(type), "/sim/echo/a", 60);
    EXPECT_EQ("", h.GetReqTypeString());
    // Preset to a text so that a write by a failing Send would show.
    Json::Value answer = "untouched";
    EXPECT_EQ(kAllOnes, h.Send(Json::Value(), answer));
    HttpMsgPara para;
    EXPECT_EQ(kAllOnes, h.Send(para, answer));
    EXPECT_EQ("untouched", answer.asString());
  }
  // An empty request list proves that both forms of Send gave up before anything reached the
  // service.
  EXPECT_TRUE(Requests().empty());
  // An unknown block kind gives a null pointer, from the static factory and from the member alike,
  // so only valid kinds may be dereferenced unchecked as the tests below do.
  EXPECT_EQ(nullptr, HttpMsgPara::CreateHttpMsgPara(static_cast<ENMHttpParaType>(5)));
  HttpMsgPara para;
  EXPECT_EQ(nullptr, para.GetHttpMsgPara(static_cast<ENMHttpParaType>(0)));
}

TEST_F(Rest, ParameterBlocks) {
  struct Case {
    const char* name;
    const char* url;
    // A null value here normally means that the block is not created at all, which differs from a
    // block that exists and holds null.
    Json::Value header, path, query, body;
    // When false, Send has to return all ones and the service must have seen no request.
    bool sent;
    const char *rawUri, *bodyText;
  } cases[] = {
      {"path value", "/sim/echo/{id}", Json::Value(), Obj({{"id", "S7"}}), Json::Value(), Json::Value(), true,
       "/sim/echo/S7", ""},
      {"number path value", "/sim/echo/{id}", Json::Value(), Obj({{"id", 12}}), Json::Value(), Json::Value(), true,
       "/sim/echo/12", ""},
      // A value cannot leave its path segment.
      {"encoded path value", "/sim/echo/{id}", Json::Value(), Obj({{"id", "a/b?c#d"}}), Json::Value(), Json::Value(),
       true, "/sim/echo/a%2Fb%3Fc%23d", ""},
      {"missing path member", "/sim/echo/{id}/{x}", Json::Value(), Obj({{"id", "1"}}), Json::Value(), Json::Value(),
       false, "", ""},
      {"empty path value", "/sim/echo/{id}", Json::Value(), Obj({{"id", ""}}), Json::Value(), Json::Value(), false, "",
       ""},
      {"null path block on a placeholder", "/sim/echo/{id}", Json::Value(), Json::Value(Json::nullValue), Json::Value(),
       Json::Value(), false, "", ""},
      {"numeric header", "/sim/echo/h", Obj({{"X-N", 1}}), Json::Value(), Json::Value(), Json::Value(), false, "", ""},
      {"query and body", "/sim/echo/q", Json::Value(), Json::Value(), Obj({{"p", "a b"}, {"n", 3}}), Obj({{"x", true}}),
       true, "/sim/echo/q?n=3&p=a%20b", "{\"x\":true}"},
      {"fixed query kept", "/sim/echo/q?need-path=true", Json::Value(), Json::Value(), Obj({{"p", "1"}}), Json::Value(),
       true, "/sim/echo/q?need-path=true&p=1", "null"},
      {"query not an object", "/sim/echo/q", Json::Value(), Json::Value(), Arr({1}), Json::Value(), false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the service recorded for the case before. Otherwise the empty-list check of a
    // refused case would find older requests.
    Sim("/sim/reset", "{}", HTTP_OPERATION_PUT);
    HttpMsgPara para;
    // Obtained in reverse kind order; applied header, path, query, body.
    if (!c.body.isNull() || std::string(c.name) == "fixed query kept")
      para.GetHttpMsgPara(HTTP_PARA_BODY)->m_jsonPara = c.body;
    if (!c.query.isNull()) para.GetHttpMsgPara(HTTP_PARA_QUERY)->m_jsonPara = c.query;
    // A URL with a placeholder gets a path block even when its value is null, which is how the
    // null path case reaches the refusal.
    if (!c.path.isNull() || std::string(c.url).find('{') != std::string::npos)
      para.GetHttpMsgPara(HTTP_PARA_PATH)->m_jsonPara = c.path;
    if (!c.header.isNull()) para.GetHttpMsgPara(HTTP_PARA_HEADER)->m_jsonPara = c.header;
    Json::Value answer;
    // POST lets one request carry the blocks together: the query goes to the URL and the body
    // stays separate. Where the URL already holds a query, the new members follow after an &, as
    // in need-path=true&p=1.
    const unsigned long rc = HttpMsgHandler(HttpMsgHandler::HTTP_REQ_POST, c.url, 60).Send(para, answer);
    if (!c.sent) {
      EXPECT_EQ(kAllOnes, rc);
      EXPECT_TRUE(Requests().empty());
      continue;
    }
    ASSERT_EQ(0u, rc);
    EXPECT_EQ(c.rawUri, answer["uri"].asString());
    // Without a body block the body is empty, but a body block left null is sent as the text null.
    EXPECT_EQ(c.bodyText, answer["body"].asString());
  }
  // Checked once after the loop, so it shows that the line was logged, not which case logged it.
  EXPECT_TRUE(Logged("miss parameter"));
}

TEST_F(Rest, HeadersAndBlockOrder) {
  HttpMsgPara para;
  para.GetHttpMsgPara(HTTP_PARA_HEADER)->m_jsonPara = Obj({{"X-Test", "one"}, {"Content-Type", "application/json"}});
  Json::Value answer;
  ASSERT_EQ(0u, HttpMsgHandler(HttpMsgHandler::HTTP_REQ_GET, "/sim/echo/h", 60).Send(para, answer));
  EXPECT_EQ("one", answer["headers"]["X-Test"].asString());

  HttpMsgPara nullHeader;
  // Asking for the block is enough to create it. Its value stays null, and that fails the request,
  // whereas a request with no header block is sent normally.
  nullHeader.GetHttpMsgPara(HTTP_PARA_HEADER);
  EXPECT_EQ(kAllOnes, HttpMsgHandler(HttpMsgHandler::HTTP_REQ_GET, "/sim/echo/h", 60).Send(nullHeader, answer));

  // The query block goes first whatever the order of asking: a bad query
  // ends the build before the body is written.
  HttpMsgPara ordered;
  ordered.GetHttpMsgPara(HTTP_PARA_BODY)->m_jsonPara = Obj({{"b", 1}});
  ordered.GetHttpMsgPara(HTTP_PARA_QUERY)->m_jsonPara = "not an object";
  // Filling the request structure by hand allows GenHttpMsgPara to be checked without sending
  // anything.
  NETP::SendHttpMsgReqStruct req("POST", "x", 60);
  req.strURL = "https://127.0.0.1/x";
  EXPECT_FALSE(ordered.GenHttpMsgPara(req));
  EXPECT_EQ("", req.strReqBody);
  // Asking again reaches the block already held, so this replaces the bad query and the same
  // object now builds.
  ordered.GetHttpMsgPara(HTTP_PARA_QUERY)->m_jsonPara = Obj({{"q", 1}});
  EXPECT_TRUE(ordered.GenHttpMsgPara(req));
  // The exact URL also shows that the refused build above added nothing to it.
  EXPECT_EQ("https://127.0.0.1/x?q=1", req.strURL);
  EXPECT_EQ("{\"b\":1}", req.strReqBody);
}

// An HTTP error status comes back as the result code itself, so 404 returns 404. In none of these
// failures is the caller's answer written.
TEST_F(Rest, AnswersAndFailures) {
  struct Case {
    const char* path;
    unsigned long code;
  } cases[] = {
      {"/sim/status/404", 404},       {"/sim/status/500", 500},
      {"/sim/text", kAllOnes},                                                // the parser's code, sign-extended
      {"/sim/truncated", kTransport}, {"/sim/big?bytes=33554500", kAllOnes},  // above the body limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Json::Value answer = "untouched";
    EXPECT_EQ(c.code, HttpMsgHandler(HttpMsgHandler::HTTP_REQ_GET, c.path, 60).Send(Json::Value(), answer));
    EXPECT_EQ("untouched", answer.asString());
  }
  Json::Value answer;
  // The same path with a small body succeeds, so the failure above comes from the size alone.
  EXPECT_EQ(0u, HttpMsgHandler(HttpMsgHandler::HTTP_REQ_GET, "/sim/big?bytes=1000", 60).Send(Json::Value(), answer));
  EXPECT_EQ(1000u, answer["blob"].asString().size());
}

TEST_F(Rest, TransportFailures) {
  // Both failing calls share this value, and the one check after them covers both. The first has a
  // time limit of 1 against an answer delayed by 3000 ms.
  Json::Value answer = "untouched";
  // A request time-out.
  EXPECT_EQ(kTransport,
            HttpMsgHandler(HttpMsgHandler::HTTP_REQ_GET, "/sim/slow?ms=3000", 1).Send(Json::Value(), answer));
  // A server certificate this process does not trust.
  CHttpClient::setTrustedCAFile(s_otherCert);
  EXPECT_EQ(kTransport, HttpMsgHandler(HttpMsgHandler::HTTP_REQ_GET, "/sim/echo/a", 60).Send(Json::Value(), answer));
  EXPECT_EQ("untouched", answer.asString());
  // The trusted file is set on the class and not on one handler, so it must be put back before the
  // next request. The checks above use EXPECT, which does not end the test, so this line is
  // reached even when they fail.
  CHttpClient::setTrustedCAFile(s_cert);
  EXPECT_EQ(0u, HttpMsgHandler(HttpMsgHandler::HTTP_REQ_GET, "/sim/echo/a", 60).Send(Json::Value(), answer));
  EXPECT_TRUE(Logged("DirectSendTheHttpMsg error result"));
}

// Only the exact success texts give 0 or 1; the match is case-sensitive, so ret_code_success
// counts as a failure. A retCode that is absent or not a string also gives 3, but with a log line
// of its own.
TEST_F(Rest, ServiceResultCodes) {
  struct Case {
    Json::Value rsp;
    unsigned long code;
    const char* line;
  } cases[] = {
      {Obj({{"retCode", "RET_CODE_SUCCESS"}}), 0, "rest success"},
      {Obj({{"retCode", "RET_CODE_PART_SUCCESS"}}), 1, "rest part success"},
      {Obj({{"retCode", "RET_CODE_FAILED"}}), 3, "rsp exception"},
      {Obj({{"retCode", "RET_CODE_EXCEPTION"}}), 3, "rsp exception"},
      {Obj({{"retCode", "ret_code_success"}}), 3, "rsp exception"},
      {Obj({{"retCode", 0}}), 3, "no retCode found or error type!"},
      {Json::Value(Json::objectValue), 3, "no retCode found or error type!"},
      {Arr({1}), 3, "no retCode found or error type!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rsp.toStyledString());
    // Several rows expect the same log line, so the fixture is set up again for each one. A line
    // left by an earlier row could otherwise satisfy the check.
    SetUp();
    EXPECT_EQ(c.code, InvEmfRestAgentRspHandler::HanldeRestRsp(c.rsp));
    EXPECT_TRUE(Logged(c.line));
  }
}

}  // namespace
