// HostedPlugin: the server's side of a seal library that runs in a plug-in
// host process (plugin_host.h).  It is a CRF_OESPlugin like any adapter:
// each operation travels to the host with its arguments (operations.h) and
// comes back with its result and outputs; the lines the adapter logs in
// the host arrive first and are written through this plug-in's log
// callback, in order.
//
// Load starts the host, which creates the adapter of the generation and
// loads the library; Unload and the destructor stop it.  A host that ends
// during a call (crash, protocol breach) costs that call kOesHostFailed, a
// call that outlives its deadline kOesHostTimeout (the host is killed);
// either way the event is logged, GetErrMessage answers what happened, and
// the next call starts a new host that loads the library again.  Sessions
// and digest handles of an ended host are refused (kOesUnknownHandle)
// rather than reaching its successor.  A host whose resident memory passes
// its limit after a call (looked at no more than once a millisecond) is
// stopped and likewise restarted at the next call.
//
// Thread-safe: calls are serialised per plug-in (vendor libraries are
// rarely thread-safe); different plug-ins run side by side.

#ifndef KXOES_HOSTING_HOSTED_PLUGIN_H_
#define KXOES_HOSTING_HOSTED_PLUGIN_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "adapters/adapter_factory.h"
#include "adapters/oes_plugin.h"
#include "hosting/handle_map.h"
#include "hosting/host_memory.h"
#include "hosting/operations.h"

class MessageChannel;

struct HostSettings {
  std::string executable;  // the server's own binary, started in host mode
  // KxOESServer.conf: "CallTimeout" (seconds, default 60) and
  // "MemoryLimitMB" (default 4096), each overridable per provider as
  // "<OESName>.CallTimeout" / "<OESName>.MemoryLimitMB".  May be empty.
  std::string config_path;
  // Deadline of detection's probe in a throwaway host.
  int probe_timeout_ms = 60000;
};

class HostedPlugin : public CRF_OESPlugin {
 public:
  HostedPlugin(OesGeneration generation, HostSettings settings);
  ~HostedPlugin() override;

  // The library handle of detection is released: the host loads its own.
  bool Load(std::unique_ptr<CLibrary> library) override;
  void Unload() override;

  // The running host's process id, or -1.
  int host_pid() const;

  bool HasGetSeal() override;
  bool HasExport(const std::string& name) override;
  bool HasFunc(int32_t id) override;
  int32_t Reserved6(int32_t a, int32_t b) override;
  int32_t Reserved7(int32_t a, int32_t b) override;
  int32_t Reserved8(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) override;
  int32_t Reserved9(int32_t a) override;
  int32_t OpenSession(int32_t* session) override;
  int32_t CloseSession(int32_t session) override;
  int32_t GetSealList(int32_t session, SealList* seals) override;
  int32_t GetUserSealList(int32_t session, std::string user_id, SealList* seals) override;
  int32_t GetSeal(int32_t session, std::string seal_id, std::string* seal_data) override;
  int32_t GetSealImageById(int32_t session, std::string seal_id, int32_t render_flag,
                           ImageEntry* image) override;
  int32_t GetSealImage(int32_t session, const std::string& seal_data, int32_t render_flag,
                       std::string* image_data, std::string* image_type, int32_t* width,
                       int32_t* height) override;
  int32_t GetSealInfo(int32_t session, const std::string& signature, SealInfo* info) override;
  int32_t GetSealInfoFromData(int32_t session, const std::string& seal_data,
                              SealInfo* info) override;
  int32_t GetSealInfoById(int32_t session, const std::string& seal_id, SealInfo* info) override;
  int32_t Sign(int32_t session, const SignRequest& request, std::string* signature) override;
  int32_t SetSignState(int32_t session, const std::string& state) override;
  int32_t SignBM(int32_t session, const SignRequest& request, std::string* signature) override;
  int32_t GetSignInfo(int32_t session, const std::string& signature, SignInfo* info) override;
  int32_t GetCertList(int32_t session, CertList* certs) override;
  int32_t GetCert(int32_t session, std::string cert_id, std::string* cert) override;
  int32_t GetImageListById(int32_t session, std::string id, ImageList* images) override;
  int32_t RawSign(int32_t session, const SignRequest& request, std::string* signature) override;
  int32_t Reserved34(int32_t a, int32_t b, int32_t c) override;
  int32_t GetRawSignInfo(int32_t session, const std::string& signature,
                         RawSignInfo* info) override;
  int32_t GetTimeStamp(int32_t session, const std::string& digest,
                       std::string* timestamp) override;
  int32_t VerifyTimeStamp(int32_t session, const std::string& digest,
                          const std::string& timestamp) override;
  int32_t GetTimeStampInfo(int32_t session, const std::string& timestamp,
                           TimeStampInfo* info) override;
  int32_t Verify(int32_t session, VerifyRequest* request) override;
  int32_t VerifyBM(int32_t session, const VerifyRequest& request) override;
  int32_t VerifySignatureInFile(int32_t session, int32_t a, int32_t b, int32_t c) override;
  int32_t GetSignDateTime(int32_t session, std::string* sign_time) override;
  int32_t GetSignMethod(int32_t session, std::string* sign_method) override;
  int32_t GetDigestMethod(int32_t session, std::string* digest_method) override;
  int32_t GetSignImage(int32_t session, const std::string& signature, int32_t render_flag,
                       std::string* image_data, std::string* image_type, int32_t* width,
                       int32_t* height) override;
  int32_t Digest(int32_t session, const std::string& data, std::string digest_method,
                 std::string* digest) override;
  int32_t DigestInit(int32_t session, int32_t* handle, std::string digest_method) override;
  int32_t DigestUpdate(int32_t session, int32_t handle, std::string_view data) override;
  int32_t DigestFinal(int32_t session, int32_t handle, std::string* digest) override;
  int32_t SetOesEnv(int32_t a, int32_t b) override;
  int32_t Logout(int32_t session) override;
  int32_t Login(int32_t session, std::string password, std::string user_name) override;
  int32_t CancelSeal(int32_t session, const unsigned char* signature, int32_t len) override;
  int32_t ProtectSign(int32_t session, const std::string& a, const std::string& b, int32_t flag,
                      std::string* result) override;
  // Answers a failure of this plug-in's own (host ended, deadline, ended
  // session) with its text; any other code is asked of the library.
  std::string GetErrMessage(int32_t session, int32_t code, std::string function_name) override;
  int32_t GetParamNameList(int32_t session, std::string* names) override;
  int32_t SetExtendParam(int32_t session, const std::string& name,
                         const std::string& value) override;
  int32_t PrintCheck(int32_t session, std::string data, intptr_t value) override;
  int32_t RegisterDoc(int32_t session, std::string a, std::string b, std::string c,
                      std::string d, std::string e) override;
  int32_t VerifyCertChains(int32_t session, const std::string& sign_cert, std::string sign_time,
                           bool verify_online, std::string* auth_cert) override;
  int32_t VerifyCertCRL(int32_t session, const std::string& sign_cert, std::string sign_time,
                        std::string* auth_cert, std::string* last_update,
                        std::string* next_update) override;
  int32_t VerifyPKCS1(int32_t session, const VerifyRequest& request) override;

