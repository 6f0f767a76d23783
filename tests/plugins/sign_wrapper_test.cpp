/*
 * Checks the plug-in registry: lookup by name with its fallback, renaming, unloading, listing and
 * the queue of library paths. Providers are mostly put in with Register as NamedPlugin objects, so
 * no library has to be opened. AddLibraryPath only queues a path and GetPluginList is what tries
 * to load it, so the tests call them in that order and read the outcome from names and log lines.
 * The last test hooks into the log callback to act in the middle of a listing.
 */
#include "plugins/sign_wrapper.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "adapters/default_plugin.h"
#include "tests/common/temp_dir.h"
#include "tests/common/log_capture.h"

namespace {

// A registered provider with no library behind it.
class NamedPlugin : public CRF_DefaultPlugin {
 public:
  // The registry finds, lists and compares entries by name and path, so these are set here.
  // Nothing is loaded from the path, which need not exist.
  NamedPlugin(const std::string& name, const std::string& path, int32_t version = 4) {
    SetName(name);
    SetPath(path);
    m_nOESVersion = version;
  }
};

class SignWrapperTest : public testing::Test {
 protected:
  SignWrapperTest() : registry_(std::make_unique<SignWrapper>(dir_.path())) {
    registry_->SetScanEnabled(false);
    registry_->SetLogFunc(LogCapture::Callback);
  }
  TempDir dir_;
  LogCapture log_;
  // Held by pointer so that a test can destroy the registry early and still read the log
  // afterwards.
  std::unique_ptr<SignWrapper> registry_;
};

TEST_F(SignWrapperTest, FreshRegistryServesEveryNameWithTheDefaultPlugin) {
  CRF_OESPlugin* plugin = registry_->FindPlugin("NoSuchProvider");
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->GetName(), "Default");
  EXPECT_EQ(plugin->GetOESVersion(), 0);
  // The failed lookup has left no entry behind under the name that was asked for.
  EXPECT_EQ(registry_->GetPluginList(), std::vector<std::string>{"Default"});
}

TEST_F(SignWrapperTest, ListingWithScanningDisabledLoadsNothing) {
  registry_->GetPluginList();
  EXPECT_TRUE(LogCapture::Has(1, "Disnable Scan OES Path"));
  EXPECT_TRUE(LogCapture::Has(2, "InitOESPath(0) SaveOESPath(0)"));
  EXPECT_TRUE(LogCapture::Has(2, "OESPlugin List Size(1) ["));
  EXPECT_TRUE(LogCapture::Has(2, "\t Default"));
  EXPECT_TRUE(LogCapture::Has(2, "]"));
  // The callback is set only after the registry is constructed, so this line comes from the
  // listing and not from the constructor.
  EXPECT_EQ(LogCapture::Count("Signwrapper Builde "), 1);
}

TEST_F(SignWrapperTest, SecondLookupUsesTheCurrentPlugin) {
  registry_->Register(std::make_unique<NamedPlugin>("Alpha", "/x/alpha.so"));
  EXPECT_EQ(registry_->FindPlugin("Alpha")->GetName(), "Alpha");
  EXPECT_EQ(registry_->FindPlugin("Alpha")->GetName(), "Alpha");
  ASSERT_GE(LogCapture::lines().size(), 2u);
  // The first lookup searches the registry and makes Alpha current; the second is answered by the
  // current plug-in. The fixed indices also require that Register logs nothing before them.
  EXPECT_EQ(LogCapture::lines()[0], std::make_pair(2, std::string("OESPlugin: Alpha")));
  EXPECT_EQ(LogCapture::lines()[1], std::make_pair(2, std::string("current OESPlugin is Alpha")));
}

TEST_F(SignWrapperTest, UnloadingTheCurrentPluginFallsBackToDefault) {
  registry_->Register(std::make_unique<NamedPlugin>("Alpha", "/x/alpha.so"));
  // Makes Alpha the current plug-in. Unloading must clear that too, or the next lookup would
  // return an object that has been destroyed.
  registry_->FindPlugin("Alpha");
  EXPECT_TRUE(registry_->UnLoadOESPlugin("Alpha"));
  // This text is logged for an unload that succeeds as well: the call above returned true.
  EXPECT_TRUE(LogCapture::Has(2, "UnLoadOESPlugin Error: Alpha"));
  EXPECT_EQ(registry_->FindPlugin("Alpha")->GetName(), "Default");
  EXPECT_FALSE(registry_->UnLoadOESPlugin("Alpha"));
}

