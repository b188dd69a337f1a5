// libFuzzer target: arbitrary bytes into AsnDecode of the test messages and
// of messages of the physical-location, slide-window (with its CHOICE),
// equipment-tree, subrack and shelf-report schemas, of the EMS interface and
// local NM schemas, of the IP allocation schemas and of the schema of CHOICE
// members (CHOICEs in SEQUENCEs and in CHOICEs). The first byte picks the
// message class, the rest is the encoding. Whatever
// decodes must encode, decode and encode again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "AsnCodec.h"
#include "asnchoice.h"
#include "asncorvel.h"
#include "asnemsif.h"
#include "asninv_slidewindow.h"
#include "asninventorymgr.h"
#include "asnkolnacommon.h"
#include "asnkolnadalarm.h"
#include "asnother.h"
#include "asntest.h"
#include "asnverdan.h"
#include "qconcordmgripalloc.h"
#include "qinventoryequipmenttree.h"
#include "qinventoryne.h"
#include "qinventorynm.h"
#include "qinventoryshelf.h"
#include "qinventorysubrack.h"
#include "qinvipcommonmodel.h"
#include "qinvipcommonop.h"

namespace {
AsnType* Make(uint8_t which) {
  switch (which % 36) {
    case 0:
      return new asntest::TAddress();
    case 1:
      return new asntest::TTree();
    case 2:
      return new asntest::TIrregular();
    case 3:
      return new asntest::TExplicit();
    case 4:
      return new asntest::TRestart();
    case 5:
      return new asntest::TIntList();
    case 6:
      return new ORecord();
    case 7:
      return new asninventorymgr::AsnInventorySiteModifyReq();
    case 8:
      return new asninventorymgr::AsnInventoryRackModifyReq();
    case 9:
      return new asninventorymgr::AsnInvQueryShelfPosRsp();
    case 10:
      return new asninventorymgr::AsnQueryRackTypeRsp();
    case 11:
      return new asninv_slidewindow::AsnDmfSlideTableQueryReq();
    case 12:
      return new asninv_slidewindow::AsnDmfSlideTableQueryResp();
    case 13:
      return new asninv_slidewindow::AsnDmfUnionParaValueList();
    case 14:
      return new qinventoryequipmenttree::QAsnGetPhysicalLocationInfoRsp();
    case 15:
      return new qinventoryequipmenttree::QAsnCreateCabinetReq();
    case 16:
      return new qinventoryequipmenttree::QAsnSetSubshelfInfoReq();
    case 17:
      return new qinventorysubrack::QAsnGetSubRackInfoRsp();
    case 18:
      return new qinventoryshelf::QAsnDelShelfRpt();
    case 19:
      return new qinventoryshelf::QAsnShelfInfo();
    case 20:
      return new AsnEmsIfCreateDevReq();
    case 21:
      return new AsnMmlPara();
    case 22:
      return new asnverdan::AsnLoadNMAttribRsp();
    case 23:
      return new qinventorynm::QGetAsnNMInfoListRsp();
    case 24:
      return new asnkolnadalarm::AsnSynNEAlmRetList();
    case 25:
      return new asncorvel::AsnGetResultFileListReq();
    case 26:
      return new asnkolnacommon::AsnCfgIPRangeReq();
    case 27:
      return new qconcordmgripalloc::QAsnGetPortIpRsp();
    case 28:
      return new qinvipcommonop::QAsnMplsInfoChangeRpt();
    case 29:
      return new qconcordmgripalloc::QAsnSynUsedIPRsp();
    case 30:
      return new qinventoryne::QAsnCreateNERpt();
    case 31:
      return new qinvipcommonmodel::QAsnIPV6Config();
    case 32:
      return new asnchoice::CHolder();
    case 33:
      return new asnchoice::CHolderX();
    case 34:
      return new asnchoice::CNested();
    default:
      return new asnchoice::CExprA();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::unique_ptr<AsnType> v(Make(data[0]));
  if (!AsnDecode(*v, reinterpret_cast<const char*>(data + 1), static_cast<long>(size - 1))) return 0;
  std::string once, twice;
  if (!AsnEncode(*v, once, 1 << 24)) abort();
  std::unique_ptr<AsnType> w(Make(data[0]));
  if (!AsnDecode(*w, once)) abort();
  if (!AsnEncode(*w, twice, 1 << 24) || once != twice) abort();
  return 0;
}
