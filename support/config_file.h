// Where the server's configuration file "KxOESServer.conf" is.
//
// The file beside the executable wins whenever it exists.  An installed
// server (its folder is PREFIX/KX_INSTALL_SERVER_DIR/, "lib/kxoes-server"
// by default) otherwise reads the file of its prefix's configuration
// folder: /etc/kxoes-server/ for the prefix /usr (and ROOT/etc/kxoes-server/
// for ROOT/usr, an unpacked package), PREFIX/etc/kxoes-server/ for any
// other prefix.

#ifndef KXOES_SUPPORT_CONFIG_FILE_H_
#define KXOES_SUPPORT_CONFIG_FILE_H_

#include <string>

// folder: the executable's folder, ending with "/" (or empty: the current
// directory).  The path to read keys from; when neither file exists,
// folder + "KxOESServer.conf", so that every key reads empty.
std::string ConfigFilePath(const std::string& folder);

#endif  // KXOES_SUPPORT_CONFIG_FILE_H_
