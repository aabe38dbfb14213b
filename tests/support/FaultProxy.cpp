/*
 * Relays TCP bytes between each client accepted on a loopback port and that client's own
 * nonblocking connection to one resolved target, all on a single poll thread that owns every
 * connection and fault setting. Each Connection holds two Directions whose queues of timed chunks
 * are filled by ReadSome and drained by Flush. On each pass Loop flushes, applies the byte-count
 * fault, chooses poll events and a timeout, then services connections, runs queued commands, drops
 * closed connections and accepts new ones. Public controls reach the thread through RunInLoop,
 * which queues a closure, signals an eventfd and blocks until the loop has run it and pruned what
 * it closed.
 */
#include "support/FaultProxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Reading stops while this much waits for a slow reader, so memory stays bounded.
constexpr std::size_t kMaxPending = 1 << 20;

// Reads errno when the error object is built, so callers build it before any cleanup call such as
// close can overwrite errno.
std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error("fault proxy: " + what + ": " + std::strerror(errno));
}

// A reset rather than an orderly close: the peer sees the cut on its next read or write.
void CloseAbortively(int fd) {
  if (fd < 0)
    return;
  // A linger time of zero with the option on makes close discard unsent data and send a reset
  // instead of an orderly FIN.
  linger hard{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(fd);
}

// Turns off Nagle batching so small chunks go out as soon as they are due, and their timing
// follows the configured delay.
void SetNoDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One read's worth of bytes, not to be written before due.
struct Chunk {
  Clock::time_point due;
  std::string bytes;
};

// One direction of a connection: what was read from one side and waits to be written on.
struct Direction {
  std::deque<Chunk> pending;
  // Sum of the sizes of all queued chunks, including the part of the front chunk already sent;
  // Loop compares it with kMaxPending to decide whether to keep reading.
  std::size_t pendingBytes = 0;
  // Bytes of the front chunk already written by partial sends; set back to 0 when that chunk is
  // popped.
  std::size_t frontSent = 0;
  bool eof = false;      // the source closed its sending side
  bool shutDown = false; // and that close was passed on
  bool blocked = false;  // the last write would have blocked
};

} // namespace

struct FaultProxy::Connection {
  int client = -1;
  int server = -1;
  // True until the nonblocking connect to the target reports its outcome; meanwhile nothing is
  // flushed to the server.
  bool connecting = true;
  // Set by a forwarding request cut: the first data then read from the server resets the
  // connection.
  bool cutOnAnswer = false;
  bool closed = false;
  Direction up;   // client to server
  Direction down; // server to client

  // Resets both sockets and marks the connection closed; Loop removes it after its next service
  // pass. A second call finds both descriptors at -1, which CloseAbortively skips.
  void Abort() {
    CloseAbortively(client);
    CloseAbortively(server);
    client = server = -1;
    closed = true;
  }
};

// Only the first resolved address is used; its raw sockaddr bytes and family are kept so each
// accepted client can open its own connection later.
FaultProxy::FaultProxy(const std::string& targetHost, unsigned targetPort) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  // AI_NUMERICSERV because the port is passed as a decimal string, so no service-name lookup is
  // made.
  int rc = getaddrinfo(targetHost.c_str(), std::to_string(targetPort).c_str(), &hints, &found);
  if (rc != 0)
    throw std::runtime_error("fault proxy: cannot resolve " + targetHost + ": " + gai_strerror(rc));
  auto* bytes = reinterpret_cast<const unsigned char*>(found->ai_addr);
  target_.assign(bytes, bytes + found->ai_addrlen);
  targetFamily_ = found->ai_family;
  freeaddrinfo(found);

  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener_ < 0)
    throw SystemError("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address is zero-initialised, so bind asks for port 0 and getsockname reads back the port
  // the kernel chose.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The error is built before close so its message carries the errno of the failed call.
    auto error = SystemError("cannot listen on 127.0.0.1");
    close(listener_);
    throw error;
  }
  port_ = ntohs(address.sin_port);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0) {
    auto error = SystemError("eventfd");
    close(listener_);
    throw error;
  }
  // Started last, once every descriptor the loop polls exists.
  thread_ = std::thread([this] { Loop(); });
}

