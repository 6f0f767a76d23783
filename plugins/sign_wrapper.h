// SignWrapper: the registry that owns every loaded plug-in.
//
// Plug-ins are found and loaded lazily: GetPluginList scans the plug-in
// folders and loads what is new.  Lookups of names that are not registered
// fall back to the default plug-in.  Detection runs in this process; with
// hosting switched on, the adapter and its library run in a plug-in host.
//
// Thread-safe: the registry has a lock of its own, held while it looks up,
// registers or unloads, never while folders are scanned, libraries loaded
// or a plug-in's operation runs.  Requests use plug-ins through leases
// (LeasePlugin).

#ifndef KXOES_PLUGINS_SIGN_WRAPPER_H_
#define KXOES_PLUGINS_SIGN_WRAPPER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "adapters/oes_plugin.h"
#include "hosting/hosted_plugin.h"
#include "plugins/discovery.h"

// One plug-in held for the length of a request: it outlives an unload
// meanwhile, and a plug-in loaded into this process (which may keep
// unguarded state) is used by one lease at a time.  A hosted plug-in
// serialises its own calls, so leases of different hosted plug-ins run side
// by side; leases of the default plug-in, which has no state, never wait.  Take at most one lease at a time per thread.
class PluginLease {
 public:
  PluginLease() = default;
  PluginLease(std::shared_ptr<CRF_OESPlugin> plugin, std::unique_lock<std::mutex> in_process)
      : in_process_(std::move(in_process)), plugin_(std::move(plugin)) {}

  CRF_OESPlugin* get() const { return plugin_.get(); }
  CRF_OESPlugin* operator->() const { return plugin_.get(); }
  explicit operator bool() const { return plugin_ != nullptr; }

 private:
  // Declared first so that it is released last, after the plug-in.
  std::unique_lock<std::mutex> in_process_;
  std::shared_ptr<CRF_OESPlugin> plugin_;
};

class SignWrapper {
 public:
  // work_path: the executable's folder with "/" separators and a trailing
  // "/"; empty means the folder of the running executable.
  explicit SignWrapper(const std::string& work_path = "");
  ~SignWrapper();
  SignWrapper(const SignWrapper&) = delete;
  SignWrapper& operator=(const SignWrapper&) = delete;

  void SetScanEnabled(bool enabled) { scan_enabled_ = enabled; }
  void SetLogFunc(OESLogFunc func) { log_func_ = func; }
  // Libraries loaded from now on run in plug-in hosts (HostedPlugin); by
  // default they are loaded into this process.
  void HostInProcesses(HostSettings settings) { host_settings_ = std::move(settings); }

  // The plug-in registered under name, else the default plug-in.
  CRF_OESPlugin* FindPlugin(const std::string& name);
  // The same, held for a request.
  PluginLease LeasePlugin(const std::string& name);
  // Scans, loads new libraries, and lists every registered name in order.
  std::vector<std::string> GetPluginList();
  // The names registered now, "Default" left out; scans and loads nothing.
  std::vector<std::string> LoadedNames() const;
  // Queues a library for loading at the next GetPluginList; returns 0.
  int32_t AddLibraryPath(const std::string& path);
  // Unloads and deletes the plug-in; false when no such name is registered.
  bool UnLoadOESPlugin(const std::string& name);

  // The folders discovery scans (whether or not scanning is on): those of
  // OESV2_HOME, plugins/seal, those of OES_HOME, plugins/sealV4.
  std::vector<std::string> PluginFolders() const;
  // Discovery: adds new library files of the plug-in folders to the path
  // list; returns the number of known paths.  One scan at a time:
  // GetPluginList runs it under its listing lock.
  int32_t ScanOESPath();
  // Detection and loading of one library; true when registered.
  bool AddOESPluginPtr(const std::string& path);

  // Registers an adapter that is already loaded (tests, and the loader).
  // Renames it when its name is taken.
  void Register(std::unique_ptr<CRF_OESPlugin> plugin);

  const std::vector<std::string>& library_paths() const { return library_paths_; }
  const std::string& work_path() const { return work_path_; }

 private:
  void Log(int level, const std::string& message) const;
  void EnsureDefault();
  // Whether a registered plug-in was loaded from path.
  bool IsLoaded(const std::string& path) const;
  std::shared_ptr<CRF_OESPlugin> Find(const std::string& name);
  // Find's lookup under the registry lock; *line is the line Find logs.
  std::shared_ptr<CRF_OESPlugin> FindLocked(const std::string& name, std::string* line);

  using PathSet = std::unordered_set<std::string>;
  // known_paths_ and names_, made again if they are out of date; the
  // caller holds the registry lock.
  std::shared_ptr<const PathSet> KnownPathsLocked() const;
  std::shared_ptr<const std::vector<std::string>> NamesLocked() const;

  // Recursive: loading registers, and the public members call each other.
  mutable std::recursive_mutex mutex_;
  // One listing (scan and load) at a time; requests do not wait for it.
  std::mutex listing_mutex_;
  // Remembers the plug-in folders between scans; used by one scan at a time.
  LibraryDiscovery discovery_;
  std::mutex in_process_calls_;
  bool scan_enabled_ = true;
  CRF_OESPlugin* current_ = nullptr;
  std::map<std::string, std::shared_ptr<CRF_OESPlugin>> plugins_;
  std::vector<std::string> library_paths_;
  // Copies of the registry's contents for listings and the health check,
  // taken under the lock and read after unlocking it, so that a listing of
  // a thousand libraries holds the lock for moments only.  Each is
  // replaced, never changed; null when it must be made again.
  mutable std::shared_ptr<const PathSet> known_paths_;             // library_paths_
  mutable std::shared_ptr<const std::vector<std::string>> names_;  // plugins_' names
  int32_t save_oes_path_ = 0;  // paths known when loading last ran
  OESLogFunc log_func_ = nullptr;
  std::string work_path_;
  HostSettings host_settings_;  // no executable: libraries load in-process
};

#endif  // KXOES_PLUGINS_SIGN_WRAPPER_H_
