#include "plugins/sign_wrapper.h"

#include <iostream>

#include "adapters/default_plugin.h"
#include "support/config.h"
#include "support/text.h"

namespace {
constexpr const char* kDefaultName = "Default";

// A hosted plug-in serialises its own calls and the default plug-in has no
// state to guard; a library loaded into this process may keep unguarded
// state, so its calls take turns.
bool CallsTakeTurns(CRF_OESPlugin* plugin) {
  return plugin != nullptr && dynamic_cast<HostedPlugin*>(plugin) == nullptr &&
         dynamic_cast<CRF_DefaultPlugin*>(plugin) == nullptr;
}
}  // namespace

SignWrapper::SignWrapper(const std::string& work_path) : work_path_(work_path) {
  if (work_path_.empty()) work_path_ = GetModuleDir("KxOESServer.exe");
  ReplaceAll(work_path_, "\\", "/");
  std::cout << "WorkPath: " << work_path_ << std::endl;
}

SignWrapper::~SignWrapper() {
  current_ = nullptr;
  for (auto& entry : plugins_) entry.second.reset();  // each unloads its library
  Log(kLogInfo, "Signwrapper Unload All Lib");
  plugins_.clear();
  library_paths_.clear();
  Log(kLogInfo, "Signwrapper Destroy End");
}

void SignWrapper::Log(int level, const std::string& message) const {
  if (log_func_ != nullptr) log_func_(level, message);
}

void SignWrapper::EnsureDefault() {
  if (plugins_.count(kDefaultName) != 0) return;
  auto plugin = std::make_shared<CRF_DefaultPlugin>();
  plugin->SetLogFunc(log_func_);
  plugins_[plugin->GetName()] = std::move(plugin);
  names_.reset();
}

std::shared_ptr<CRF_OESPlugin> SignWrapper::Find(const std::string& name) {
  // The line is written after the registry is unlocked: requests would
  // otherwise queue on the registry for each other's log writes.
  std::string line;
  std::shared_ptr<CRF_OESPlugin> found = FindLocked(name, &line);
  if (!line.empty()) Log(kLogInfo, line);
  return found;
}

std::shared_ptr<CRF_OESPlugin> SignWrapper::FindLocked(const std::string& name,
                                                       std::string* line) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = plugins_.find(name);
  if (current_ != nullptr && current_->GetName() == name && it != plugins_.end() &&
      it->second.get() == current_) {
    *line = "current OESPlugin is " + name;
    return it->second;
  }
  if (it != plugins_.end()) {
    *line = "OESPlugin: " + name;
    current_ = it->second.get();
    return it->second;
  }
  EnsureDefault();
  it = plugins_.find(kDefaultName);
  if (it == plugins_.end()) {
    current_ = nullptr;
    return nullptr;
  }
  current_ = it->second.get();
  return it->second;
}

CRF_OESPlugin* SignWrapper::FindPlugin(const std::string& name) { return Find(name).get(); }

PluginLease SignWrapper::LeasePlugin(const std::string& name) {
  std::shared_ptr<CRF_OESPlugin> plugin = Find(name);
  std::unique_lock<std::mutex> in_process(in_process_calls_, std::defer_lock);
  if (CallsTakeTurns(plugin.get())) in_process.lock();
  return PluginLease(std::move(plugin), std::move(in_process));
}

std::vector<std::string> SignWrapper::LoadedNames() const {
  std::shared_ptr<const std::vector<std::string>> all;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    all = NamesLocked();
  }
  std::vector<std::string> names;
  for (const std::string& name : *all) {
    if (name != kDefaultName) names.push_back(name);
  }
  return names;
}

std::vector<std::string> SignWrapper::GetPluginList() {
  // Listings run one at a time, so their lines stay together; the registry
  // itself is locked only around what touches it, never while folders are
  // walked or libraries loaded, so other requests are not held up.
  std::lock_guard<std::mutex> listing(listing_mutex_);
  Log(kLogInfo, FormatString("Signwrapper Builde %s", __DATE__));
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    EnsureDefault();
  }

  const int32_t count = ScanOESPath();
  std::vector<std::string> paths;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Log(kLogInfo, FormatString("InitOESPath(%d) SaveOESPath(%d)", count, save_oes_path_));
    if (count > save_oes_path_) {
      save_oes_path_ = count;
      paths = library_paths_;
    }
  }
  for (const std::string& path : paths) {
    if (IsLoaded(path)) {
      Log(kLogInfo, FormatString("The OES(%s) IsLoad Ignore", path.c_str()));
      continue;
    }
    AddOESPluginPtr(path);
  }

  std::shared_ptr<const std::vector<std::string>> names;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    names = NamesLocked();
  }
  // Logged after unlocking: with many libraries this is many lines.
  Log(kLogInfo, FormatString("OESPlugin List Size(%ld) [", static_cast<long>(names->size())));
  for (const std::string& name : *names) Log(kLogInfo, "\t " + name);
  Log(kLogInfo, "]");
  return *names;
}

std::shared_ptr<const SignWrapper::PathSet> SignWrapper::KnownPathsLocked() const {
  if (!known_paths_) {
    known_paths_ = std::make_shared<PathSet>(library_paths_.begin(), library_paths_.end());
  }
  return known_paths_;
}

std::shared_ptr<const std::vector<std::string>> SignWrapper::NamesLocked() const {
  if (!names_) {
    auto names = std::make_shared<std::vector<std::string>>();
    names->reserve(plugins_.size());
    for (const auto& entry : plugins_) names->push_back(entry.first);
    names_ = std::move(names);
  }
  return names_;
}

bool SignWrapper::IsLoaded(const std::string& path) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const auto& entry : plugins_) {
    if (entry.second->GetPath() == path) return true;
  }
  return false;
}

int32_t SignWrapper::AddLibraryPath(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  library_paths_.push_back(path);
  known_paths_.reset();
  return 0;
}

bool SignWrapper::UnLoadOESPlugin(const std::string& name) {
  std::shared_ptr<CRF_OESPlugin> unloaded;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (current_ != nullptr && current_->GetName() == name) current_ = nullptr;
    auto it = plugins_.find(name);
    if (it == plugins_.end()) return false;
    Log(kLogInfo, FormatString("UnLoadOESPlugin Error: %s", name.c_str()));
    unloaded = std::move(it->second);
    plugins_.erase(it);
    names_.reset();
  }
  // Outside the lock: a hosted plug-in waits for its call in flight.  The
  // adapter's destructor unloads its library, here or when the last lease
  // ends.
  unloaded.reset();
  return true;
}

void SignWrapper::Register(std::unique_ptr<CRF_OESPlugin> plugin) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  names_.reset();
  const std::string name = plugin->GetName();
  if (plugins_.count(name) == 0) {
    plugins_[name] = std::move(plugin);
    return;
  }
  const std::string new_name =
      FormatString("%s_%p", name.c_str(), static_cast<void*>(plugin.get()));
  plugin->SetName(new_name);
  Log(kLogWarn, FormatString("This OESPlugin(%s) Has Be Loaded: %s,OESName ReName(%s)",
                             name.c_str(), plugin->GetPath().c_str(), new_name.c_str()));
  plugins_[new_name] = std::move(plugin);
}
