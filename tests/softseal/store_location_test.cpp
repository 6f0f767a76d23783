// Where the library finds its seal store when KXOES_SOFTSEAL_STORE is
// unset: beside itself, or where its own plugin.ini's "SealStore" says.

#include "tests/softseal/softseal_fixture.h"

namespace softseal_test {
namespace {

TEST(SoftSealStoreLocation, DefaultFolderOrSealStoreKeyBesideTheLibrary) {
  struct Case {
    const char* ini;         // plugin.ini beside the library copy
    const char* store;       // where the seal is made, relative to it
  };
  const Case cases[] = {
      {"PluinLib1=libsoftseal.so\n", "seals"},
      {"PluinLib1=libsoftseal.so\n  SealStore = my store \n", "my store"},
      {"# SealStore=seals\nSealStore=nested/dir\n", "nested/dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    const std::string dir = ScratchDir();
    const std::string library = CopyLibraryTo(dir);
    ASSERT_NE(library, "");
    WriteFile(dir + "/plugin.ini", c.ini);
    ASSERT_EQ(MakeSeal(dir + "/" + c.store, "located", "p256", kPin), 0);
    ScopedStoreVariable unset("");
    SoftSealLibrary copy;
    ASSERT_TRUE(copy.Load(library));
    std::string list;
    EXPECT_EQ(CallTwice([&](unsigned char* b, int32_t* n) { return copy.OESV4_GetSealList(0, b, n); }, &list), kOk);
    EXPECT_EQ(list, std::string("located\0", 8));
    copy.Unload();
  }
}

}  // namespace
}  // namespace softseal_test
