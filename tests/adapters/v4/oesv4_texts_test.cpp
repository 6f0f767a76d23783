// Lists and texts from the library: zero-separated lists and the UTF-8
// check, which only logs and always keeps the value.

#include <string>
#include <vector>

#include "tests/adapters/v4/v4_harness.h"

namespace {

using fixture_values::Field;

// Replaces chosen library outputs with SetOutput, or passes in a byte that is not valid UTF-8,
// then checks both the returned values and the logged errors. Comparing the complete list of error
// lines also shows which fields are left unchecked.
TEST_F(V4Test, SealListSkipsEmptyItemsAndKeepsInvalidText) {
  // The 8 bytes split into a, b, an empty item and c\xff; the empty one is dropped.
  fixture_.SetOutput("OESV4_GetSealList", 0, std::string("a\0b\0\0c\xff\0", 8));
  SealList seals;
  ASSERT_EQ(plugin_->GetSealList(kSession, &seals), 0);
  EXPECT_EQ(seals, (SealList{"a", "b", "c\xff"}));
  EXPECT_EQ(Lines(kLogInfo).back(), "]");
  EXPECT_EQ(Lines(kLogError), std::vector<std::string>{"c\xff Is Not Valid UTF-8 String"});
}

TEST_F(V4Test, EmptySealListSucceedsWithNoItems) {
  // No bytes at all is a valid answer, not an error.
  fixture_.SetOutput("OESV4_GetSealList", 0, "");
  SealList seals;
  EXPECT_EQ(plugin_->GetSealList(kSession, &seals), 0);
  EXPECT_TRUE(seals.empty());
}

TEST_F(V4Test, CertListChecksItemsWithoutListingThem) {
  // The length 5 is given explicitly because the list holds zero bytes.
  fixture_.SetOutput("OESV4_GetCertList", 0, std::string("c1\0\xfe\0", 5));
  CertList certs;
  ASSERT_EQ(plugin_->GetCertList(kSession, &certs), 0);
  EXPECT_EQ(certs, (CertList{"c1", "\xfe"}));
  EXPECT_EQ(Lines(kLogError), std::vector<std::string>{"\xfe Is Not Valid UTF-8 String"});
  EXPECT_FALSE(Logged(kLogInfo, "c1"));
}

TEST_F(V4Test, SealInfoChecksOnlyItsTextFields) {
  // Output 1 is VenderID (text), output 8 SealSignCert (binary).
  fixture_.SetOutput("OESV4_GetSealInfoById", 1, "V\xff");
  fixture_.SetOutput("OESV4_GetSealInfoById", 8, "C\xff");
  SealInfo info;
  ASSERT_EQ(plugin_->GetSealInfoById(kSession, "S1", &info), 0);
  EXPECT_EQ(info.VenderID, "V\xff");
  EXPECT_EQ(info.SealSignCert, "C\xff");
  // Both fields hold a bad byte, but only VenderID is reported, since the certificate is binary.
  EXPECT_EQ(Lines(kLogError), std::vector<std::string>{"V\xff Is Not Valid UTF-8 String"});
}

TEST_F(V4Test, RawSignInfoChecksVersionTimeAndMethod) {
  // The derived field values carry this byte along, so each checked field becomes invalid text.
  const std::string signature = "\xff";
  RawSignInfo info;
  ASSERT_EQ(plugin_->GetRawSignInfo(kSession, signature, &info), 0);
  // The order of the lines is the order of the checks.
  EXPECT_EQ(Lines(kLogError),
            (std::vector<std::string>{Field("SignVersion", signature) + " Is Not Valid UTF-8 String",
                                      Field("SignTime", signature) + " Is Not Valid UTF-8 String",
                                      Field("SignMethod", signature) + " Is Not Valid UTF-8 String"}));
  EXPECT_EQ(info.SignMethod, Field("SignMethod", signature));
}

TEST_F(V4Test, SignInfoIsNotChecked) {
  SignInfo info;
  // The same byte that gives three errors for GetRawSignInfo gives none here.
  ASSERT_EQ(plugin_->GetSignInfo(kSession, "\xff", &info), 0);
  EXPECT_TRUE(Lines(kLogError).empty());
}

}  // namespace
