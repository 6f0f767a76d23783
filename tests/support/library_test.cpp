#include "support/library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/platform.h"
#include "tests/common/temp_dir.h"
#include "tests/common/test_system.h"

namespace {

const std::string kPluginDir =
    std::filesystem::path(KX_COMPANION_PLUGIN_PATH).parent_path().string() + "/";

TEST(CLibraryTest, MissingFile) {
  TempDir dir;
  const std::string path = dir.path() + "absent.so";
  CLibrary library(path.c_str(), "absent.so");
  EXPECT_FALSE(library.Load());
  EXPECT_FALSE(library.GetError().empty());
  EXPECT_FALSE(library.IsLoaded());
}

TEST(CLibraryTest, ErrorsOfResolveAndUnload) {
  CLibrary library(KX_COMPANION_PLUGIN_PATH, KX_COMPANION_PLUGIN_NAME);
  EXPECT_TRUE(library.Unload());  // never loaded
  EXPECT_EQ(library.Resolve("PluginAnswer"), nullptr);
  EXPECT_EQ(library.GetError(), "Library not load");

  ASSERT_TRUE(library.Load()) << library.GetError();
  EXPECT_EQ(library.Resolve("OES_Missing"), nullptr);
  EXPECT_EQ(library.GetError().rfind("OES_Missing Resolve Fail: ", 0), 0u) << library.GetError();
  const std::string previous = library.GetError();
  EXPECT_EQ(library.Resolve(""), nullptr);
  EXPECT_EQ(library.Resolve(nullptr), nullptr);
  EXPECT_EQ(library.GetError(), previous);
  EXPECT_TRUE(library.Unload());
  EXPECT_FALSE(library.IsLoaded());
}

// The plug-in needs a companion beside it, which needs a base library
// there too; none of them is on any search path.
TEST(CLibraryTest, CompanionLibrariesFoundDuringLoadOnly) {
  ASSERT_FALSE(test_system::LibraryOnSearchPath(KX_COMPANION_NAME)) << "folder is on a search path";
  {
    CLibrary library(KX_COMPANION_PLUGIN_PATH, KX_COMPANION_PLUGIN_NAME);
    ASSERT_TRUE(library.Load()) << library.GetError();
    auto answer = reinterpret_cast<int (*)(int)>(library.Resolve("PluginAnswer"));
    ASSERT_NE(answer, nullptr) << library.GetError();
    EXPECT_EQ(answer(21), 2 * 21 + 1000 + 1);
    ASSERT_TRUE(library.Unload()) << library.GetError();
  }
  // Nothing stays loaded, and the folder did not join any search path.
  EXPECT_FALSE(test_system::LibraryIsLoaded(KX_COMPANION_NAME));
  EXPECT_FALSE(test_system::LibraryIsLoaded(KX_COMPANION_BASE_NAME));
  EXPECT_FALSE(test_system::LibraryOnSearchPath(KX_COMPANION_NAME));
}

TEST(CLibraryTest, LoadsWithoutCompanionFolder) {
  // A library of the system needs nothing from a private folder.
  std::string error;
  void* handle = platform::LoadLibrary(test_system::kSystemLibrary, "", &error);
  ASSERT_NE(handle, nullptr) << error;
  EXPECT_NE(platform::ResolveSymbol(handle, test_system::kSystemLibraryExport, &error), nullptr);
  EXPECT_TRUE(platform::UnloadLibrary(handle, &error));
}

// Damaged copies of a real library: reading their dependencies must fail
// quietly, and the load reports the loader's text.
TEST(CLibraryTest, MalformedLibraryFilesFailCleanly) {
  std::ifstream in(KX_COMPANION_PLUGIN_PATH, std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  ASSERT_GT(original.size(), 4096u);
  TempDir dir;
  std::vector<std::string> damaged;
  for (size_t length : {4ul, 16ul, 52ul, 64ul, 200ul, 1000ul}) {
    damaged.push_back(original.substr(0, length));
  }
  for (size_t eighth = 1; eighth < 8; ++eighth) {
    damaged.push_back(original.substr(0, original.size() * eighth / 8));
  }
  // Every header field that steers the reading set to all ones.
  for (size_t offset = 16; offset < 64; offset += 2) {
    std::string copy = original;
    copy[offset] = copy[offset + 1] = '\xFF';
    damaged.push_back(copy);
  }
  for (size_t i = 0; i < damaged.size(); ++i) {
    const std::string path = dir.WriteFile("damaged" + std::to_string(i) + ".so", damaged[i]);
    std::string error;
    void* handle = platform::LoadLibrary(path, kPluginDir, &error);
    if (handle != nullptr) {
      platform::UnloadLibrary(handle, &error);
    } else {
      EXPECT_FALSE(error.empty()) << "case " << i;
    }
  }
}

// A cut-off companion is left alone; the plug-in then misses it.
TEST(CLibraryTest, TruncatedCompanionFailsCleanly) {
  TempDir dir;
  auto copy = [&](const std::string& name, bool truncate) {
    std::ifstream in(kPluginDir + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (truncate) bytes.resize(bytes.size() / 2);
    return dir.WriteFile(name, bytes);
  };
  const std::string plugin = copy(KX_COMPANION_PLUGIN_NAME, false);
  copy(KX_COMPANION_NAME, true);
  copy(KX_COMPANION_BASE_NAME, false);
  CLibrary library(plugin.c_str(), KX_COMPANION_PLUGIN_NAME);
  EXPECT_FALSE(library.Load());
  if (test_system::kLoaderNamesFailedDependency) {
    EXPECT_NE(library.GetError().find(KX_COMPANION_NAME), std::string::npos) << library.GetError();
  } else {
    EXPECT_FALSE(library.GetError().empty());
  }
}

TEST(GetLinkerVersionTest, FileShapes) {
  std::string pe(0x100, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  pe[0x3C] = static_cast<char>(0x80);  // e_lfanew, little-endian
  pe[0x80 + 0x1A] = 14;
  std::string far_header = pe;
  far_header[0x3F] = 0x7F;  // header offset beyond the end of the file

  const struct {
    const char* what;
    std::string bytes;
    int version;
    bool is_pe;
  } cases[] = {
      {"PE file", pe, 14, true},
      {"shorter than 64 bytes", pe.substr(0, 40), 0, true},
      {"header beyond the end", far_header, 0, true},
      {"cut before the version byte", pe.substr(0, 0x80 + 0x1A), 0, true},
      {"no MZ signature",
       "\x7F"
       "ELF" +
           std::string(100, '\0'),
       0, false},
      {"empty", "", 0, false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.WriteFile("lib.dll", c.bytes);
    bool is_pe = !c.is_pe;
    EXPECT_EQ(GetLinkerVersion(path.c_str(), &is_pe), c.version) << c.what;
    EXPECT_EQ(is_pe, c.is_pe) << c.what;
  }
  // A library of this build: an ELF file, or on Windows a PE file of GNU
  // ld (linker version 2).
  bool is_pe = !test_system::kLibrariesArePe;
  EXPECT_EQ(GetLinkerVersion(KX_COMPANION_PLUGIN_PATH, &is_pe), test_system::kLibrariesArePe ? 2 : 0);
  EXPECT_EQ(is_pe, test_system::kLibrariesArePe);
  EXPECT_EQ(GetLinkerVersion((dir.path() + "absent.dll").c_str()), 0);
  EXPECT_EQ(GetLinkerVersion(nullptr), 0);
}

}  // namespace
