// A stream's side of the transport: the host's writes taken and
// acknowledged, ours sent one at a time as the host takes them, and its end
// from either side.
#include "transport.h"

namespace sim::adb {
namespace {

// Writes of a stream taken from the host before its service reads them: a
// host pushing a file need not wait for the file service to be scheduled
// for each message (at most this many times the agreed payload size).
constexpr size_t kBufferedWrites = 4;

}  // namespace

bool Stream::Deliver(std::string payload) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return true;
    // The host waits for our OKAY before it writes again.
    if (unacknowledged_ > 0) return false;
    input_.push_back(std::move(payload));
    changed_.notify_all();
    // A few writes wait here while the service works: the host may send
    // the next meanwhile. Beyond that, the OKAY waits for the service.
    if (input_.size() > kBufferedWrites) {
      ++unacknowledged_;
      return true;
    }
  }
  return connection_->Send(kOkay, local_, remote_);
}

void Stream::Acknowledged() {
  std::lock_guard<std::mutex> lock(mu_);
  can_send_ = true;
  changed_.notify_all();
}

void Stream::Closed() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return;
    closed_ = true;
    changed_.notify_all();
  }
  OnClosed();
}

bool Stream::Answered(uint32_t remote) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (remote_ != 0) return false;
    // An OKAY without the host's id answers nothing.
    if (remote == 0) return true;
    if (!closed_) {
      remote_ = remote;
      can_send_ = true;
      changed_.notify_all();
    }
  }
  if (remote_ == 0) {
    // Given up on just now: the host's end closes too.
    connection_->Forgive(local_);
    connection_->Send(kClse, local_, remote);
    return true;
  }
  Begin();
  return true;
}

bool Stream::Waiting() {
  std::lock_guard<std::mutex> lock(mu_);
  return remote_ == 0 && !closed_;
}

bool Stream::Read(std::string* payload) {
  {
    std::unique_lock<std::mutex> held(mu_);
    changed_.wait(held, [this] { return closed_ || !input_.empty(); });
    if (input_.empty()) return false;
    *payload = std::move(input_.front());
    input_.pop_front();
    // A closed stream's host waits for no OKAY.
    if (unacknowledged_ == 0 || closed_) return true;
    --unacknowledged_;
  }
  return connection_->Send(kOkay, local_, remote_);
}

bool Stream::Write(const std::string& bytes) {
  size_t limit = connection_->max_payload();
  for (size_t at = 0; at < bytes.size(); at += limit) {
    {
      std::unique_lock<std::mutex> held(mu_);
      changed_.wait(held, [this] { return closed_ || can_send_; });
      if (closed_) return false;
      can_send_ = false;
    }
    if (!connection_->Send(kWrte, local_, remote_, bytes.substr(at, limit))) return false;
  }
  return true;
}

void Stream::Finish() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    input_.clear();
    if (closed_) return;
    closed_ = true;
    changed_.notify_all();
  }
  // A stream the host never answered has no id of the host's to close yet.
  if (remote_ != 0) connection_->Send(kClse, local_, remote_);
  else connection_->GaveUp(local_);
  connection_->Forget(local_);
  OnClosed();
}

bool Stream::IsClosed() {
  std::lock_guard<std::mutex> lock(mu_);
  return closed_;
}

}  // namespace sim::adb