FaultProxy::~FaultProxy() {
  // stopping_ is set on the loop thread itself; if the loop has already ended, RunInLoop returns
  // at once and join still completes.
  RunInLoop([this] { stopping_ = true; });
  thread_.join();
  close(listener_);
  close(wake_);
}

void FaultProxy::CutAll() {
  RunInLoop([this] {
    for (auto& connection : connections_)
      connection->Abort();
  });
}

void FaultProxy::CutOnNextRequest(bool forwardFirst, std::string containing) {
  RunInLoop([this, forwardFirst, needle = std::move(containing)] {
    cutArmed_ = true;
    cutForwardFirst_ = forwardFirst;
    cutNeedle_ = needle;
  });
}

void FaultProxy::FaultAfterBytesToClient(std::uint64_t bytes, Fault fault) {
  RunInLoop([this, bytes, fault] {
    faultArmed_ = true;
    fault_ = fault;
    // The threshold is relative: with 500 bytes already sent to clients and bytes = 100, the fault
    // strikes once the total reaches 600.
    faultAtBytesToClient_ = toClient_ + bytes;
  });
}

void FaultProxy::Freeze(bool frozen) {
  RunInLoop([this, frozen] { frozen_ = frozen; });
}

void FaultProxy::SetDelay(std::chrono::milliseconds delay) {
  // Stored straight into the atomic without the loop; ReadSome reads it when stamping each new
  // chunk, so chunks already queued keep their due times.
  delayMs_ = delay.count();
}

// Tickets are numbered in queue order and the loop runs commands in that order, so commandsRun_
// reaching this ticket means this command has run. The loopEnded_ checks keep a caller from
// waiting forever once the loop thread has exited.
void FaultProxy::RunInLoop(std::function<void()> command) {
  std::unique_lock lock(mutex_);
  if (loopEnded_)
    return;
  commands_.push_back(std::move(command));
  auto ticket = ++commandsQueued_;
  Wake();
  done_.wait(lock, [&] { return commandsRun_ >= ticket || loopEnded_; });
}

void FaultProxy::Wake() {
  // Adds 1 to the eventfd counter, which makes wake_ readable for poll; the write result is
  // ignored.
  std::uint64_t one = 1;
  [[maybe_unused]] auto written = write(wake_, &one, sizeof one);
}

std::size_t FaultProxy::RunCommands() {
  std::uint64_t count;
  // The eventfd is drained before the queue is swapped out, so a command queued after the read
  // still leaves a wake pending and is taken on this or a later pass. Commands run outside the
  // mutex, so callers can queue while a batch runs.
  [[maybe_unused]] auto read = ::read(wake_, &count, sizeof count);
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(commands_);
  }
  for (auto& command : batch)
    command();
  return batch.size();
}

void FaultProxy::AcceptClients() {
  // Accepts until accept4 fails, which on the nonblocking listener includes having no pending
  // client, so one readable event drains the backlog.
  for (;;) {
    int client = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0)
      return;
    // Counted even when the target connection then fails at once.
    ++accepted_;
    int server = socket(targetFamily_, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    auto connection = std::make_unique<Connection>();
    connection->client = client;
    connection->server = server;
    // A nonblocking connect normally returns EINPROGRESS; Service checks SO_ERROR when the server
    // socket first reports an event.
    if (server < 0 || (connect(server, reinterpret_cast<const sockaddr*>(target_.data()),
                               static_cast<socklen_t>(target_.size())) != 0 &&
                       errno != EINPROGRESS)) {
      connection->Abort(); // the server is not there: the client is dropped as it would be
      continue;
    }
    SetNoDelay(client);
    SetNoDelay(server);
    connections_.push_back(std::move(connection));
    ++open_;
  }
}

