/*
 * Builds a temporary seal store once per test program, loads the library under test and wraps its
 * exports for the tests. A global gtest environment makes the three seals, sets the store variable
 * and loads the library, in that order; after the last test it unloads the library and deletes the
 * folder. That state sits in file-wide variables, so Lib, StoreDir and ScratchDir are of use only
 * once the environment has run. Seals are made and unlocked by running the seal tool as a separate
 * process, while signing, digests and messages go through Lib and the header's CallTwice.
 */
#include "tests/softseal/softseal_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/platform.h"
#include "tests/common/test_process.h"
#include "tests/common/test_system.h"
#include "tests/softseal/openssl_oracle.h"

namespace softseal_test {

const char kPin[] = "right-pin-123";
const char kOtherPin[] = "other-pin-456";

namespace {

std::string g_root;   // everything the tests write lives below here
std::string g_store;
SoftSealLibrary g_lib;
int g_scratch_count = 0;

// Runs once around all tests. After a fatal failure in SetUp, gtest runs none of them.
class StoreEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    const std::string folder = test_system::MakeTemporaryFolder();
    ASSERT_NE(folder, "");
    // Cuts off the separator that ends the folder's name, since the paths built from g_root add
    // their own slash.
    g_root = folder.substr(0, folder.size() - 1);
    g_store = g_root + "/store";
    ASSERT_EQ(MakeSeal(g_store, "sm2seal", "sm2", kPin), 0);
    ASSERT_EQ(MakeSeal(g_store, "p256seal", "p256", kPin), 0);
    ASSERT_EQ(MakeSeal(g_store, "zother", "sm2", kOtherPin), 0);
    // Set before the library is loaded, so the library sees the test store no matter when it reads
    // the variable.
    test_system::SetVariable("KXOES_SOFTSEAL_STORE", g_store);
    ASSERT_TRUE(g_lib.Load(SOFTSEAL_LIBRARY));
  }
  void TearDown() override {
    // Unloaded before its store is deleted.
    g_lib.Unload();
    std::error_code ignored;
    // g_root is empty if SetUp got no folder. The error_code overload keeps a failed clean-up from
    // throwing.
    if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
  }
};

// Registered during static initialisation, before RUN_ALL_TESTS starts. gtest takes ownership of
// the object and deletes it.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new StoreEnvironment);

}  // namespace

// Goes on after a missing export, so that one run names all that are missing. When it returns
// false for that reason the library is still loaded and Unload is still needed.
bool SoftSealLibrary::Load(const std::string& path) {
  std::string error;
  handle = platform::LoadLibrary(path, "", &error);
  if (handle == nullptr) {
    ADD_FAILURE() << "loading " << path << ": " << error;
    return false;
  }
  bool ok = true;
// Expanded once for each name in SOFTSEAL_TEST_EXPORTS: the name serves as the member, as part of
// its PFN_ type and, quoted, as the symbol to look up.
#define SOFTSEAL_TEST_RESOLVE(name)                                      \
  name = reinterpret_cast<PFN_##name>(platform::ResolveSymbol(handle, #name, nullptr)); \
  if (name == nullptr) {                                                 \
    ADD_FAILURE() << #name << " is not exported";                        \
    ok = false;                                                          \
  }
  SOFTSEAL_TEST_EXPORTS(SOFTSEAL_TEST_RESOLVE)
#undef SOFTSEAL_TEST_RESOLVE
  return ok;
}

// A second call does nothing, because handle is null by then. The resolved pointers keep their old
// values and must not be called any more.
void SoftSealLibrary::Unload() {
  if (handle != nullptr) platform::UnloadLibrary(handle, nullptr);
  handle = nullptr;
}

const SoftSealLibrary& Lib() { return g_lib; }
const std::string& StoreDir() { return g_store; }

