// The registry's members that fill it: scanning the plug-in folders for
// library files, and detecting, loading and registering one library.

#include <memory>
#include <string>
#include <vector>

#include "adapters/adapter_factory.h"
#include "hosting/probe.h"
#include "plugins/detection.h"
#include "plugins/host_choice.h"
#include "plugins/sign_wrapper.h"
#include "support/binary_width.h"
#include "support/config.h"
#include "support/console.h"
#include "support/library.h"
#include "support/text.h"

namespace {

// The server's own linker major version; libraries built otherwise only
// earn a warning.
constexpr int kServerLinkerVersion = 14;

// One search folder with the label it is announced under.
struct SearchRoot {
  std::string label;
  std::string shown;  // the variable's whole value, or the folder
  std::vector<std::string> folders;
};

std::string WithoutTrailingSlash(std::string path) {
  if (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// The folders scanned, in scanning order.
std::vector<SearchRoot> SearchRoots(const std::string& work_path) {
  const std::string base = WithoutTrailingSlash(work_path);
  const std::string v2_home = GetEnvValue("OESV2_HOME");
  const std::string v4_home = GetEnvValue("OES_HOME");
  return {
      {"\tOESV2_HOME: ", v2_home, SplitString(v2_home, ";")},
      {"\tCurPath_Seal: ", base + "/plugins/seal", {base + "/plugins/seal"}},
      {"\tOES_HOME: ", v4_home, SplitString(v4_home, ";")},
      {"\tCurPath_SealV4: ", base + "/plugins/sealV4", {base + "/plugins/sealV4"}},
  };
}

}  // namespace

std::vector<std::string> SignWrapper::PluginFolders() const {
  std::vector<std::string> folders;
  for (const SearchRoot& root : SearchRoots(work_path_)) {
    folders.insert(folders.end(), root.folders.begin(), root.folders.end());
  }
  return folders;
}

// The folders are walked without the registry's lock; only the path list
// is updated under it.
int32_t SignWrapper::ScanOESPath() {
  if (!scan_enabled_) {
    Log(kLogWarn, "Disnable Scan OES Path");
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return static_cast<int32_t>(library_paths_.size());
  }
  Log(kLogInfo, "Scan OES Path");

  std::vector<std::string> folders;
  for (const SearchRoot& root : SearchRoots(work_path_)) {
    const std::string line = root.label + root.shown;
    WriteConsoleLine(line);
    Log(kLogInfo, line);
    folders.insert(folders.end(), root.folders.begin(), root.folders.end());
  }

  // Only files that exist are found: discovery has checked each already.
  std::vector<std::string> found;
  discovery_.Find(folders, &found);
  // The console's lines go out in one write: a write per library would
  // hand the console over to a waiting request a thousand times, each time
  // on this busy thread's processor.
  std::vector<std::string> lines;
  lines.reserve(found.size());
  for (const std::string& path : found) {
    lines.push_back("\tLibraryFile: " + path);
    Log(kLogInfo, lines.back());
  }
  WriteConsoleLines(lines);
  // Checked against the known paths with the registry unlocked: a request
  // that finds the registry locked sleeps, and is then woken onto this
  // busy thread's processor.  A listing that finds nothing new locks it
  // only to take the set.
  std::shared_ptr<const PathSet> known;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    known = KnownPathsLocked();
  }
  std::vector<std::string> fresh;
  for (const std::string& path : found) {
    if (known->count(path) == 0) fresh.push_back(path);
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!fresh.empty()) {
    // Checked again: the set may have been replaced meanwhile.
    auto paths = std::make_shared<PathSet>(*KnownPathsLocked());
    for (const std::string& path : fresh) {
      if (paths->insert(path).second) library_paths_.push_back(path);
    }
    known_paths_ = std::move(paths);
  }
  return static_cast<int32_t>(library_paths_.size());
}

// Detection and loading run without the registry's lock (the new plug-in
// is nobody else's until Register); only registering takes it.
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

  // With plug-in hosts, the library is loaded and probed in a throwaway
  // host: a library that crashes there is skipped instead of ending us.
  // The host is of the library's width: a 64-bit server has 32-bit
  // libraries served, and probed, by its 32-bit host.
  std::unique_ptr<CLibrary> library;
  OesGeneration generation;
  HostSettings host_settings = host_settings_;
  if (!host_settings.executable.empty()) {
    const HostChoice host = ChooseHost(host_settings.executable, ReadBinaryWidth(path));
    if (host.executable.empty()) {
      const std::string line = "Load failed,Because: " + host.error + ": " + path;
      Log(kLogError, line);
      WriteConsoleLine(line);
      return false;
    }
    host_settings.executable = host.executable;
    const ProbeResult probe =
        ProbeInHost(host_settings.executable, path, log_func_, host_settings.probe_timeout_ms);
    if (!probe.answered) {
      Log(kLogError, probe.message);
      return false;
    }
    if (!probe.loaded) {
      Log(kLogError, "Load failed,Because: " + probe.load_error);
      return false;
    }
    generation = static_cast<OesGeneration>(probe.generation);
  } else {
    library = std::make_unique<CLibrary>(path.c_str(), file_name.c_str());
    if (!library->Load()) {
      Log(kLogError, "Load failed,Because: " + library->GetError());
      return false;
    }
    generation = DetectGeneration(library.get(), path, log_func_);
  }

  std::unique_ptr<CRF_OESPlugin> plugin = CreateAdapter(generation);
  if (!plugin) {
    Log(kLogError, FormatString("No adapter for OES generation %d yet, skipped: %s",
                                static_cast<int>(generation), path.c_str()));
    return false;
  }
  if (!host_settings.executable.empty()) {
    plugin = std::make_unique<HostedPlugin>(generation, host_settings);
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
