#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// What a program run by RunProgram did: its exit code (-1 when it did not exit by itself) and
// its standard output and error, interleaved.
struct ProgramResult {
  int ExitCode = -1;
  std::string Output;
};

// Runs a program (found on PATH, or in /usr/sbin and /usr/local/sbin) with its standard input
// read from `inputPath`. One still running at the deadline is killed.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::string& inputPath = "/dev/null",
                         std::chrono::seconds timeout = std::chrono::seconds(60));

// The mariadb command-line client over TCP to 127.0.0.1:port, utf8mb4, rows tab-separated and
// raw, without column names; `sql` is one or more statements.
ProgramResult RunMariaDBClient(unsigned port, const std::string& user, const std::string& password,
                               const std::string& sql);

// A private MariaDB server for tests that stop or restart a server, so the shared demo server is
// never touched: its own data folder in a temporary folder, a free port on 127.0.0.1, the demo
// admin account and db/*.sql loaded, as scripts/db does. The server is a child of the test
// program and dies with it. Failures throw std::runtime_error with the server's log tail.
class ThrowawayServer {
 public:
  // Creates the data folder and starts the server (a few seconds).
  ThrowawayServer();
  // Stops the server and removes its folder.
  ~ThrowawayServer();
  ThrowawayServer(const ThrowawayServer&) = delete;
  ThrowawayServer& operator=(const ThrowawayServer&) = delete;

  // The program's one server, made on first use; later tests in the program find it running
  // even if an earlier test left it stopped.
  static ThrowawayServer& Shared();

  unsigned Port() const { return port_; }
  const std::string& SocketPath() const { return socket_; }
  bool Running() const { return pid_ > 0; }

  // Starts the server on the same data folder and port and waits until it answers; running,
  // it does nothing.
  void Start();
  // Stops the server and waits until its process is gone; stopped, it does nothing.
  void Stop();
  void Restart();

 private:
  void Launch();
  void WaitUntilReady();
  void Prepare();
  std::string Failure(const std::string& what) const;

  std::string folder_;
  std::string data_;
  std::string socket_;
  unsigned port_ = 0;
  pid_t pid_ = -1;
};