// The counter makes each call return a new folder: scratch1, scratch2 and so on, without a closing
// slash.
std::string ScratchDir() {
  const std::string dir = g_root + "/scratch" + std::to_string(++g_scratch_count);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string CopyLibraryTo(const std::string& dir) {
  const std::string copy = dir + "/" + std::filesystem::path(SOFTSEAL_LIBRARY).filename().string();
  std::error_code error;
  // Reports an error if the target already exists, so each copy needs a folder of its own.
  std::filesystem::copy_file(SOFTSEAL_LIBRARY, copy, error);
  return error ? "" : copy;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

namespace {

// The command line carries only the name of the variable; the PIN itself travels in the child's
// environment.
int RunMkseal(std::vector<std::string> args, const std::string& pin) {
  args.insert(args.end(), {"--pin-env", "SOFTSEAL_TEST_PIN"});
  return test_process::Run(MKSEAL_TOOL, args, {{"SOFTSEAL_TEST_PIN", pin}});
}

}  // namespace

int MakeSeal(const std::string& store, const std::string& id, const std::string& algorithm,
             const std::string& pin, const std::vector<std::string>& extra_args) {
  // The sign info test expects exactly this "Seal " plus id as the seal's name.
  std::vector<std::string> args = {"--store", store, "--id", id, "--name", "Seal " + id,
                                   "--type", "Test type", "--algorithm", algorithm};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  return RunMkseal(args, pin);
}

int UnlockSeal(const std::string& store, const std::string& id, const std::string& pin) {
  return RunMkseal({"unlock", "--store", store, "--id", id}, pin);
}

std::string SealCertDer(const std::string& seal_id) {
  return CertificateDer(g_store + "/" + seal_id + "/cert.pem");
}

// The code of the call is dropped; if the library refuses, the message is empty and the caller's
// text search fails.
std::string ErrorMessage(int32_t code, int32_t session) {
  std::string message;
  CallTwice([&](unsigned char* b, int32_t* n) { return Lib().OESV4_GetErrMessage(session, code, b, n); },
            &message);
  return message;
}

// Checks the shape alone: a "d" stands for any digit and other characters for themselves.
// "9999/99/99 99:99:99" passes, as no ranges are checked.
bool IsTimeText(const std::string& text) {
  const std::string shape = "dddd/dd/dd dd:dd:dd";
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

ScopedStoreVariable::ScopedStoreVariable(const std::string& store) {
  const char* saved = getenv("KXOES_SOFTSEAL_STORE");
  // Copied at once, because changing the environment may invalidate the pointer from getenv.
  saved_ = saved == nullptr ? std::string() : saved;
  if (store.empty()) {
    test_system::RemoveVariable("KXOES_SOFTSEAL_STORE");
  } else {
    test_system::SetVariable("KXOES_SOFTSEAL_STORE", store);
  }
}

ScopedStoreVariable::~ScopedStoreVariable() {
  // StoreEnvironment sets the variable before any test runs, so saved_ holds a store to go back
  // to. Nested scopes unwind in reverse order.
  test_system::SetVariable("KXOES_SOFTSEAL_STORE", saved_);
}

// A failed open is recorded but does not end the test, since ASSERT macros cannot be used in a
// constructor.
Session::Session() { EXPECT_EQ(Lib().OESV4_OpenSession(&id_), 0); }
Session::~Session() { Lib().OESV4_CloseSession(id_); }

int32_t Session::Login(const std::string& pin) const {
  return Lib().OESV4_Login(id_, Bytes(pin), Len(pin));
}

namespace {

// Serves both signing exports, which take the same arguments. Both calls must get identical input,
// as the second fetches the signature whose length the first reported.
int32_t SignWith(PFN_OESV4_Sign fn, int32_t session, const std::string& seal_id,
                 const std::string& doc_property, const std::string& digest, std::string* signature) {
  return CallTwice(
      [&](unsigned char* b, int32_t* n) {
        return fn(session, Bytes(seal_id), Len(seal_id), Bytes(doc_property), Len(doc_property),
                  Bytes(digest), Len(digest), b, n);
      },
      signature);
}

}  // namespace

int32_t Sign(int32_t session, const std::string& seal_id, const std::string& doc_property,
             const std::string& digest, std::string* signature) {
  return SignWith(Lib().OESV4_Sign, session, seal_id, doc_property, digest, signature);
}

int32_t RawSign(int32_t session, const std::string& seal_id, const std::string& doc_property,
                const std::string& digest, std::string* signature) {
  return SignWith(Lib().OESV4_RawSign, session, seal_id, doc_property, digest, signature);
}

int32_t Verify(const std::string& digest, const std::string& signature, int32_t session) {
  // One call is enough here: the result is the return code and there is no output buffer to size.
  return Lib().OESV4_Verify(session, Bytes(digest), Len(digest), Bytes(signature), Len(signature), 0);
}

int32_t Digest(const std::string& method, const std::string& data, std::string* digest,
               int32_t session) {
  return CallTwice(
      [&](unsigned char* b, int32_t* n) {
        return Lib().OESV4_Digest(session, Bytes(data), Len(data), Bytes(method), Len(method), b, n);
      },
      digest);
}

}  // namespace softseal_test
