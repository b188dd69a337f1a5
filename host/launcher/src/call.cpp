// tolva-call: sends one command, its request written as JSON of a message
// class, to a process of the system and prints the answers as JSON.
//
//   tolva-call [options] PROC CMDCODE REQUEST-CLASS REQUEST-JSON|- [ANSWER-CLASS]
//
// The token of the caller comes from TOLVA_TOKEN or --token-file (never from
// the command line, where other users of the machine could read it); without
// one nothing is sent, since server processes refuse requests that carry no
// valid token. Class names are those of the schema libraries
// ("namespace::Class", or the short name when it is unique); every
// libasn_*.so of the install's lib folder and of TOLVA_MODULE_PATH is loaded
// to find them. Without ANSWER-CLASS the answer class is taken from the
// command tables of the schemas (the codes whose messages a schema carries);
// a code none of them lists is answered in hex.
//
// The tool joins the transport as a client (ZetoTransport::SetClientMode): a
// handle of the client range, its own subject only, no service token. Progress
// reports of the command (0xC0F1) are printed to standard error, one line each.
//
// --raw: the request is sent as the bytes given (PROC CMDCODE BODY|-), for
// commands without a message class; each answer is printed with its body as
// "text".
//
// --answers N: the command answers in N frames addressed to the caller's task
// (package answers such as those of the fibre list command), not in packages
// of one answer: the call waits for N of them (each within the time-out).
//
// Output: one JSON object per answer package, {"errorCode": N, "answer": ...}
// ("answer" is the decoded answer class, or {"hex": ...} without one; "error"
// the text of a transport or framework code). A refusal (no valid token) is
// also reported on standard error.
// Status: 0 every answer carried 0; 1 an answer carried an error; 2 bad
// usage, class or JSON, or no token; 3 no answer within the time-out; 4 not
// connected.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "AsnClassRegistry.h"
#include "AsnCodec.h"
#include "AsnFiberCommands.h"
#include "AsnInvSlideWindowCommands.h"
#include "AsnInventoryMgrCommands.h"
#include "AsnJson.h"
#include "AsnType.h"
#include "AsnVerdanCommands.h"
#include "CmdMSG.h"
#include "QConcordMgrIpAllocCommands.h"
#include "QInventoryEquipmentTreeCommands.h"
#include "QInventorySubrackCommands.h"
#include "SysConfReader.h"
#include "VUDOProgress.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoProcessLog.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "ZetoTransport.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: tolva-call [--conf FILE] [--token-file FILE] [--ip ADDRESS] [--timeout SECONDS]\n"
               "                  [--tm ID] [--handle H] [--from PROC] [--answers N]\n"
               "                  PROC CMDCODE REQUEST-CLASS REQUEST-JSON|- [ANSWER-CLASS]\n"
               "       tolva-call [options] --raw PROC CMDCODE BODY|-\n"
               "  a token is required, read from TOLVA_TOKEN or --token-file (tolva-token issue USER);\n"
               "  --ip is the terminal the token was issued for (default 127.0.0.1); --tm the task manager\n"
               "  of the command (default 1); progress reports of the command go to standard error\n");
}

// Loads every schema library of the folder; the count.
int LoadSchemas(const std::string& dir) {
  int n = 0;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return 0;
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.compare(0, 7, "libasn_") != 0 || name.size() < 10 || name.compare(name.size() - 3, 3, ".so") != 0)
      continue;
    if (dlopen((dir + "/" + name).c_str(), RTLD_NOW | RTLD_GLOBAL) != nullptr)
      ++n;
    else
      std::fprintf(stderr, "tolva-call: %s: %s\n", name.c_str(), dlerror());
  }
  closedir(d);
  return n;
}