TEST_F(SignWrapperTest, UnloadingDefaultRecreatesItOnNextNeed) {
  // Lists first, so that there is a default plug-in to unload.
  registry_->GetPluginList();
  EXPECT_TRUE(registry_->UnLoadOESPlugin("Default"));
  EXPECT_EQ(registry_->FindPlugin("x")->GetName(), "Default");
  EXPECT_EQ(registry_->GetPluginList(), std::vector<std::string>{"Default"});
}

TEST_F(SignWrapperTest, NamesComeInAscendingByteOrder) {
  for (const char* name : {"zeta", "Alpha", "beta", "Zulu"}) {
    registry_->Register(std::make_unique<NamedPlugin>(name, std::string("/x/") + name));
  }
  // Capitals have lower byte values than small letters, so "Zulu" comes before "beta". "Default"
  // is sorted in with the others and has no fixed place.
  EXPECT_EQ(registry_->GetPluginList(),
            (std::vector<std::string>{"Alpha", "Default", "Zulu", "beta", "zeta"}));
}

TEST_F(SignWrapperTest, EachListingShowsTheRegistryAsItIsNow) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(registry_->GetPluginList(), Names{"Default"});
  registry_->Register(std::make_unique<NamedPlugin>("Alpha", "/x/alpha.so"));
  // LoadedNames leaves the default plug-in out, although the listing before has just shown it;
  // GetPluginList includes it.
  EXPECT_EQ(registry_->LoadedNames(), Names{"Alpha"});
  EXPECT_EQ(registry_->GetPluginList(), (Names{"Alpha", "Default"}));
  registry_->UnLoadOESPlugin("Default");  // the listing brings it back
  EXPECT_EQ(registry_->GetPluginList(), (Names{"Alpha", "Default"}));
  registry_->UnLoadOESPlugin("Alpha");
  EXPECT_EQ(registry_->LoadedNames(), Names{});
  EXPECT_EQ(registry_->GetPluginList(), Names{"Default"});
}

TEST_F(SignWrapperTest, ClashingNameIsRenamedWithTheObjectAddress) {
  registry_->Register(std::make_unique<NamedPlugin>("Alpha", "/a/alpha.so"));
  auto second = std::make_unique<NamedPlugin>("Alpha", "/b/alpha.so");
  // Taken before the move below, which leaves second null. The "%p" text differs between C
  // libraries, so the expected name is formatted here instead of written out.
  const std::string address = [&] {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%p", static_cast<void*>(second.get()));
    return std::string(buf);
  }();
  registry_->Register(std::move(second));
  const std::string renamed = "Alpha_" + address;
  // The new name has to reach both the registry's key and the plug-in's own GetName().
  EXPECT_EQ(registry_->FindPlugin(renamed)->GetName(), renamed);
  EXPECT_EQ(registry_->FindPlugin(renamed)->GetPath(), "/b/alpha.so");
  EXPECT_TRUE(LogCapture::Has(
      1, "This OESPlugin(Alpha) Has Be Loaded: /b/alpha.so,OESName ReName(" + renamed + ")"));
}

TEST_F(SignWrapperTest, AddedPathIsTriedOnceWhenTheListGrows) {
  const std::string missing = dir_.path() + "missing.so";
  EXPECT_EQ(registry_->AddLibraryPath(missing), 0);
  registry_->GetPluginList();
  // The first number counts the queued paths, the second those an earlier listing has been
  // through. 1 against 0 starts a load; 1 against 1, in the second listing, does not.
  EXPECT_TRUE(LogCapture::Has(2, "InitOESPath(1) SaveOESPath(0)"));
  EXPECT_TRUE(LogCapture::Has(2, "AddOESPluginPtr Form " + missing));
  EXPECT_TRUE(LogCapture::Has(0, "NotFind Library: " + missing));
  // Emptied so that the count below covers the second listing alone. A path that failed to load is
  // not tried again.
  LogCapture::Clear();
  registry_->GetPluginList();
  EXPECT_TRUE(LogCapture::Has(2, "InitOESPath(1) SaveOESPath(1)"));
  EXPECT_EQ(LogCapture::Count("AddOESPluginPtr Form "), 0);
}

