// Records exchanged between the RPC handlers and the plug-in adapters.
//
// Every text field is a byte string: exact length, zero bytes allowed, not
// necessarily UTF-8.  Field names are the reply keys they travel under.

#ifndef KXOES_ADAPTERS_RECORDS_H_
#define KXOES_ADAPTERS_RECORDS_H_

#include <cstdint>
#include <string>
#include <vector>

struct SealInfo {
  std::string SealID;
  std::string Version;
  std::string VenderID;
  std::string SealData;
  std::string SealType;
  std::string SealName;
  std::string SealSignCertList;
  std::string ValidStart;
  std::string ValidEnd;
  std::string CreateDate;
  std::string SealSignCert;
  std::string SealSignMethod;
  std::string SealSignature;
  std::string AuthCert;
  std::string AuthDate;
  std::string AuthSignMethod;
  std::string AuthValue;  // filled by the GJB adapter only; never sent
};

struct TimeStampInfo {
  std::string TS_TimeInfo;
  std::string TS_SignCert;
  std::string TS_Content;
  std::string TS_DigestAlg;
  std::string TS_Policy;
  std::string TS_SignValue;
};

// Everything known of one signature: a SealInfo, the signature's own
// fields, then its timestamp.  Usable wherever a SealInfo is expected.
struct SignInfo : SealInfo, TimeStampInfo {
  std::string SignMethod;
  std::string SignValue;
  std::string SignTime;
  std::string DigestValue;
  std::string DigestMethod;
  std::string DocProperty;
  std::string SignCert;
  std::string SignVersion;
};

// A signature without a seal; it has no document property.
struct RawSignInfo : TimeStampInfo {
  std::string SignMethod;
  std::string SignValue;
  std::string SignTime;
  std::string DigestValue;
  std::string DigestMethod;
  std::string SignCert;
  std::string SignVersion;
};

struct SignRequest {
  std::string SealID;
  std::string DocProperty;
  std::string DigestData;
  std::string SignTime;
  std::string SignMethod;
  std::string BMData1;
  std::string BMData2;
  std::string BMData3;
};

struct VerifyRequest {
  std::string SealData;
  std::string DocProperty;
  std::string DigestData;
  std::string SignMethod;
  std::string SignTime;
  std::string SignatureValue;
  std::string PKCS1Param;
  std::string BMData1;
  std::string BMData2;
  std::string BMData3;
  std::string VerifyOutput;  // written back by the GJB adapter; never sent
  bool VerifyOnline = false;
};

struct ImageEntry {
  std::string ImageType;
  std::string ImageData;  // decoded image bytes
  int32_t width = 0;
  int32_t height = 0;
};

using SealList = std::vector<std::string>;
using CertList = std::vector<std::string>;
using ImageList = std::vector<ImageEntry>;

#endif  // KXOES_ADAPTERS_RECORDS_H_