bool ReadAll(std::istream& in, std::string& out) {
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return !in.bad();
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

std::unique_ptr<AsnType> MakeClass(const std::string& name) {
  std::unique_ptr<AsnType> obj(asnrt::CreateAsnByName(name));
  if (obj) return obj;
  std::vector<std::string> same = asnrt::AsnClassNames(name);
  if (same.size() > 1) {
    std::fprintf(stderr, "tolva-call: class %s is ambiguous; one of:\n", name.c_str());
    for (const auto& s : same) std::fprintf(stderr, "  %s\n", s.c_str());
  } else {
    std::fprintf(stderr, "tolva-call: no message class %s in the schema libraries\n", name.c_str());
  }
  return nullptr;
}

typedef AsnType* (*AsnFactory)();

// The answer factory of a command code from the command tables of the
// schemas, or null when none lists the code with an answer.
AsnFactory AnswerFactoryOf(unsigned long code) {
  if (const auto* c = asnverdan::FindAsnVerdanCommand(code)) return c->createResponse;
  if (const auto* c = asnfiber::FindAsnFiberCommand(code)) return c->createResponse;
  if (const auto* c = asninventorymgr::FindAsnInventoryMgrCommand(code)) return c->createResponse;
  if (const auto* c = asninv_slidewindow::FindAsnInvSlideWindowCommand(code)) return c->createResponse;
  if (const auto* c = qinventoryequipmenttree::FindQInventoryEquipmentTreeCommand(code)) return c->createResponse;
  if (const auto* c = qinventorysubrack::FindQInventorySubrackCommand(code)) return c->createResponse;
  if (const auto* c = qconcordmgripalloc::FindIpAllocCommand(code)) return c->createResponse;
  if (const auto* c = qconcordmgripalloc::FindIpAllocMessage(code)) return c->createResponse;
  return nullptr;
}

// One line on standard error per progress report of the command; a report
// has no answer.
int OnProgress(CmdMSG* msg, std::string&, ZetoGnlTask*) {
  VUDO_util::ProgressReport report;
  std::string line;
  if (VUDO_util::DecodeProgressReport(msg->Body(), msg->BodyLen(), report)) {
    std::string& text = report.text;
    line = "progress " + std::to_string(report.percent) + "%";
    if (!text.empty()) {
      // Kept to one line.
      for (char& ch : text)
        if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
      line += " " + text;
    }
    line += " (mission " + std::to_string(report.missionNo) + ")";
  } else {
    const std::string bytes(reinterpret_cast<const char*>(msg->Body()), std::min<size_t>(msg->BodyLen(), 32));
    line = "progress report of " + std::to_string(msg->BodyLen()) + " bytes: " + asnrt::HexText(bytes) +
           (msg->BodyLen() > 32 ? "..." : "");
  }
  std::fprintf(stderr, "tolva-call: %s\n", line.c_str());
  return -1;
}

// Waits until the work posted to the task manager before this call has run
// (the progress reports that came before the last answer); at most 1 s.
void DrainReports(ZetoTaskMgr* mgr) {
  auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto done = std::make_shared<bool>(false);
  if (!mgr->Post([state, done] {
        std::lock_guard<std::mutex> lock(state->first);
        *done = true;
        state->second.notify_all();
      }))
    return;
  std::unique_lock<std::mutex> lock(state->first);
  state->second.wait_for(lock, std::chrono::seconds(1), [&] { return *done; });
}

}  // namespace

