// Plug-in administration methods.

#include <filesystem>

#include "rpc/access_policy.h"
#include "tests/common/temp_dir.h"
#include "tests/common/test_system.h"
#include "tests/rpc/handler_harness.h"

namespace rpc_test {
namespace {

namespace fs = std::filesystem;

// A wrapper on a folder that does not exist, with scanning off, gives a registry nobody has
// filled. "Default" is still listed, so that plug-in needs neither a scan nor a Register call. The
// local service is handed to Run because the fixture's own registry already holds "Fake".
TEST_F(HandlerTest, GetOESPluginsWithOnlyTheDefaultPlugin) {
  SignWrapper fresh("/nonexistent-kxoes-test/");
  fresh.SetScanEnabled(false);
  OesService service;
  service.registry = &fresh;
  const Outcome outcome = Run(HandleGetOESPlugins, IRPCParams(), &service);
  EXPECT_EQ(outcome.reply, std::vector<std::string>{"=bytes:'{\\x0A\\x09\"0\" : \"Default\"\\x0A}'"});
  EXPECT_EQ(outcome.out, "OES_XmlRpcEngine::GetOESPlugins\n");
  EXPECT_EQ(outcome.log, std::vector<std::string>{"INFO Default"});

  const Outcome info = Run(HandleGetOESInfo, IRPCParams(), &service);
  // Leaving out "Default" empties the listing, but the reply still carries one entry, an empty
  // list, rather than no entry at all.
  EXPECT_EQ(info.reply, std::vector<std::string>{ListEntry({})});
  EXPECT_EQ(info.out, "OES_XmlRpcEngine::GetOESInfo\n");
}

// "Vorune_OES" is left out of GetOESPlugins only, leaving a gap in the
// positions; GetOESInfo leaves out "Default" only.
TEST_F(HandlerTest, ProviderListingsSkipTheirOwnName) {
  // The second argument is the generation, which GetOESInfo later reports as OESVersion. With the
  // fixture's "Fake" the order becomes Default 0, Fake 1, Vorune_OES 2, Zeta 3, so the skipped
  // name still uses up position 2 and still gets its INFO line.
  registry_->Register(std::make_unique<FakePlugin>("Vorune_OES", 2));
  registry_->Register(std::make_unique<FakePlugin>("Zeta", 3));
  // With the check on, names that are valid UTF-8 must add no ERROR line to the log compared
  // below.
  service_.check_utf8 = 1;
  const Outcome plugins = Run(HandleGetOESPlugins, IRPCParams());
  EXPECT_EQ(plugins.reply,
            std::vector<std::string>{"=bytes:'{\\x0A\\x09\"0\" : \"Default\",\\x0A\\x09\"1\" : "
                                     "\"Fake\",\\x0A\\x09\"3\" : \"Zeta\"\\x0A}'"});
  EXPECT_EQ(plugins.log, (std::vector<std::string>{"INFO Default", "INFO Fake",
                                                   "INFO Vorune_OES", "INFO Zeta"}));

  const Outcome info = Run(HandleGetOESInfo, IRPCParams());
  // Builds the record expected for one plug-in. Company and path follow from the name by the rules
  // in FakePlugin's constructor, so only name and generation vary: "Zeta" with 3 gives
  // "/plugins/Zeta/oes.so" and the version as the quoted text "3".
  auto describe = [](const std::string& name, int generation) {
    return "{\n\t\"Company\" : \"" + name + " Company\",\n\t\"OESName\" : \"" + name +
           "\",\n\t\"OESPath\" : \"/plugins/" + name + "/oes.so\",\n\t\"OESVersion\" : \"" +
           std::to_string(generation) + "\"\n}";
  };
  EXPECT_EQ(info.reply, std::vector<std::string>{ListEntry(
                            {describe("Fake", 4), describe("Vorune_OES", 2), describe("Zeta", 3)})});
}

TEST_F(HandlerTest, GetOESPluginsChecksNamesForUtf8) {
  // The byte 0xFE cannot occur anywhere in UTF-8, so this one-byte name is bound to fail the
  // check. The ERROR line follows the name's own INFO line, which shows that the name is logged
  // before the verdict on it.
  registry_->Register(std::make_unique<FakePlugin>("\xFE"));
  service_.check_utf8 = 1;
  const Outcome outcome = Run(HandleGetOESPlugins, IRPCParams());
  EXPECT_EQ(outcome.log, (std::vector<std::string>{"INFO Default", "INFO Fake", "INFO \xFE",
                                                   "ERROR \xFE Is Not Valid UTF-8 String"}));
}

// The cases share one registry and run in order. The first queues its path, and the two refused
// requests must leave exactly that entry behind, which is why all three expect the same queue. A
// path sent as bytes is refused just like an absent one. Code 0 means the path was queued, not
// that a library was loaded.
TEST_F(HandlerTest, StartOESPluginQueuesThePath) {
  const struct {
    const char* name;
    IRPCParams request;
    int32_t code;
    std::vector<std::string> queued;
  } cases[] = {
      {"path", Request({{"OESPluginPath", Txt("/no/such/oes.so")}}), 0, {"/no/such/oes.so"}},
      {"absent", Request({}), -1, {"/no/such/oes.so"}},
      {"bytes", Request({{"OESPluginPath", Bin("/other.so")}}), -1, {"/no/such/oes.so"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(HandleStartOESPlugin, c.request);
    EXPECT_EQ(outcome.reply, std::vector<std::string>{IntEntry("StatusCode", c.code)});
    EXPECT_EQ(outcome.out,
              "OES_XmlRpcEngine::StartOESPluginBegin\nOES_XmlRpcEngine::StartOESPluginEnd\n");
    EXPECT_EQ(registry_->library_paths(), c.queued);
  }
}

// A root with a library in it, and beside it what must stay out: a folder
// whose name starts with the root's, a library outside, a link out.
class PluginRootsTest : public HandlerTest {
 protected:
  // The base set-up comes first so that the policy written to service_ at the end is what the
  // tests run with.
  void SetUp() override {
    HandlerTest::SetUp();
    // The temporary folder may itself be reached through a link. Without resolving it here, the
    // paths the tests expect would differ from the real paths that end up in the queue.
    base_ = fs::canonical(dir_.path());
    for (const char* file : {"plugins/v4/oes.so", "plugins-evil/oes.so", "outside.so"}) {
      dir_.WriteFile(file, "not a library");
    }
    // Where this system makes no links for this user, link.so is missing:
    // refused all the same.
    test_system::MakeSymbolicLink((base_ / "outside.so").string(),
                                  (base_ / "plugins" / "v4" / "link.so").string());
    // Switches on the root check. HandlerTest's own StartOESPlugin test does not set this flag,
    // and there a path outside any root is queued.
    service_.admin.restrict_start_plugin = true;
    // As the engine keeps them: real paths, with "/".
    service_.admin.plugin_roots = RealFolders({(base_ / "plugins").string()});
  }

  TempDir dir_;
  fs::path base_;
};

// Paths are judged by where they lead, not by how they are spelled. "plugins/v4/../v4/oes.so"
// resolves to a file below the root and is taken, while "plugins/../outside.so" begins with the
// root's text but leads out and is refused. A missing file and the root folder itself are refused
// too, since neither is a file below a root.
TEST_F(PluginRootsTest, StartOESPluginTakesOnlyFilesBelowTheRoots) {
  const std::string inside = (base_ / "plugins" / "v4" / "oes.so").string();
  // The queue holds paths with "/", while string() uses the system's own separator. The two texts
  // differ on Windows, so the request and the expected queue entry are built separately.
  const std::string queued = (base_ / "plugins" / "v4" / "oes.so").generic_string();
  const struct {
    std::string path;
    bool taken;
  } cases[] = {
      {inside, true},
      {(base_ / "plugins" / "v4" / ".." / "v4" / "oes.so").string(), true},
      {(base_ / "plugins-evil" / "oes.so").string(), false},
      {(base_ / "plugins" / ".." / "outside.so").string(), false},
      {(base_ / "plugins" / "v4" / "link.so").string(), false},
      {(base_ / "plugins" / "v4" / "missing.so").string(), false},
      {(base_ / "plugins").string(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Outcome outcome = Run(HandleStartOESPlugin, Request({{"OESPluginPath", Txt(c.path)}}));
    if (c.taken) {
      EXPECT_EQ(outcome.reply, std::vector<std::string>{IntEntry("StatusCode", 0)});
      EXPECT_TRUE(outcome.log.empty());
      // The real path is queued, whatever was asked.
      EXPECT_EQ(registry_->library_paths().back(), queued);
    } else {
      // Reply and log both quote the path exactly as the caller sent it, not its resolved form, so
      // the expected texts are built from c.path.
      EXPECT_EQ(outcome.reply,
                StatusEntries(-1, "not a library below the server's plug-in roots: " + c.path));
      EXPECT_EQ(outcome.log, std::vector<std::string>{
                                 "ERROR StartOESPlugin refused: " + c.path +
                                 " is not a file below a plug-in root (RestrictStartOESPlugin=1)"});
    }
  }
  // Checked after the loop to prove that no refusal queued anything. The two accepted spellings
  // leave the same real path twice, so the queue does not merge duplicates.
  EXPECT_EQ(registry_->library_paths(), (std::vector<std::string>{queued, queued}));
}

// Calls the permission check directly instead of going through Run, because the caller's context
// is what varies. With the policy off even a missing context passes. With it on, a missing context
// is refused like an anonymous one and logged as "unknown".
TEST_F(HandlerTest, AdminCallsNeedTheTokenOnlyWhenThePolicySaysSo) {
  IRequestContext anonymous{"127.0.0.1:4242", false};
  IRequestContext authenticated{"127.0.0.1:4243", true};
  const struct {
    const char* name;
    bool require_token;
    const IRequestContext* caller;
    bool permitted;
    std::string log;
  } cases[] = {
      {"policy off", false, &anonymous, true, ""},
      {"policy off, no context", false, nullptr, true, ""},
      {"authenticated", true, &authenticated, true, ""},
      {"anonymous", true, &anonymous, false,
       "ERROR CloseOESPlugin refused for 127.0.0.1:4242: the request did not carry the access token "
       "(AdminRequiresToken=1)"},
      {"no context", true, nullptr, false,
       "ERROR CloseOESPlugin refused for unknown: the request did not carry the access token "
       "(AdminRequiresToken=1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.admin.require_token = c.require_token;
    // Drops the lines logged before this case, so that the comparison below sees only what this
    // one call logged.
    TakeLogLines();
    IRPCParams reply;
    EXPECT_EQ(AdminCallPermitted(service_, "CloseOESPlugin", c.caller, &reply), c.permitted);
    // A permitted call must leave the reply untouched, since the real handler still has to fill
    // it. A refused one gets the complete status entries.
    EXPECT_EQ(Describe(reply), c.permitted ? std::vector<std::string>{}
                                           : StatusEntries(-1, "CloseOESPlugin needs the "
                                                               "server's access token"));
    EXPECT_EQ(TakeLogLines(), c.log.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{c.log});
  }
}

// Names are compared with case, so "fake" does not find "Fake", and an empty name is an error
// rather than a way to address the default plug-in. "Default" itself can be unloaded, which the
// list check after the loop relies on.
TEST_F(HandlerTest, CloseOESPluginMatchesExactNames) {
  const struct {
    const char* name;
    std::vector<std::string> reply;
    std::vector<std::string> log;
  } cases[] = {
      {"fake", StatusEntries(-1, "No Find OESName: fake"), {}},
      {"", StatusEntries(-1, "No Find OESName: "), {}},
      {"Default", StatusEntries(0, ""), {"INFO UnLoad Default"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(HandleCloseOESPlugin, Request({{"OESName", Txt(c.name)}}));
    EXPECT_EQ(outcome.reply, c.reply);
    EXPECT_EQ(outcome.log, c.log);
    EXPECT_EQ(outcome.out, "");
  }
  // The registry makes a new default plug-in when it next needs one.
  EXPECT_EQ(registry_->GetPluginList(), (std::vector<std::string>{"Default", "Fake"}));

  // Cleared before the call, not after it, so that no code running after the unload can follow the
  // pointer.
  fake_ = nullptr;  // deleted by the unload
  const Outcome closed = Run(HandleCloseOESPlugin, Request({{"OESName", Txt("Fake")}}));
  EXPECT_EQ(closed.reply, StatusEntries(0, ""));
  // FindPlugin answers an unknown name with the default plug-in. The unload therefore shows in the
  // name of what comes back, not in a null pointer.
  EXPECT_EQ(registry_->FindPlugin("Fake")->GetName(), "Default");
}

// The function name is the request's first value and the provider is looked up by key. An unknown
// provider must give false even though "Fake" exports the same function, so the question may not
// drift to another plug-in.
TEST_F(HandlerTest, HasFuncAsksTheFirstValueByPosition) {
  fake_->exports = {"OES_Sign"};
  const struct {
    const char* name;
    std::string function;
    const char* provider;
    bool found;
  } cases[] = {
      {"exported", "OES_Sign", "Fake", true},
      {"not exported", "OES_Verify", "Fake", false},
      {"unknown provider", "OES_Sign", "Nobody", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The unnamed value has to be added before the keyed one. In the opposite order the provider's
    // name would come first and be taken for the function name.
    IRPCParams request;
    request.AddValue(Txt(c.function));
    request.AddKeyValue("OESName", Txt(c.provider));
    const Outcome outcome = Run(HandleHasFunc, request);
    EXPECT_EQ(outcome.reply, std::vector<std::string>{c.found ? "=bool:true" : "=bool:false"});
    EXPECT_EQ(outcome.out, "OES_XmlRpcEngine::HasFunc\n");
  }
  // Only the struct: its first member is the first value.
  const Outcome keyed = Run(HandleHasFunc, Request({{"OESName", Txt("Fake")}}));
  // The single member serves twice: "Fake" picks the provider and is also the function name it is
  // asked for.
  EXPECT_EQ(keyed.calls, (std::vector<FakeCall>{{"HasExport", {"Fake"}}}));

  IRPCParams request;
  request.AddValue(Txt("OES_Sign"));
  request.AddKeyValue("OESName", Txt("Nobody"));
  // Without an adapter the answer is still a plain false, and only the log tells that the provider
  // was not found.
  const Outcome missing = Run(HandleHasFunc, request, &no_registry_);
  EXPECT_EQ(missing.reply, std::vector<std::string>{"=bool:false"});
  EXPECT_EQ(missing.log, std::vector<std::string>{"ERROR No Find OESName: Nobody"});
}

// StatusCode counts only as an integer: Num(42) asks for "message of 42", while the text "42" is
// read as 0 and gives "message of 0". Session is read from text, "9" becoming 9, and without it 0
// is passed and no session line is logged. An unknown provider yields an empty message, but having
// no adapter at all yields the "No Find" text.
TEST_F(HandlerTest, GetErrorMessageRepliesTheMessageOnly) {
  const struct {
    const char* name;
    IRPCParams request;
    // A null pointer makes Run use the fixture's service_, whose registry holds "Fake".
    OesService* service;
    std::vector<std::string> reply;
    std::vector<FakeCall> calls;
    std::vector<std::string> log;
  } cases[] = {
      {"found", Request({{"OESName", Txt("Fake")}, {"Session", Txt("9")}, {"StatusCode", Num(42)}}),
       nullptr, {TextEntry("StatusMsg", "message of 42")},
       {{"GetErrMessage", {"9", "42", ""}}}, {"ERROR Session: 9"}},
      {"no session, code as text", Request({{"OESName", Txt("Fake")}, {"StatusCode", Txt("42")}}),
       nullptr, {TextEntry("StatusMsg", "message of 0")}, {{"GetErrMessage", {"0", "0", ""}}}, {}},
      {"unknown provider", Request({{"OESName", Txt("Nobody")}, {"StatusCode", Num(42)}}),
       nullptr, {TextEntry("StatusMsg", "")}, {}, {}},
      {"no adapter", Request({{"OESName", Txt("Nobody")}, {"StatusCode", Num(42)}}),
       &no_registry_, {TextEntry("StatusMsg", "No Find OESName: Nobody")}, {},
       {"ERROR No Find OESName: Nobody"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(HandleGetErrorMessage, c.request, c.service);
    EXPECT_EQ(outcome.reply, c.reply);
    EXPECT_EQ(outcome.calls, c.calls);
    EXPECT_EQ(outcome.log, c.log);
    EXPECT_EQ(outcome.out, "");
  }
}

// The reply has no entries at all, not even a status, and the plug-in named in the request is not
// called.
TEST_F(HandlerTest, ShutDownServerRepliesNothing) {
  const Outcome outcome = Run(HandleShutDownServer, Request({{"OESName", Txt("Fake")}}));
  EXPECT_TRUE(outcome.reply.empty());
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(outcome.calls.empty());
}

}  // namespace
}  // namespace rpc_test
