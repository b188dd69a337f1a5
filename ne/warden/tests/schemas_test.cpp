// The device access manager's message classes: what a new message encodes,
// the tags of optional members, list type names, deep copies and round trips.
#include <gtest/gtest.h>

#include <memory>

#include "AsnCodec.h"
#include "WardenDevice.h"
#include "WardenFtpAccount.h"
#include "WardenGatehouse.h"
#include "WardenLink.h"
#include "WardenSecurity.h"

namespace {

// The identifier octets of the elements inside the outer SEQUENCE.
std::vector<int> Tags(const std::string& ber) {
  // Starts behind the outer tag and length, then notes each tag and jumps over its content. For 30
  // 06 02 01 05 04 01 61 the result is 02, 04. The input must be well-formed BER with one-octet
  // tags and definite lengths.
  std::vector<int> tags;
  size_t i = 1;
  auto len = [&](size_t& p) {
    size_t n = static_cast<unsigned char>(ber[p++]);
    // Long form: the low seven bits count the length octets that follow. 82 01 2C gives k = 2 and
    // n = 256 + 44 = 300.
    if (n & 0x80) {
      size_t k = n & 0x7f;
      n = 0;
      while (k--) n = (n << 8) | static_cast<unsigned char>(ber[p++]);
    }
    return n;
  };
  len(i);
  while (i < ber.size()) {
    tags.push_back(static_cast<unsigned char>(ber[i++]));
    size_t n = len(i);
    // Skipping the whole content keeps nested elements out, so an inner SEQUENCE counts as one
    // 0x30.
    i += n;
  }
  return tags;
}

template <class T>
std::string Enc(const T& v) {
  std::string out;
  EXPECT_TRUE(AsnEncode(v, out));
  return out;
}

}  // namespace

TEST(WardenSchemas, NewMessagesEncodeTheirMandatoryMembersOnly) {
  AsnAddSnmpDevReq add;
  // 0x02 is INTEGER and 0x04 OCTET STRING. Mandatory members are encoded even when nobody has set
  // them.
  EXPECT_EQ((std::vector<int>{0x02, 0x04, 0x04, 0x04, 0x04, 0x04, 0x02, 0x02}), Tags(Enc(add)));
  AsnDefaultSnmpParaKey key;
  EXPECT_FALSE(key.iVersion);  // held may-be-empty although not optional
  AsnLinkTab link;
  EXPECT_EQ(15u, Tags(Enc(link)).size());
  // GetOrCreate() is what makes an optional member present; until then it adds nothing to the
  // encoding.
  link.iLinkClass.GetOrCreate()->Set(3);
  std::vector<int> tags = Tags(Enc(link));
  ASSERT_EQ(16u, tags.size());
  // 0x80 marks a primitive context tag, and 6 is its number.
  EXPECT_EQ(0x86, tags.back());  // [6] alone
  AsnUpdateDevZoneInfoReq zone;
  // The 0x30 is a constructed member, which is encoded although nothing was put into it.
  EXPECT_EQ((std::vector<int>{0x02, 0x30}), Tags(Enc(zone)));
  asn_gatehouse::AsnGATEHOUSEAddSnmpDevReq wrap;
  EXPECT_FALSE(wrap.pClientHandle);
  EXPECT_EQ(1u, Tags(Enc(wrap)).size());
}

TEST(WardenSchemas, ListNamesCopiesAndRoundTrips) {
  // The generic list returns this text literally, with no element type in place of T.
  EXPECT_STREQ("AsnSeqOf<T>", AsnLinkInfoList().typeName());
  EXPECT_STREQ("AsnLinkTabSeqOf", AsnLinkTabSeqOf().typeName());

  asn_gatehouse::AsnGATEHOUSEAddSnmpDevReq wrap;
  // A mandatory nested message exists from construction and can be used at once, unlike
  // pClientHandle below.
  wrap.pAddSnmpDevReq->strDevIP.Set("10.0.0.9");
  wrap.pClientHandle.GetOrCreate()->iProcID.Set(3003);
  std::unique_ptr<asn_gatehouse::AsnGATEHOUSEAddSnmpDevReq> copy(
      static_cast<asn_gatehouse::AsnGATEHOUSEAddSnmpDevReq*>(wrap.Clone()));
  // Changed after the copy was made: if the two shared the nested request, the copy would now read
  // "changed".
  wrap.pAddSnmpDevReq->strDevIP.Set("changed");
  EXPECT_EQ("10.0.0.9", copy->pAddSnmpDevReq->strDevIP.str());
  EXPECT_EQ(3003, copy->pClientHandle->iProcID.Value());

  AsnResourceNotify only;
  only.resDN.Set("NE=7,PORT=1");
  AsnResourceNotify back;
  ASSERT_TRUE(AsnDecode(back, Enc(only)));
  EXPECT_EQ("NE=7,PORT=1", back.resDN.str());
  // Members that were not set must come back absent, not as present but empty values.
  EXPECT_FALSE(back.label);
  EXPECT_FALSE(back.lstattr);
  EXPECT_FALSE(back.userid);

  AsnEmsIfDelLinkReq del;
  del.oLinkSet.Append()->Set("L1");
  del.iMode.GetOrCreate()->Set(2);
  del.oLinkInfoLst.GetOrCreate()->Append()->strLinkID.Set("L1");
  AsnEmsIfDelLinkReq del2;
  ASSERT_TRUE(AsnDecode(del2, Enc(del)));
  // iViewID was left out, and must stay absent while iMode and the optional list arrive in their
  // own places.
  EXPECT_FALSE(del2.iViewID);
  EXPECT_EQ(2, del2.iMode->Value());
  ASSERT_TRUE(del2.oLinkInfoLst);
  EXPECT_EQ("L1", del2.oLinkInfoLst->At(0)->strLinkID.str());

  asn_gatehouse::QAsnGetProcIDReq look;
  // Append() returns a pointer to the new element in the list, so it is filled in place.
  asn_gatehouse::QAsnDevTypePara* p = look.devTypeParas.Append();
  p->devType.Set("OptiX");
  p->devIPAddress.Set("10.0.0.1");
  asn_gatehouse::QAsnGetProcIDReq look2;
  ASSERT_TRUE(AsnDecode(look2, Enc(look)));
  EXPECT_EQ("OptiX", look2.devTypeParas.At(0)->devType.str());

  qcommonftpaccount::QAsnFTPAppInfoReq app;
  app.strAppName.Set("backup");
  app.ftpAccountList.Append()->Set("ftpuser");
  app.bAllowModify.Set(true);
  qcommonftpaccount::QAsnFTPAppInfoReq app2;
  ASSERT_TRUE(AsnDecode(app2, Enc(app)));
  EXPECT_TRUE(app2.bAllowModify.Value());
  EXPECT_FALSE(app2.strAppDesc);

  asn_security::AsnTestFtpReq ftp;
  ftp.ftpInfo->password.Set("s3cret");
  asn_security::AsnTestFtpReq ftp2;
  ASSERT_TRUE(AsnDecode(ftp2, Enc(ftp)));
  EXPECT_EQ("s3cret", ftp2.ftpInfo->password.str());
}
