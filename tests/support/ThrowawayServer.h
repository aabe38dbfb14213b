#pragma once

#include <chrono>
#include <memory>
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
  struct Options {
    // Added to every start of the server.
    std::vector<std::string> ServerOptions;
    // Added to the first start only.
    std::vector<std::string> FirstStartOptions;
    // False: an empty data folder, not started, for a cluster node that gets its data from the
    // others.
    bool Prepare = true;
  };

  // Creates the data folder and starts the server (a few seconds).
  ThrowawayServer() : ThrowawayServer(Options{}) {}
  explicit ThrowawayServer(Options options);
  // Stops the server and removes its folder.
  ~ThrowawayServer();
  ThrowawayServer(const ThrowawayServer&) = delete;
  ThrowawayServer& operator=(const ThrowawayServer&) = delete;

  // The program's one server, made on first use; later tests in the program find it running
  // even if an earlier test left it stopped.
  static ThrowawayServer& Shared();

  unsigned Port() const { return port_; }
  const std::string& SocketPath() const { return socket_; }
  const std::string& DataFolder() const { return data_; }
  bool Running() const { return pid_ > 0; }

  // Starts the server on the same data folder and port, with the further options, and waits
  // until it answers; running, it does nothing.
  void Start(const std::vector<std::string>& onceOptions = {});
  // Stops the server and waits until its process is gone; stopped, it does nothing.
  void Stop();
  void Restart();

 private:
  void Launch(const std::vector<std::string>& onceOptions);
  void WaitUntilReady();
  void Prepare();
  std::string Failure(const std::string& what) const;

  Options options_;
  std::string folder_;
  std::string data_;
  std::string socket_;
  unsigned port_ = 0;
  pid_t pid_ = -1;
};

// Three throwaway servers as a MariaDB Galera cluster on loopback, as scripts/db cluster runs
// one: the first founds it with the demo databases and accounts, the others join by state
// transfer, each on its own free ports. Tests stop and start nodes; two of three keep the cluster.
class ThrowawayCluster {
 public:
  // Starts the three nodes and waits until they are synced (some 20 s).
  ThrowawayCluster();
  // Stops the nodes, the last first.
  ~ThrowawayCluster();
  ThrowawayCluster(const ThrowawayCluster&) = delete;
  ThrowawayCluster& operator=(const ThrowawayCluster&) = delete;

  static constexpr std::size_t kNodes = 3;
  ThrowawayServer& Node(std::size_t index) { return *nodes_.at(index); }
  // The nodes' SQL addresses in order, as HostName lists them: "127.0.0.1:p1,127.0.0.1:p2,...".
  std::string HostList() const;

  // Starts the stopped nodes and waits until every node is synced. With none running, the node
  // stopped last founds the cluster again.
  void Start();
  // Stops the nodes, the last first.
  void Stop();
  // Starts one node and waits until it has joined and is synced.
  void StartNode(std::size_t index);

 private:
  void WaitUntilSynced(std::size_t index);
  std::vector<std::string> NodeOptions(std::size_t index) const;

  std::vector<unsigned> groupPorts_, istPorts_, sstPorts_;
  std::vector<std::unique_ptr<ThrowawayServer>> nodes_;
};
