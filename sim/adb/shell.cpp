// The shell services: "shell,v2,...:" (the shell protocol: stdin, stdout,
// stderr and the exit status in packets), the legacy "shell:" and "exec:"
// (raw bytes). A command runs on the served phone as `phonesim -- sh -c CMD`
// does; with a pseudo-terminal when asked, or, by default, for a shell
// without a command.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

#include "daemon.h"
#include "pump.h"
#include "services.h"

namespace sim::adb {
namespace {

// Writes all of `data` to `fd` (which may be non-blocking); false when the
// reader is gone, or when `give_up` says so meanwhile.
template <typename GiveUp>
bool WriteAll(int fd, const std::string& data, GiveUp give_up) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    pollfd writable = {fd, POLLOUT, 0};
    poll(&writable, 1, 200);
    if (give_up()) return false;
  }
  return true;
}

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

class ShellStream : public PumpedStream {
 public:
  ShellStream(std::shared_ptr<Connection> connection, uint32_t local, uint32_t remote, ShellRequest request)
      : PumpedStream(std::move(connection), local, remote), request_(std::move(request)) {}

  void Begin() override {
    std::string problem = StartCommand();
    if (!problem.empty()) {
      Refuse(problem);
      return;
    }
    StartPumps();
  }

 private:
  // One of the command's outputs, and the shell protocol's id for it.
  struct Output {
    int fd;
    uint8_t id;
  };

  void OnClosed() override { Signal(wake_); }

  // A command that could not start: the reason, as its standard error, and
  // the status 1.
  void Refuse(const std::string& problem) {
    if (request_.v2) {
      Write(EncodeShellPacket(kShellStderr, problem.data(), problem.size()));
      char status = 1;
      Write(EncodeShellPacket(kShellExit, &status, 1));
    } else {
      Write(problem);
    }
    Finish();
  }

  // --- Starting the command.

  // What runs, as whom, with what a phone's shell starts with (the phone
  // adds its PATH and the rest).
  ServedCommand Command(Daemon& daemon, const std::string& device) const {
    ServedCommand command;
    command.argv = !request_.program.empty() ? request_.program
                   : request_.command.empty() ? std::vector<std::string>{"sh"}
                                              : std::vector<std::string>{"sh", "-c", request_.command};
    // Who the daemon runs as runs its shells and file service: root on an
    // eng build and after `adb root`, the shell user otherwise.
    bool root = daemon.RunsAsRoot();
    if (!root) command.user = "shell";
    std::string user = root ? "root" : "shell";
    command.env = {"HOME=/", "TMPDIR=/data/local/tmp", "SHELL=/bin/sh", "USER=" + user, "LOGNAME=" + user,
                   "HOSTNAME=" + device};
    command.cwd = "/";
    return command;
  }

  // A pseudo-terminal for all three streams; a message when there is none.
  std::string OpenTerminal(ServedCommand& command, UniqueFd& child_end, const std::string& device) {
    master_.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    char name[128];
    if (!master_.valid() || grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0 ||
        ptsname_r(master_.get(), name, sizeof name) != 0)
      return "cannot make a terminal\n";
    child_end.Reset(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!child_end.valid()) return "cannot open a terminal\n";
    command.in = command.out = command.err = child_end.get();
    command.controlling_tty = true;
    command.env.push_back("TERM=" + (request_.term.empty() ? std::string("dumb") : request_.term));
    command.env.push_back("PS1=" + device + ":$PWD $ ");
    NonBlocking(master_.get());
    return "";
  }

  // Pipes: standard error apart under the shell protocol only; a message
  // when there are none.
  struct ChildEnds {
    UniqueFd in, out, err;
  };
  std::string OpenPipes(ServedCommand& command, ChildEnds& child) {
    if (!MakePipe(&child.in, &stdin_)) return "cannot make a pipe\n";
    if (!MakePipe(&stdout_, &child.out)) return "cannot make a pipe\n";
    if (request_.v2 && !MakePipe(&stderr_, &child.err)) return "cannot make a pipe\n";
    command.in = child.in.get();
    command.out = child.out.get();
    command.err = request_.v2 ? child.err.get() : !request_.program.empty() ? 2 : child.out.get();
    NonBlocking(stdout_.get());
    if (stderr_.valid()) NonBlocking(stderr_.get());
    return "";
  }

