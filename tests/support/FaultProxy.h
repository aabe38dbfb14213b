#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A TCP proxy on 127.0.0.1 (an ephemeral port) in front of one server, so that tests can break a
// connection without touching the server. Every client connection gets its own connection to
// the target. Controls take effect before they return; a cut is an abortive close (reset), so
// both ends see it at once. A target that refuses the connection gets the client reset at once;
// a close by the target reaches the client after what the target sent before it.
class FaultProxy {
 public:
  // Throws std::runtime_error when the target cannot be resolved or the port not opened.
  FaultProxy(const std::string& targetHost, unsigned targetPort);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  unsigned Port() const { return port_; }

  // Resets every open connection, on both sides. New connections are served as before.
  void CutAll();
  // Arms a one-shot cut of the connection whose client next sends bytes containing `containing`
  // (any bytes when empty; matched within one read). Without forwardFirst those bytes never
  // reach the server. With it they are forwarded and the connection is reset when the server's
  // first answer arrives, which is dropped: the server ran the request, the client never hears.
  void CutOnNextRequest(bool forwardFirst, std::string containing = {});
  // Arms a one-shot fault that strikes once `bytes` more bytes have been written to clients: the
  // connection that carried the last of them is cut, or the proxy freezes. It strikes between two
  // writes of at most 64 KiB, so an answer far larger than `bytes` is broken off in its middle.
  enum class Fault { Cut, Freeze };
  void FaultAfterBytesToClient(std::uint64_t bytes, Fault fault);
  // Frozen, nothing is read or written on any connection, so the server seems hung; new clients
  // are still accepted and wait. Unfreezing forwards what was held, in order.
  void Freeze(bool frozen);
  // Each chunk read is held this long before it is written on; applies to chunks read later.
  void SetDelay(std::chrono::milliseconds delay);

  std::uint64_t AcceptedConnections() const { return accepted_; }
  std::uint64_t OpenConnections() const { return open_; }
  // Bytes written on to the server and to clients.
  std::uint64_t BytesToServer() const { return toServer_; }
  std::uint64_t BytesToClient() const { return toClient_; }

 private:
  struct Connection;

  void Loop();
  // Runs `command` on the proxy's thread and waits until it has run.
  void RunInLoop(std::function<void()> command);
  std::size_t RunCommands();
  void Wake();
  void AcceptClients();
  void Service(Connection& connection, short clientEvents, short serverEvents);

  unsigned port_ = 0;
  std::vector<unsigned char> target_; // the target's sockaddr
  int targetFamily_ = 0;
  int listener_ = -1;
  int wake_ = -1; // eventfd

  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::function<void()>> commands_;
  std::uint64_t commandsQueued_ = 0, commandsRun_ = 0;
  bool loopEnded_ = false;

  // Owned by the proxy's thread.
  std::vector<std::unique_ptr<Connection>> connections_;
  bool frozen_ = false;
  bool cutArmed_ = false, cutForwardFirst_ = false;
  std::string cutNeedle_;
  bool faultArmed_ = false;
  Fault fault_ = Fault::Cut;
  std::uint64_t faultAtBytesToClient_ = 0;
  bool stopping_ = false;

  std::atomic<std::int64_t> delayMs_{0};
  std::atomic<std::uint64_t> accepted_{0}, open_{0}, toServer_{0}, toClient_{0};
  std::thread thread_;
};