int main(int argc, char** argv) {
  ZetoDefaultAppRootFromExe();
  std::string conf, tokenFile, ip = "127.0.0.1";
  int timeout = 30, tm = 1, handle = 0, from = 5000, answers = 0;
  bool raw = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    const std::string opt = argv[i];
    if (opt == "--help") {
      Usage();
      return 0;
    }
    if (opt == "--raw") {
      raw = true;
      continue;
    }
    if (i + 1 >= argc) {
      Usage();
      return 2;
    }
    const std::string val = argv[++i];
    if (opt == "--conf")
      conf = val;
    else if (opt == "--token-file")
      tokenFile = val;
    else if (opt == "--ip")
      ip = val;
    else if (opt == "--timeout")
      timeout = std::atoi(val.c_str());
    else if (opt == "--tm")
      tm = std::atoi(val.c_str());
    else if (opt == "--handle")
      handle = std::atoi(val.c_str());
    else if (opt == "--from")
      from = std::atoi(val.c_str());
    else if (opt == "--answers")
      answers = std::atoi(val.c_str());
    else {
      Usage();
      return 2;
    }
  }
  if (raw ? argc - i != 3 : (argc - i < 4 || argc - i > 5)) {
    Usage();
    return 2;
  }
  const int proc = std::atoi(argv[i]);
  char* end = nullptr;
  const unsigned long code = std::strtoul(argv[i + 1], &end, 0);
  if (proc <= 0 || proc > 65535 || end == argv[i + 1] || *end != '\0' || tm < 0 || tm > 255 || from <= 0 ||
      from > 65535 || timeout <= 0 || answers < 0) {
    Usage();
    return 2;
  }
  uint8_t addr[4];
  if (std::sscanf(ip.c_str(), "%hhu.%hhu.%hhu.%hhu", &addr[0], &addr[1], &addr[2], &addr[3]) != 4) {
    std::fprintf(stderr, "tolva-call: --ip %s is not an IPv4 address\n", ip.c_str());
    return 2;
  }

  std::string token;
  if (!tokenFile.empty()) {
    std::ifstream f(tokenFile);
    if (!f || !ReadAll(f, token)) {
      std::fprintf(stderr, "tolva-call: cannot read %s\n", tokenFile.c_str());
      return 2;
    }
    token = Trim(token);
  } else if (const char* t = std::getenv("TOLVA_TOKEN")) {
    token = Trim(t);
  }

  std::string body;
  std::unique_ptr<AsnType> rspProto;
  std::string rspName;
  if (raw) {
    if (std::strcmp(argv[i + 2], "-") == 0) {
      if (!ReadAll(std::cin, body)) return 2;
    } else {
      body = argv[i + 2];
    }
  } else {
    int schemas = LoadSchemas(ZetoExeDir() + "/../lib");
    if (const char* path = std::getenv("TOLVA_MODULE_PATH")) {
      std::stringstream dirs(path);
      for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty()) schemas += LoadSchemas(d);
    }
    if (schemas == 0) std::fprintf(stderr, "tolva-call: no schema library found\n");

    std::unique_ptr<AsnType> req = MakeClass(argv[i + 2]);
    if (!req) return 2;
    if (argc - i == 5) {
      rspProto = MakeClass(argv[i + 4]);
      if (!rspProto) return 2;
      rspName = argv[i + 4];
    } else if (AsnFactory make = AnswerFactoryOf(code)) {
      rspProto.reset(make());
      if (rspProto) rspName = rspProto->typeName();
    }
    std::string text;
    if (std::strcmp(argv[i + 3], "-") == 0) {
      if (!ReadAll(std::cin, text)) return 2;
    } else {
      text = argv[i + 3];
    }
    Json::Value json;
    {
      Json::CharReaderBuilder b;
      std::string errs;
      std::unique_ptr<Json::CharReader> r(b.newCharReader());
      if (!r->parse(text.data(), text.data() + text.size(), &json, &errs)) {
        std::fprintf(stderr, "tolva-call: the request is not JSON: %s\n", errs.c_str());
        return 2;
      }
    }
    std::string why;
    if (!asnrt::AsnFromJson(json, *req, why)) {
      std::fprintf(stderr, "tolva-call: the request does not fit %s: %s\n", argv[i + 2], why.c_str());
      return 2;
    }
    if (AsnEncode(*req, body, 1 << 24) == 0) {
      std::fprintf(stderr, "tolva-call: the request cannot be encoded\n");
      return 2;
    }
  }
  // Server processes refuse a request without a valid token: nothing is sent.
  if (token.empty()) {
    std::fprintf(stderr, "tolva-call: no token: set TOLVA_TOKEN or --token-file (tolva-token issue USER prints one)\n");
    return 2;
  }
  if (!conf.empty()) setenv("APP_CONF_FILE", conf.c_str(), 1);
  if (!conf.empty()) ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf);
  // A client: answers and reports come to a handle of the client range on a
  // subject of its own, and the tool serves nobody.
  ZetoTransport::Instance()->SetClientMode(true);
  if (!InitProcessEnv(static_cast<uint16_t>(from), nullptr, false, 0, nullptr, true)) {
    std::fprintf(stderr, "tolva-call: cannot join the message transport as process %d\n", from);
    return 4;
  }
  // One worker: the progress reports and the task that receives answer
  // frames (--answers).
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 1, 1);
  if (mgr->InitEnv() == 0 || app->TMInsertTaskMgr(mgr, false) != 0) {
    std::fprintf(stderr, "tolva-call: no task manager for the answers\n");
    return 4;
  }
  ZetoTaskCreator::Instance()->RegisterRawCmd(VUDO_util::ZETO_PROGRESS_REPORT_CMD, 1, nullptr, &OnProgress);

  CmdMSG* msg = ZetoMakeCmdMsg(body.data(), body.size());
  msg->m_usSrcHandle = ZetoGetProcHandle();
  msg->m_usSrcProcId = static_cast<uint16_t>(from);
  msg->m_usDstProcId = static_cast<uint16_t>(proc);
  msg->m_usDstHandle = static_cast<uint16_t>(handle);
  msg->m_ulCmdCode = static_cast<uint32_t>(code);
  msg->m_ucKind = ZETO_MSG_SYN_REQ;
  msg->SetTimeoutBE(static_cast<uint16_t>(timeout > 65535 ? 65535 : timeout));
  msg->SetFinalProcBE(static_cast<uint16_t>(proc));
  msg->m_ucFinalTm = static_cast<uint8_t>(tm);
  msg->m_ucDstTmId = static_cast<uint8_t>(tm);
  std::memcpy(&msg->m_ulEventId, addr, 4);
  if (ZetoMsgSetToken(msg, token) != 0) {
    std::fprintf(stderr, "tolva-call: the token cannot be attached\n");
    return 2;
  }
  int status = 3;
  Json::StreamWriterBuilder w;
  w["indentation"] = "  ";
  // Prints one answer.
  auto print = [&](CmdMSG* a) {
    const uint32_t err = ZetoMsgGetErrorCode(a);
    Json::Value out(Json::objectValue);
    out["errorCode"] = err;
    // The text of a transport or framework code (other codes get the
    // catch-all text, which says nothing).
    const char* errText = ZetoErrorText(err);
    if (err != ZETO_SUCCESS && std::strcmp(errText, ZetoErrorText(0xFFFFFFFFu)) != 0) out["error"] = errText;
    if (err == ZETO_ERR_CALLER_REFUSED)
      std::fprintf(stderr, "tolva-call: process %d refused the command: %s\n", proc, errText);
    const std::string bytes(reinterpret_cast<const char*>(a->Body()), a->BodyLen());
    if (rspProto && !bytes.empty()) {
      std::unique_ptr<AsnType> rsp(rspProto->Clone());
      if (AsnDecode(*rsp, bytes) != 0)
        out["answer"] = asnrt::AsnToJson(*rsp);
      else
        out["decodeError"] = "the answer is no " + rspName;
    }
    if (raw)
      out["text"] = bytes;
    else if (!out.isMember("answer") && !bytes.empty())
      out["answer"]["hex"] = asnrt::HexText(bytes);
    std::cout << Json::writeString(w, out) << std::endl;
    if (status == 3) status = 0;
    if (err != 0) status = 1;
  };
  if (answers > 0) {
    // The frames are addressed to the sending task.
    auto* task = new ZetoTask(mgr, "tolva-call");
    task->FillCmdMsgHead(msg);
    msg->m_usSrcProcId = static_cast<uint16_t>(from);
    task->HoldForWait();
    if (task->ZetoCmdSendAnsFrameCB(msg) != 0) {
      std::fprintf(stderr, "tolva-call: the command could not be sent\n");
      return 4;
    }
    for (int n = 0; n < answers; ++n) {
      std::unique_ptr<CmdMSG> a(task->ZetoSynRecv(timeout, static_cast<uint32_t>(code)));
      if (!a) break;
      print(a.get());
      // A refused command has no further frames.
      if (ZetoMsgGetErrorCode(a.get()) == ZETO_ERR_CALLER_REFUSED) break;
    }
    task->ReleaseWait();
  } else {
    const uint16_t sn = ZetoAllocSn();
    msg->m_usSn = sn;
    ZetoAnswerSlot slot(sn, msg->m_ulCmdCode);
    if (app->SendMSG(msg) != 0) {
      std::fprintf(stderr, "tolva-call: the command could not be sent\n");
      return 4;
    }
    for (;;) {
      std::unique_ptr<CmdMSG> a(slot.Wait(timeout * 1000));
      if (!a) break;
      print(a.get());
      if ((a->m_ucFlags & ZETO_MSGFLAG_MORE) == 0) break;
    }
  }
  DrainReports(mgr);
  if (status == 3) std::fprintf(stderr, "tolva-call: no answer within %d s\n", timeout);
  std::fflush(stdout);
  std::fflush(stderr);
  ZetoProcessLogExit(status);  // transport threads may still run: leave without static destructors
}