TEST_F(SignWrapperTest, RegisteredPathIsNotLoadedTwice) {
  registry_->Register(std::make_unique<NamedPlugin>("Alpha", dir_.path() + "alpha.so"));
  // No such file exists, which does not matter: the path is compared with those of the registered
  // plug-ins before any load.
  registry_->AddLibraryPath(dir_.path() + "alpha.so");
  registry_->GetPluginList();
  EXPECT_TRUE(LogCapture::Has(2, "The OES(" + dir_.path() + "alpha.so) IsLoad Ignore"));
  EXPECT_EQ(LogCapture::Count("AddOESPluginPtr Form "), 0);
}

TEST_F(SignWrapperTest, DestructionLogsItsTwoLines) {
  registry_->Register(std::make_unique<NamedPlugin>("Alpha", "/x/alpha.so"));
  registry_.reset();
  EXPECT_TRUE(LogCapture::Has(2, "Signwrapper Unload All Lib"));
  EXPECT_TRUE(LogCapture::Has(2, "Signwrapper Destroy End"));
}

// While a listing walks the plug-in folders and loads libraries, other
// requests still reach their plug-ins: from inside the scan (its log
// lines), another thread leases a plug-in and must not have to wait.
std::function<void(const std::string&)> g_on_scan_line;

// A plain function that passes each line to the global hook, so that a test can install a lambda
// with captures. While the hook is empty, lines are dropped.
void ScanLogCallback(int, std::string message) {
  if (g_on_scan_line) g_on_scan_line(message);
}

TEST(SignWrapperListing, RequestsAreNotHeldUpByAScan) {
  TempDir dir;
  dir.WriteFile("plugins/seal/a/plugin.ini", "PluinLib1=missing.so\n");
  SignWrapper registry(dir.path());
  registry.SetLogFunc(ScanLogCallback);
  registry.Register(std::make_unique<NamedPlugin>("Alpha", "/x/alpha.so"));

  std::vector<std::string> answered_during;
  std::vector<std::thread> others;  // joined after the listing, answered or not
  g_on_scan_line = [&](const std::string& line) {
    // Acts only at the start of the scan and at each load attempt. Other lines, including any from
    // the leasing thread, return before touching the two vectors, which have no lock.
    if (line != "Scan OES Path" && line.rfind("AddOESPluginPtr Form ", 0) != 0) return;
    // Shared with the thread, because after a timeout the thread may set its answer when this call
    // has long returned.
    auto answer = std::make_shared<std::promise<std::string>>();
    std::future<std::string> answered = answer->get_future();
    others.emplace_back([&registry, answer] {
      answer->set_value(registry.LeasePlugin("Alpha")->GetName());
    });
    // If the listing held a lock that the lease needs, the lease could not finish before this
    // callback returns. The limit of 5 seconds turns that deadlock into a missing entry, which
    // fails the comparison at the end.
    if (answered.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
      // 14 characters keep "Scan OES Path" (13) whole and cut a load line to "AddOESPluginPt",
      // which leaves out its varying path.
      answered_during.push_back(line.substr(0, 14) + ":" + answered.get());
    }
  };
  // Gives the listing one load attempt, logged before the missing file is noticed. The library
  // named in the ini does not exist either and is skipped by the scan, so a single such line is
  // expected.
  registry.AddLibraryPath(dir.path() + "elsewhere/missing.so");
  registry.GetPluginList();
  // registry is declared before the vectors and so is destroyed after them, logging as it goes.
  // The hook must be empty by then, as it refers to those vectors.
  g_on_scan_line = nullptr;
  for (std::thread& other : others) other.join();
  EXPECT_EQ(answered_during,
            (std::vector<std::string>{"Scan OES Path:Alpha", "AddOESPluginPt:Alpha"}));
}

}  // namespace
