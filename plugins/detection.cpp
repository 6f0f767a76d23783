#include "plugins/detection.h"

#include <iostream>
#include <vector>

#include "adapters/v4/oesv4_api.h"
#include "adapters/v4/oesv4_plugin.h"
#include "plugins/sign_wrapper.h"
#include "support/config.h"
#include "support/text.h"

namespace {

// The server's own linker major version; libraries built otherwise only
// earn a warning.
constexpr int kServerLinkerVersion = 14;

extern "C" typedef int32_t(OES_CALL* PFN_OES_GetProviderInfo)(
    unsigned char* name, int32_t* name_len, unsigned char* company, int32_t* company_len,
    unsigned char* version, int32_t* version_len, unsigned char* extend, int32_t* extend_len);

constexpr const char* kGjbExports[] = {"OES_GetSealInfoEx", "OES_VerifyEx",
                                       "OES_RawSignData",   "OES_GetSignCert",
                                       "OES_PrintCheck",    "OES_RegisterDoc"};

void Emit(OESLogFunc log, int level, const std::string& message) {
  if (log != nullptr) log(level, message);
}

// The third output of "OES_GetProviderInfo"; empty when the export is
// missing or its first call fails.
std::string ReadVersionText(CLibrary* library, OESLogFunc log) {
  auto get_info =
      reinterpret_cast<PFN_OES_GetProviderInfo>(library->Resolve("OES_GetProviderInfo"));
  Emit(log, kLogInfo, "OES_GetProviderInfo first begin");
  int32_t lengths[4] = {0, 0, 0, 0};
  int32_t result = kOesNotSupported;
  if (get_info != nullptr) {
    result = get_info(nullptr, &lengths[0], nullptr, &lengths[1], nullptr, &lengths[2], nullptr,
                      &lengths[3]);
  }
  Emit(log, kLogInfo, "OES_GetProviderInfo first end");
  std::cout << "OES_GetProviderInfo first end" << std::endl;
  if (result != 0) return std::string();
  for (int32_t len : lengths) {
    if (len < 0) return std::string();  // a library reporting nonsense
  }

  std::vector<unsigned char> buffers[4];
  const int32_t allocated[4] = {lengths[0], lengths[1], lengths[2], lengths[3]};
  for (int i = 0; i < 4; ++i) buffers[i].assign(static_cast<size_t>(lengths[i]) + 1, 0);
  Emit(log, kLogInfo, "OES_GetProviderInfo second begin");
  get_info(buffers[0].data(), &lengths[0], buffers[1].data(), &lengths[1], buffers[2].data(),
           &lengths[2], buffers[3].data(), &lengths[3]);
  Emit(log, kLogInfo, "OES_GetProviderInfo second end");
  // Never read past what was allocated, whatever the second call reports.
  int32_t version_len = lengths[2];
  if (version_len < 0) version_len = 0;
  if (version_len > allocated[2]) version_len = allocated[2];
  return std::string(reinterpret_cast<const char*>(buffers[2].data()),
                     static_cast<size_t>(version_len));
}

bool IsOneOf(const std::string& text, std::initializer_list<const char*> choices) {
  for (const char* choice : choices) {
    if (text == choice) return true;
  }
  return false;
}

}  // namespace

OesGeneration DetectGeneration(CLibrary* library, const std::string& path, OESLogFunc log) {
  if (library->Resolve("OESV4_GetProtocolVersion") != nullptr) {
    Emit(log, kLogInfo, "The OESPlugin is OESV4: " + path);
    return OesGeneration::kV4;
  }

  bool all_gjb = true;
  for (const char* name : kGjbExports) {
    if (library->Resolve(name) == nullptr) all_gjb = false;  // every one is looked up
  }
  if (all_gjb) {
    Emit(log, kLogInfo, "The OESPlugin is OESGJB: " + path);
    return OesGeneration::kGJB;
  }

  const std::string version = ReadVersionText(library, log);
  bool v2;
  if (IsOneOf(version, {"2", "2.0", "v2", "V2"})) {
    v2 = true;
  } else if (IsOneOf(version, {"3", "3.0", "v3", "V3"})) {
    v2 = false;
  } else {
    v2 = library->Resolve("OES_GetSeal") != nullptr;
  }
  const std::string line = (v2 ? "The OESPlugin is OESV2: " : "The OESPlugin is OESV3 : ") + path;
  Emit(log, kLogInfo, line);
  std::cout << line << std::endl;
  return v2 ? OesGeneration::kV2 : OesGeneration::kV3;
}

std::unique_ptr<CRF_OESPlugin> CreateAdapter(OesGeneration generation) {
  switch (generation) {
    case OesGeneration::kV4:
      return std::make_unique<CRF_OESV4Plugin>();
    case OesGeneration::kV2:
    case OesGeneration::kV3:
    case OesGeneration::kGJB:
      break;
  }
  return nullptr;
}

bool SignWrapper::AddOESPluginPtr(const std::string& library_path) {
  Log(kLogInfo, "AddOESPluginPtr Form " + library_path);
  if (!FileExists(library_path)) {
    Log(kLogError, "NotFind Library: " + library_path);
    return false;
  }
  std::string path = library_path;
  ReplaceAll(path, "\\", "/");
  ReplaceAll(path, "//", "/");
  const std::string file_name = path.substr(path.rfind('/') + 1);

  bool is_pe = false;
  const int linker_version = GetLinkerVersion(path.c_str(), &is_pe);
  if (is_pe && linker_version != kServerLinkerVersion) {
    Log(kLogWarn, FormatString("signwrapper[%d],oes{%s}[%d] Need To be Equal",
                               kServerLinkerVersion, path.c_str(), linker_version));
  }

  auto library = std::make_unique<CLibrary>(path.c_str(), file_name.c_str());
  if (!library->Load()) {
    Log(kLogError, "Load failed,Because: " + library->GetError());
    return false;
  }

  const OesGeneration generation = DetectGeneration(library.get(), path, log_func_);
  std::unique_ptr<CRF_OESPlugin> plugin = CreateAdapter(generation);
  if (!plugin) {
    Log(kLogError, FormatString("No adapter for OES generation %d yet, skipped: %s",
                                static_cast<int>(generation), path.c_str()));
    return false;
  }
  plugin->SetLogFunc(log_func_);
  plugin->SetPath(path);
  if (!plugin->Load(std::move(library))) {
    Log(kLogError, "This OESPlugin loaded error: ");
    return false;  // deleting the adapter unloads the library
  }
  Log(kLogInfo, "This OESPlugin Can Be Loaded: " + plugin->GetName());
  Register(std::move(plugin));
  return true;
}