namespace {

// Reads once from `from` into `direction`, also into `bytes`; false when the connection has to
// be reset.
bool ReadSome(int from, Direction& direction, std::int64_t delayMs, std::string& bytes) {
  // Cleared first so callers see an empty string on EOF or a would-block read, and match a request
  // cut only against new data.
  bytes.clear();
  char buffer[65536];
  ssize_t n = recv(from, buffer, sizeof buffer, 0);
  // A zero return is the peer's orderly close of its sending side; it is recorded so Flush can
  // pass it on once the queue drains.
  if (n == 0) {
    direction.eof = true;
    return true;
  }
  // A would-block or interrupted read means no data rather than failure; any other error resets
  // the connection.
  if (n < 0)
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  bytes.assign(buffer, static_cast<std::size_t>(n));
  direction.pendingBytes += bytes.size();
  direction.pending.push_back({Clock::now() + std::chrono::milliseconds(delayMs), bytes});
  return true;
}

// Writes what is due; false when the connection has to be reset.
bool Flush(int to, Direction& direction, std::atomic<std::uint64_t>& counter) {
  // Cleared on entry and set again only if a send would block, so Loop asks for POLLOUT only while
  // the socket is full.
  direction.blocked = false;
  auto now = Clock::now();
  // Stops at the first chunk not yet due, so later chunks never overtake it even when a shorter
  // delay was set after it was queued.
  while (!direction.pending.empty() && direction.pending.front().due <= now) {
    const std::string& bytes = direction.pending.front().bytes;
    ssize_t n = send(to, bytes.data() + direction.frontSent, bytes.size() - direction.frontSent,
                     MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        direction.blocked = true;
        return true;
      }
      return false;
    }
    // Counts partial sends as they happen, so a fault threshold can be crossed in the middle of a
    // chunk.
    counter += static_cast<std::uint64_t>(n);
    direction.frontSent += static_cast<std::size_t>(n);
    if (direction.frontSent == bytes.size()) {
      direction.pendingBytes -= bytes.size();
      direction.pending.pop_front();
      direction.frontSent = 0;
    }
  }
  // The half-close is passed on only after every queued byte is written, so the receiver sees all
  // data before the end of stream.
  if (direction.pending.empty() && direction.eof && !direction.shutDown) {
    shutdown(to, SHUT_WR);
    direction.shutDown = true;
  }
  return true;
}

} // namespace

void FaultProxy::Service(Connection& c, short clientEvents, short serverEvents) {
  std::string bytes;
  // Any event on the server socket while connecting, POLLOUT or an error, means the connect
  // finished and SO_ERROR tells how. The events are then cleared because they reported the
  // connect, not data.
  if (c.connecting && serverEvents != 0) {
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(c.server, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0)
      return c.Abort();
    c.connecting = false;
    serverEvents = 0;
  }
  // POLLHUP and POLLERR also lead to a read, which returns 0 or an error and so records EOF or
  // resets the connection.
  if (clientEvents & (POLLIN | POLLHUP | POLLERR)) {
    if (!ReadSome(c.client, c.up, delayMs_, bytes))
      return c.Abort();
    // An empty needle matches any data; otherwise the needle has to appear inside this one read,
    // so a match split across two reads is missed.
    if (!bytes.empty() && cutArmed_ &&
        (cutNeedle_.empty() ||
         std::string_view(bytes).find(cutNeedle_) != std::string_view::npos)) {
      // Disarmed before acting, so only the first matching connection is cut.
      cutArmed_ = false;
      // Without forwarding, the chunk just queued in up is dropped with the connection, so the
      // server never receives it.
      if (!cutForwardFirst_)
        return c.Abort();
      c.cutOnAnswer = true;
    }
  }
  if (serverEvents & (POLLIN | POLLHUP | POLLERR)) {
    if (!ReadSome(c.server, c.down, delayMs_, bytes))
      return c.Abort();
    // The answer was already queued in down, but the reset discards it before any flush.
    if (!bytes.empty() && c.cutOnAnswer)
      return c.Abort();
  }
}