  // The command's streams and the command; a message when it cannot start.
  std::string StartCommand() {
    Daemon& daemon = connection()->daemon();
    std::string device = daemon.Property("ro.product.device", "phonesim");
    ServedCommand command = Command(daemon, device);
    ChildEnds child;
    std::string problem = request_.pty ? OpenTerminal(command, child.in, device) : OpenPipes(command, child);
    if (!problem.empty()) return problem;
    try {
      process_.emplace(daemon.phone().Start(command));
    } catch (const std::exception& error) {
      return std::string("phonesim: ") + error.what() + "\n";
    }
    return "";
  }

  // --- The command's output to the host.

  std::vector<Output> Outputs() const {
    std::vector<Output> outputs;
    if (master_.valid()) outputs.push_back({master_.get(), kShellStdout});
    if (stdout_.valid()) outputs.push_back({stdout_.get(), kShellStdout});
    if (stderr_.valid()) outputs.push_back({stderr_.get(), kShellStderr});
    return outputs;
  }

  // Sends what one output has; false at its end.
  bool Drain(const Output& output) {
    for (;;) {
      ssize_t n = read(output.fd, chunk_.data(), chunk_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return true;
      if (n <= 0) return false;  // the end, or EIO: a terminal nobody holds
      std::string bytes(chunk_.data(), static_cast<size_t>(n));
      if (!Write(request_.v2 ? EncodeShellPacket(output.id, bytes.data(), bytes.size()) : bytes)) return false;
      if (static_cast<size_t>(n) < chunk_.size()) return true;
    }
  }

  // Sends the outputs until the command ends (true) or the stream closes
  // (false); an output at its end is let be.
  bool SendUntilEnd(std::vector<Output>& outputs) {
    while (!IsClosed()) {
      size_t count = outputs.size();
      std::vector<pollfd> watch;
      for (const Output& output : outputs) watch.push_back({output.fd, POLLIN, 0});
      watch.push_back({process_->fd(), POLLIN, 0});
      watch.push_back({wake_.get(), POLLIN, 0});
      if (poll(watch.data(), watch.size(), -1) < 0) continue;
      bool done = (watch[count].revents & POLLIN) != 0;
      for (size_t i = count; i-- > 0;)
        if (watch[i].revents && !Drain(outputs[i])) outputs.erase(outputs.begin() + static_cast<long>(i));
      if (done) return true;
    }
    return false;
  }

  // The host closed the stream while the command runs.
  void LetGo() {
    if (master_.valid()) {
      process_.reset();  // the terminal hung up: its command is killed
      return;
    }
    // The command's input still arrives whole (PumpIn), what it writes from
    // now on fails (a write to a pipe nobody reads ends it), and it ends on
    // its own.
    stdout_.Reset();
    stderr_.Reset();
    pollfd end = {process_->fd(), POLLIN, 0};
    while (poll(&end, 1, -1) < 0 && errno == EINTR) {
    }
    try {
      process_->Wait();
    } catch (const std::exception&) {
      // The phone stopped under it.
    }
    command_ended_ = true;
  }

  // The command ended: what it printed last, its status, the stream's end.
  void SendEnd(const std::vector<Output>& outputs) {
    int status = 128 + SIGKILL;
    try {
      status = process_->Wait();
    } catch (const std::exception&) {
      // The phone stopped or went down under the command: killed, as by a power cut.
    }
    command_ended_ = true;
    // What it printed last is in the pipes already; whatever it left running
    // in the background may go on, unheard, as on a phone.
    for (const Output& output : outputs) Drain(output);
    if (request_.v2) {
      char code = static_cast<char>(status & 0xff);
      Write(EncodeShellPacket(kShellExit, &code, 1));
    }
    Finish();
  }

  // Sends what the command printed, then its status, then ends the stream.
  void PumpOut() override {
    std::vector<Output> outputs = Outputs();
    if (SendUntilEnd(outputs)) SendEnd(outputs);
    else LetGo();
  }

  // --- The host's input to the command.

  // A pipe takes what the host sent even after it closed its side; a
  // terminal that hung up takes nothing more.
  bool GiveUpInput() { return command_ended_.load() || (master_.valid() && IsClosed()); }

  // One piece of the shell protocol: input, its end, or the terminal's size.
  void TakePiece(const ShellPacketReader::Piece& piece, int* in) {
    auto give_up = [this] { return GiveUpInput(); };
    if (piece.id == kShellStdin && *in >= 0) {
      WriteAll(*in, piece.data, give_up);
    } else if (piece.id == kShellCloseStdin && piece.last() && stdin_.valid()) {
      stdin_.Reset();
      *in = -1;
    } else if (piece.id == kShellWindowSize && master_.valid()) {
      if (piece.first()) window_.clear();
      if (window_.size() < 64) window_ += piece.data.substr(0, 64);
      WindowSize size;
      if (piece.last() && ParseWindowSize(window_, &size)) {
        winsize terminal = {size.rows, size.cols, size.x_pixels, size.y_pixels};
        ioctl(master_.get(), TIOCSWINSZ, &terminal);
      }
    }
  }

  // Hands the command what the host types or sends, every byte of it, then
  // the end of its input.
  void PumpIn() override {
    std::string payload;
    ShellPacketReader packets;
    int in = master_.valid() ? master_.get() : stdin_.get();
    while (Read(&payload)) {
      if (!request_.v2) {
        if (in >= 0) WriteAll(in, payload, [this] { return GiveUpInput(); });
        continue;
      }
      packets.Feed(payload.data(), payload.size());
      ShellPacketReader::Piece piece;
      while (packets.Next(&piece)) TakePiece(piece, &in);
    }
    stdin_.Reset();
  }

  ShellRequest request_;
  UniqueFd master_, stdin_, stdout_, stderr_;
  std::atomic<bool> command_ended_{false};  // input for it is let go
  std::optional<ServedPhone::Process> process_;
  std::string chunk_ = std::string(kPumpChunk, '\0');  // PumpOut's
  std::string window_;                                  // PumpIn's: a window size in pieces
};

}  // namespace

