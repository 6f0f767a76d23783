// Configuration reader and the small string and file-system helpers that
// start-up, the registry and discovery share.  Stateless; never log.

#ifndef KXOES_SUPPORT_CONFIG_H_
#define KXOES_SUPPORT_CONFIG_H_

#include <string>
#include <vector>

// Value of key in a key=value file; empty when the file cannot be opened,
// the key is absent or no matching line has the right shape.  White space
// is removed from every line, "#" starts a comment line, the first
// matching line wins, and the key is matched as a prefix.
std::string ReadConfigValue(const std::string& path, const std::string& key);

// Non-empty tokens of text; every character of delims is a delimiter.  An
// empty delimiter set means the NUL byte (used to cut plug-in list buffers).
std::vector<std::string> SplitString(const std::string& text, const std::string& delims);

// Replaces the first occurrence of pattern, from the start, until none is
// left; so "//" -> "/" collapses any run of slashes.  Returns text.
std::string& ReplaceAll(std::string& text, const std::string& pattern,
                        const std::string& replacement);

bool FileExists(const std::string& path);

// Folder of the running executable, ending with "/".  module_name is kept
// for the Windows build, which asks for a named module.
std::string GetModuleDir(const std::string& module_name);

// Value of the environment variable, matched case-sensitively; empty when unset.
std::string GetEnvValue(const std::string& name);

// The system temporary folder + name + "/", created (one level, mode
// 0700) when missing; when that path is not a folder of the server's own
// user, a new private folder beside it (platform::PrivateFolder).
std::string MakeTempDir(const std::string& name);

#endif  // KXOES_SUPPORT_CONFIG_H_
