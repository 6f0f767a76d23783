// kxoes seals, seal-info, seal-image

#include <CLI/CLI.hpp>

#include <iostream>

#include "tools/kxoes/cli_error.h"
#include "tools/kxoes/commands.h"
#include "tools/kxoes/empty_store_hint.h"
#include "tools/kxoes/files.h"
#include "tools/kxoes/reply_format.h"
#include "tools/kxoes/reply_values.h"

namespace kxoes {

namespace {

// One object serves all three commands. Each command fills the fields it offers and the others
// keep their defaults, so seal_data_file stays empty unless --seal-data is given.
struct SealOptions {
  LoginOptions login;
  std::string user_id;
  std::string seal_id;
  std::string seal_data_file;
  std::string output;
  int reg_flag = 0;
  bool json = false;
};

// A provider without per-user lists answers "not supported", and its own
// message for that code speaks of whatever else it lacks.
IRPCParams CallUserSealList(ProviderSession* session, const std::string& user_id) {
  IRPCParams request = session->NewRequest();
  request.AddKeyValue("UserID", IRPCValue::Text(user_id));
  // Plain Call leaves the status to this function, which must look for kNotSupported before the
  // general check below turns it into an ordinary failure.
  IRPCParams reply = session->Call("GetUserSealList", request);
  const ReplyStatus status = ReadStatus(reply);
  if (status.present && status.code == kNotSupported) {
    throw CliError(kExitFailed, session->provider() +
                                    " has no per-user seal list (GetUserSealList: status " +
                                    std::to_string(status.code) +
                                    "); without --user-id, 'kxoes seals' lists all its seals");
  }
  // Other failures keep the provider's message: code 5 without a text ends as "GetUserSealList
  // failed: no message (status 5)".
  RequireSuccess(reply, "GetUserSealList");
  return reply;
}

int ListSeals(ProviderSession* session, const SealOptions& options) {
  // The identifiers are the items of the first list in the reply. A reply without a list gives
  // none and is handled like an empty one.
  const std::vector<std::string> ids = ReplyList(
      options.user_id.empty() ? session->CallChecked("GetSealList", session->NewRequest())
                              : CallUserSealList(session, options.user_id));
  std::cout << (options.json ? FormatIdListJson(ids) : FormatIdList(ids));
  // The hint goes to standard error, so standard output holds just the list or the JSON. An empty
  // list for one user gets no hint, as it says nothing about the seals of others.
  if (ids.empty() && options.user_id.empty()) {
    std::cerr << EmptySealListHint(session->connection(), session->provider());
  }
  return kExitOk;
}

int ShowSealInfo(ProviderSession* session, const SealOptions& options) {
  IRPCParams request = session->NewRequest();
  // Seal data wins when both are given; the identifier is then not sent.
  if (!options.seal_data_file.empty()) {
    request.AddKeyValue("SealData", IRPCValue::Bytes(ReadWholeFile(options.seal_data_file)));
  } else if (!options.seal_id.empty()) {
    request.AddKeyValue("SealID", IRPCValue::Text(options.seal_id));
  } else {
    // The parser accepts the command without either input, since each is optional there, so the
    // check has to be made here.
    throw CliError(kExitUsage, "seal-info needs a seal identifier or --seal-data");
  }
  const IRPCParams reply = session->CallChecked("GetSealInfo", request);
  std::cout << (options.json ? FormatRecordJson(reply) : FormatRecord(reply));
  return kExitOk;
}

int SaveSealImage(ProviderSession* session, const SealOptions& options) {
  IRPCParams request = session->NewRequest();
  request.AddKeyValue("RegFlag", IRPCValue::Int(options.reg_flag));
  // The identifier goes as a byte value here but as text in ShowSealInfo. The kind is part of the
  // request, so keep the two apart when sharing code.
  request.AddKeyValue("SealID", IRPCValue::Bytes(options.seal_id));
  const IRPCParams reply = session->CallChecked("GetSealImage", request);
  const std::string picture = ReplyBytes(reply, "SealPictureData");
  WriteWholeFile(options.output, picture);
  // The size is optional in the reply. A missing width or height is reported as 0, while the
  // picture itself is written as received.
  const IRPCValue* width = reply.GetMap("SealPictureWidth");
  const IRPCValue* height = reply.GetMap("SealPictureHeight");
  ReportStream(options.output) << ReplyBytes(reply, "SealPictureType") << " picture "
                               << (width != nullptr ? width->GetInt() : 0) << "x"
                               << (height != nullptr ? height->GetInt() : 0) << ", "
                               << picture.size() << " bytes written to "
                               << OutputName(options.output) << "\n";
  return kExitOk;
}

}  // namespace

void AddSealCommands(CLI::App* app, const GlobalOptions* global, Commands* commands) {
  // The options below bind to fields of this object, and parsing fills them after this function
  // has returned. The object must therefore outlive this call, which is why it is shared and
  // handed on with each command.
  auto options = std::make_shared<SealOptions>();
  CLI::App* seals = app->add_subcommand("seals", "List the provider's seal identifiers");
  seals->add_option("--user-id", options->user_id, "Only this user's seals (GetUserSealList)");
  AddJsonFlag(seals, &options->json);
  AddSessionCommand(seals, global, options, false, ListSeals, commands);

  CLI::App* info = app->add_subcommand("seal-info", "Show what the provider knows of a seal");
  // Not marked as required, so that "seal-info --seal-data FILE" parses; ShowSealInfo refuses a
  // call with neither.
  info->add_option("seal", options->seal_id, "Seal identifier");
  info->add_option("--seal-data", options->seal_data_file,
                   "Describe the seal data in this file instead (as GetSeal gives it)");
  AddJsonFlag(info, &options->json);
  AddSessionCommand(info, global, options, false, ShowSealInfo, commands);

  CLI::App* image = app->add_subcommand("seal-image", "Save a seal's picture to a file");
  image->add_option("seal", options->seal_id, "Seal identifier")->required();
  image->add_option("-o,--output", options->output,
                    "File to write the picture to ('-': standard output)")
      ->required();
  // The help shows the value the field holds at this moment, so a new default belongs in
  // SealOptions.
  image->add_option("--reg-flag", options->reg_flag, "Render flag passed to the provider")
      ->capture_default_str();
  AddSessionCommand(image, global, options, false, SaveSealImage, commands);
}

}  // namespace kxoes