bool ParseShellService(const std::string& service, ShellRequest* request) {
  ShellRequest parsed;
  size_t colon = service.find(':');
  if (colon == std::string::npos) return false;
  std::string head = service.substr(0, colon);
  parsed.command = service.substr(colon + 1);
  bool raw = false, pty = false;
  if (head == "exec") {
    raw = true;
  } else {
    size_t comma = head.find(',');
    if (head.substr(0, comma) != "shell") return false;
    while (comma != std::string::npos) {
      size_t next = head.find(',', comma + 1);
      std::string option = head.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
      if (option == "v2") parsed.v2 = true;
      else if (option == "raw") raw = true;
      else if (option == "pty") pty = true;
      else if (option.rfind("TERM=", 0) == 0) parsed.term = option.substr(5);
      // Options of newer hosts that change nothing here are let be.
      comma = next;
    }
  }
  if (raw && pty) return false;
  // Without a choice: a terminal for an interactive shell only.
  parsed.pty = pty || (!raw && parsed.command.empty());
  *request = parsed;
  return true;
}

std::shared_ptr<Stream> OpenShell(const std::shared_ptr<Connection>& connection, uint32_t local, uint32_t remote,
                                  const ShellRequest& request) {
  return std::make_shared<ShellStream>(connection, local, remote, request);
}

}  // namespace sim::adb