void FaultProxy::Loop() {
  try {
    std::vector<pollfd> fds;
    while (!stopping_) {
      int timeout = -1;
      auto now = Clock::now();
      // Lowers timeout to the wait until a queued chunk falls due, rounded up to whole
      // milliseconds so poll does not wake early and spin: a front chunk due in 2.3 ms gives 3.
      // Blocked directions are skipped because POLLOUT wakes the loop for them.
      auto wait = [&](const Direction& d) {
        if (!d.pending.empty() && !d.blocked && d.pending.front().due > now) {
          auto ms = std::chrono::ceil<std::chrono::milliseconds>(d.pending.front().due - now);
          int count = static_cast<int>(ms.count());
          timeout = timeout < 0 ? count : std::min(timeout, count);
        }
      };
      fds.clear();
      // Rows 0 and 1 are the eventfd and the listener; connection i uses rows 2 + 2i and 3 + 2i.
      fds.push_back({wake_, POLLIN, 0});
      fds.push_back({listener_, POLLIN, 0});
      for (auto& c : connections_) {
        short clientEvents = 0, serverEvents = 0;
        if (!frozen_) {
          if (!c->connecting && !Flush(c->server, c->up, toServer_))
            c->Abort();
          if (!c->closed && !Flush(c->client, c->down, toClient_))
            c->Abort();
          // Checked right after this connection's flush, so the connection whose writes crossed
          // the threshold is the one cut. With Freeze, the frozen_ it sets keeps later connections
          // in the same pass from being flushed.
          if (!c->closed && faultArmed_ && toClient_ >= faultAtBytesToClient_) {
            faultArmed_ = false;
            if (fault_ == Fault::Cut)
              c->Abort();
            else
              frozen_ = true;
          }
        }
        if (!frozen_) {
          // Both halves have already been passed on, so an ordinary close ends the connection
          // without a reset.
          if (!c->closed && c->up.shutDown && c->down.shutDown) {
            close(c->client);
            close(c->server);
            c->client = c->server = -1;
            c->closed = true;
          }
          if (!c->closed) {
            // A side stops being read after its EOF and while its queue holds kMaxPending (1 MiB)
            // or more, so a slow receiver pushes back on the sender.
            if (!c->up.eof && c->up.pendingBytes < kMaxPending)
              clientEvents |= POLLIN;
            if (c->down.blocked)
              clientEvents |= POLLOUT;
            // While the connect is pending only its completion is waited for.
            if (c->connecting)
              serverEvents |= POLLOUT;
            else {
              if (!c->down.eof && c->down.pendingBytes < kMaxPending)
                serverEvents |= POLLIN;
              if (c->up.blocked)
                serverEvents |= POLLOUT;
            }
            // Frozen or closed connections add no deadline, so when frozen the timeout stays -1
            // and only a command or a new client wakes the loop.
            wait(c->up);
            wait(c->down);
          }
        }
        // A socket with nothing asked of it is left out, so a hang-up there cannot spin the loop.
        fds.push_back({clientEvents ? c->client : -1, clientEvents, 0});
        fds.push_back({serverEvents ? c->server : -1, serverEvents, 0});
      }
      if (poll(fds.data(), fds.size(), timeout) < 0) {
        if (errno == EINTR)
          continue;
        // Any other poll failure ends the loop through the catch below.
        throw SystemError("poll");
      }
      // Connections are served before commands run or new ones arrive, so the pollfd rows
      // still match them.
      for (std::size_t i = 0; i < connections_.size(); ++i) {
        auto& c = *connections_[i];
        if (!c.closed)
          Service(c, fds[2 + 2 * i].revents, fds[3 + 2 * i].revents);
      }
      // Commands run after servicing and before pruning, so connections a command aborts are
      // removed in this same pass.
      std::size_t ran = fds[0].revents & POLLIN ? RunCommands() : 0;
      std::erase_if(connections_, [this](const std::unique_ptr<Connection>& c) {
        if (c->closed)
          --open_;
        return c->closed;
      });
      // Waiters learn only now, so what a command closed is gone from the counters too.
      if (ran != 0) {
        std::lock_guard lock(mutex_);
        commandsRun_ += ran;
        done_.notify_all();
      }
      // Accepted last, so new connections get their pollfd rows on the next pass.
      if (fds[1].revents & POLLIN)
        AcceptClients();
    }
  } catch (const std::exception& e) {
    // The tests then see their connections reset; this says why.
    std::fprintf(stderr, "fault proxy stopped: %s\n", e.what());
  }
  // Reached on stop and after an error alike: remaining connections are reset, and loopEnded_
  // releases every RunInLoop caller still waiting.
  for (auto& connection : connections_)
    connection->Abort();
  connections_.clear();
  open_ = 0;
  std::lock_guard lock(mutex_);
  loopEnded_ = true;
  done_.notify_all();
}
