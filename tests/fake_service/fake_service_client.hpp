// The fake's controls over its control API, for a fake running in another
// process (fake-lumva-service). Failed control calls throw std::runtime_error.
#pragma once

#include "fake_service/fake_control.hpp"

namespace fake {

class FakeServiceClient final : public FakeControl {
 public:
  explicit FakeServiceClient(int port);

  int port() const { return port_; }
  std::string base_url() const override;

  void queue_action(const Action& action) override;
  void queue_policy(const Policy& policy) override;
  void queue_next(const std::optional<Action>& action, const std::optional<Policy>& policy) override;
  void queue_raw_next(const std::string& body) override;
  std::size_t pending_nexts() const override;
  void set_next_hold(std::chrono::milliseconds hold) override;

  void set_pairing(const PairingScript& script) override;
  void set_tokens(const std::vector<std::string>& tokens) override;
  void add_token(const std::string& token) override;
  void set_file(const std::string& action_id, const std::string& bytes) override;

  void misbehave(const std::string& path, const Misbehaviour& how) override;
  void behave(const std::string& path) override;
  void release_holds() override;
  void set_page_script(const std::string& script) override;

  std::vector<Request> requests() const override;
  std::vector<ResultCall> results() const override;
  std::vector<ProgressCall> progress_calls() const override;
  std::vector<UploadCall> uploads() const override;
  std::vector<UnpairCall> unpairs() const override;
  std::vector<StreamCall> streams() const override;
  void clear_log() override;

  std::optional<ResultCall> wait_for_result(const std::string& action_id, Clock::time_point deadline) override;
  std::optional<ProgressCall> wait_for_progress(const std::string& action_id, Clock::time_point deadline) override;
  std::optional<UploadCall> wait_for_upload(const std::string& action_id, Clock::time_point deadline) override;
  bool wait_for_requests(const std::string& path, std::size_t count, Clock::time_point deadline) override;
  bool wait_for_unpairs(std::size_t count, Clock::time_point deadline) override;
  bool wait_for_streams(std::size_t count, Clock::time_point deadline) override;
  bool wait_for_queue_empty(Clock::time_point deadline) override;

  // Asks a standalone fake to exit.
  void shutdown();

 private:
  int port_;
};

}  // namespace fake