 private:
  // One operation through the host; the failure code (or false, or an
  // empty text) when the host fails.
  template <HostedOp op, typename... A>
  typename Marshal<op>::Result Forward(A&&... values);
  // Maps the session and digest handle of a call to the host's values,
  // keeping the client's numbers; false (with the refusal recorded and
  // logged) when one belongs to an ended host.
  template <HostedOp op, typename Args>
  bool MapHandles(Args& args, int32_t* client_session, int32_t* client_handle);
  // Gives out client numbers for new sessions and handles, forgets ended ones.
  template <HostedOp op, typename Args>
  void RecordHandles(Args& args, int32_t result, int32_t client_session, int32_t client_handle);

  // Starts a host and has it load the library; false (logged) on failure.
  bool StartHost();
  // Asks the host to unload and end, then reaps it.
  void StopHost();
  // Sends a request and waits for its reply (kReply), writing the log lines
  // that come first.  False when the host ended or ran out of time; the
  // host is then gone and the failure recorded.
  bool Exchange(const std::string& request, const char* what, std::string* reply);
  // Kills and reaps the host after a failure during what, logs it and
  // records code with its message for GetErrMessage.
  void EndHost(int32_t code, const char* what, const std::string& cause);
  void RecycleWhenOverLimit();
  // Records this plug-in's own failure of the calling thread's current
  // call, for the GetErrMessage that follows it on the same thread (other
  // requests may reach the same plug-in in between).
  void Refuse(int32_t code, std::string message);
  void ReadLimits(const std::string& name);
  // Logs the lines the host has put in its ring; false when the ring holds
  // what no host writes.
  bool TakeRingLines();

  const OesGeneration generation_;
  const HostSettings settings_;
  int call_timeout_ms_;
  uint64_t memory_limit_bytes_;
  mutable std::mutex mutex_;
  std::unique_ptr<MessageChannel> channel_;
  // Shared with the host: its log lines and channel_'s lanes.  Null when
  // everything comes by the socket.  Outlives channel_.
  std::unique_ptr<HostMemory> memory_;
  std::atomic<int> pid_{-1};
  intptr_t resident_watch_ = -1;  // of the running host
  // The host's size is looked at after a call at most this often.
  static constexpr std::chrono::milliseconds kMemoryCheckInterval{1};
  std::chrono::steady_clock::time_point next_memory_check_;
  bool described_ = false;  // name and versions taken from the first load
  HandleMap sessions_;
  HandleMap digests_;
};

#endif  // KXOES_HOSTING_HOSTED_PLUGIN_H_
