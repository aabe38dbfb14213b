#include "support/ThrowawayServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#ifndef REJESTRATOR_SOURCE_DIR
#error "REJESTRATOR_SOURCE_DIR must name the repository root"
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// The admin account Prepare creates for both loopback host names; the SQL files and the cluster's
// sync query log in with it over TCP.
const char* const kAdminUser = "demo_admin";
const char* const kAdminPassword = "demo_admin_pw";

// A name containing a slash is returned unchanged; otherwise each PATH entry is searched, then the
// sbin folders appended after it, so a PATH entry wins over them. Empty entries, such as the
// leading one when PATH is unset, are skipped by the end > start check. An empty string means
// nothing matched.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos)
    return name;
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  dirs += ":/usr/sbin:/usr/local/sbin:/sbin";
  std::size_t start = 0;
  // Using <= lets the last entry, which has no trailing colon, be tried: find returns npos there,
  // and min clamps it to the size.
  while (start <= dirs.size()) {
    std::size_t end = std::min(dirs.find(':', start), dirs.size());
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (end > start && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

// The effective user's name, given as --user to mariadbd and mariadb-install-db and used as the
// socket login that creates the admin account; "root" when the user has no passwd entry.
std::string UserName() {
  passwd* entry = getpwuid(geteuid());
  return entry ? entry->pw_name : "root";
}

// Called in a fresh child only: ties it to the test program, whose end ends it too.
void DieWithParent(pid_t parent, int signal) {
  // The parent is checked after prctl: if it died before the death signal was armed, the child has
  // been re-parented and exits at once instead of running unattended.
  prctl(PR_SET_PDEATHSIG, signal);
  if (getppid() != parent)
    _exit(127);
}

// Reaps the child if it has ended; its wait status then goes to `status`.
bool HasEnded(pid_t pid, int& status) {
  // With WNOHANG, waitpid returns 0 while the child runs and -1 on error, for example when it was
  // already reaped, so only a return equal to pid counts as ended.
  return waitpid(pid, &status, WNOHANG) == pid;
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status))
    return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Reads the whole file and keeps its last `lines` lines, each followed by a newline; a missing
// file gives an empty string. With 5 lines and lines = 20, i starts at 0 and all 5 are returned.
std::string Tail(const fs::path& path, std::size_t lines) {
  std::ifstream in(path);
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);)
    all.push_back(line);
  std::string text;
  for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
    text += all[i] + "\n";
  return text;
}

// Binding port 0 on loopback lets the kernel pick a free port, which getsockname reads back before
// the socket is closed. The port is free only at that moment, which is why Prepare retries on a
// bind clash.
unsigned FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (fd >= 0)
    close(fd);
  if (!ok)
    throw std::runtime_error(std::string("throwaway server: no free port: ") +
                             std::strerror(errno));
  return ntohs(address.sin_port);
}

// True once the server sends its greeting on its own socket, so it accepts sessions. The socket
// rather than the port: another program on the port must not pass for ours.
bool Greets(const std::string& socketPath) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // At most 107 bytes are copied into the zero-filled address, so the path stays NUL-terminated; a
  // longer path would be cut, which is why the constructor limits TMPDIR.
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  bool greeted = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    pollfd readable{fd, POLLIN, 0};
    char byte;
    // Waits up to one second for a single byte. A connect that succeeds while the server is not
    // yet sending counts as not greeted, and WaitUntilReady simply asks again.
    greeted = poll(&readable, 1, 1000) == 1 && recv(fd, &byte, 1, 0) == 1;
  }
  close(fd);
  return greeted;
}

// --no-defaults ignores option files, so only these settings apply. --batch, --raw and
// --skip-column-names make the output plain tab-separated rows that callers compare exactly, such
// as "Synced\n".
std::vector<std::string> ClientArguments(unsigned port, const std::string& user,
                                         const std::string& password) {
  return {"mariadb",
          "--no-defaults",
          "--protocol=TCP",
          "-h",
          "127.0.0.1",
          "-P",
          std::to_string(port),
          "-u",
          user,
          "-p" + password,
          "--default-character-set=utf8mb4",
          "--batch",
          "--raw",
          "--skip-column-names"};
}

} // namespace

// ExitCode stays -1, with a message in Output, when the program is missing, the input cannot be
// opened, or pipe or fork fails, and also when the child is killed at the deadline or ends by a
// signal. An execv failure shows as exit code 127.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& inputPath,
                         std::chrono::seconds timeout) {
  ProgramResult result;
  // at(0) throws std::out_of_range for an empty argv.
  std::string path = FindProgram(argv.at(0));
  if (path.empty()) {
    result.Output = argv[0] + ": program not found";
    return result;
  }
  // Everything the child needs is made before fork: after it, only async-signal-safe calls.
  std::vector<char*> args;
  for (const auto& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int input = open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (input < 0) {
    result.Output = inputPath + ": " + std::strerror(errno);
    return result;
  }
  int output[2];
  // O_CLOEXEC keeps both ends out of exec'd programs; dup2 clears the flag on the copies, so the
  // child keeps only its stdout and stderr on the pipe.
  if (pipe2(output, O_CLOEXEC) != 0) {
    result.Output = std::string("pipe: ") + std::strerror(errno);
    close(input);
    return result;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // SIGKILL, so a program still running dies together with the test program.
    DieWithParent(parent, SIGKILL);
    setpgid(0, 0); // so a program that outlives its deadline is killed with its children
    dup2(input, 0);
    dup2(output[1], 1);
    dup2(output[1], 2);
    execv(path.c_str(), args.data());
    // Reached only when execv fails; _exit skips the atexit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  close(input);
  // The parent's write end must be closed, or read would never see end of file.
  close(output[1]);
  if (pid < 0) {
    close(output[0]);
    result.Output = std::string("fork: ") + std::strerror(errno);
    return result;
  }
  auto deadline = Clock::now() + timeout;
  bool open = true;
  int status = 0;
  bool ended = false;
  // Output is read while waiting, in chunks of up to 4096 bytes, so a child that writes more than
  // the pipe holds does not block forever. After end of file or a read error, the loop only sleeps
  // and checks for the exit.
  while (!ended && Clock::now() < deadline) {
    if (open) {
      pollfd readable{output[0], POLLIN, 0};
      if (poll(&readable, 1, 50) == 1) {
        char buffer[4096];
        ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n > 0)
          result.Output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
          open = false;
      }
    } else {
      std::this_thread::sleep_for(10ms);
    }
    ended = HasEnded(pid, status);
  }
  if (!ended) {
    // The group made by setpgid is killed first, then the child itself in case setpgid had not run
    // yet, and the child is reaped; ExitCode stays -1.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    result.Output += "\n(killed after " + std::to_string(timeout.count()) + " s)";
  } else if (WIFEXITED(status)) {
    result.ExitCode = WEXITSTATUS(status);
  }
  // What the program wrote just before it ended.
  for (char buffer[4096]; open;) {
    pollfd readable{output[0], POLLIN, 0};
    ssize_t n = poll(&readable, 1, 0) == 1 ? read(output[0], buffer, sizeof buffer) : 0;
    if (n > 0)
      result.Output.append(buffer, static_cast<std::size_t>(n));
    else
      open = false;
  }
  close(output[0]);
  return result;
}

// The SQL is passed as a single -e argument and no shell is involved; standard input is /dev/null
// and the timeout is the default 60 s.
ProgramResult RunMariaDBClient(unsigned port, const std::string& user, const std::string& password,
                               const std::string& sql) {
  auto argv = ClientArguments(port, user, password);
  argv.push_back("-e");
  argv.push_back(sql);
  return RunProgram(argv);
}

// Start runs on every call, so a server that a test stopped, or that died, is started again. The
// function-local static is built once and destroyed at program exit, which stops the server and
// removes its folder.
ThrowawayServer& ThrowawayServer::Shared() {
  static ThrowawayServer server;
  server.Start();
  return server;
}

ThrowawayServer::ThrowawayServer(Options options) : options_(std::move(options)) {
  const char* tmp = std::getenv("TMPDIR");
  // A socket path has to fit in 108 bytes.
  std::string base = tmp && *tmp && std::strlen(tmp) < 60 ? tmp : "/tmp";
  // mkdtemp replaces the six X's in place, so pattern then names the created folder. With a base
  // under 60 bytes, the socket path stays within the limit.
  std::string pattern = base + "/rejestrator-server-XXXXXX";
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("throwaway server: cannot create a folder under " + base + ": " +
                             std::strerror(errno));
  folder_ = pattern;
  data_ = folder_ + "/data";
  socket_ = folder_ + "/s.sock";
  // A throwing constructor never runs the destructor, so this block stops any server Prepare
  // started and removes the folder before rethrowing.
  try {
    Prepare();
  } catch (...) {
    try {
      Stop();
    } catch (...) {
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    throw;
  }
}

ThrowawayServer::~ThrowawayServer() {
  try {
    Stop();
  } catch (...) {
    // Already killed; the folder goes anyway.
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void ThrowawayServer::Prepare() {
  if (!options_.Prepare) {
    fs::create_directories(data_);
    // Run by root, a state transfer's receiver runs as nobody and writes into the folder.
    if (geteuid() == 0)
      if (passwd* nobody = getpwnam("nobody"))
        if (chown(data_.c_str(), nobody->pw_uid, static_cast<gid_t>(-1)) != 0)
          throw std::runtime_error("throwaway server: cannot give " + data_ + " to nobody");
    port_ = FreePort();
    return;
  }
  // Socket authentication lets the admin step below log in over the socket as UserName() with no
  // password; 120 s leaves room for a slow install.
  auto install = RunProgram({"mariadb-install-db", "--no-defaults", "--datadir=" + data_,
                             "--user=" + UserName(), "--auth-root-authentication-method=socket",
                             "--skip-test-db", "--innodb-log-file-size=8M"},
                            "/dev/null", 120s);
  if (install.ExitCode != 0)
    throw std::runtime_error("throwaway server: mariadb-install-db failed:\n" + install.Output);
  // Another program may take the port between choosing it and binding it: choose again.
  for (int attempt = 1;; ++attempt) {
    port_ = FreePort();
    try {
      Start(options_.FirstStartOptions);
      break;
    } catch (const std::runtime_error&) {
      // Only a bind clash found in the error log's last 20 lines leads to another try. Any other
      // failure rethrows, and so does a clash on the third attempt.
      bool taken =
          Tail(folder_ + "/error.log", 20).find("Bind on TCP/IP port") != std::string::npos;
      if (!taken || attempt == 3)
        throw;
    }
  }
  // No marker file: scripts/db must never take this server for the demo server.
  std::string grants;
  for (const char* host : {"127.0.0.1", "localhost"}) {
    std::string account = std::string("'") + kAdminUser + "'@'" + host + "'";
    grants += "CREATE USER IF NOT EXISTS " + account + " IDENTIFIED BY '" + kAdminPassword +
              "'; GRANT ALL ON *.* TO " + account + " WITH GRANT OPTION; ";
  }
  auto admin = RunProgram(
      {"mariadb", "--no-defaults", "--socket=" + socket_, "-u", UserName(), "-e", grants});
  if (admin.ExitCode != 0)
    throw std::runtime_error(Failure("creating the admin account failed:\n" + admin.Output));

  std::vector<fs::path> files;
  // directory_iterator gives no particular order, so the files are sorted to load in name order.
  // Each file becomes the client's standard input over TCP, with the default 60 s each.
  for (const auto& entry : fs::directory_iterator(fs::path(REJESTRATOR_SOURCE_DIR) / "db"))
    if (entry.path().extension() == ".sql")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    auto load = RunProgram(ClientArguments(port_, kAdminUser, kAdminPassword), file);
    if (load.ExitCode != 0)
      throw std::runtime_error(Failure("loading " + file.string() + " failed:\n" + load.Output));
  }
}

// A recorded pid whose process has ended is reaped and cleared first, so a crashed server is
// started again instead of being taken as running.
void ThrowawayServer::Start(const std::vector<std::string>& onceOptions) {
  int status;
  if (pid_ > 0 && HasEnded(pid_, status))
    pid_ = -1;
  if (pid_ > 0)
    return;
  Launch(onceOptions);
  WaitUntilReady();
}

void ThrowawayServer::Launch(const std::vector<std::string>& onceOptions) {
  std::vector<std::string> argv = {"mariadbd",
                                   "--no-defaults",
                                   "--datadir=" + data_,
                                   "--socket=" + socket_,
                                   "--pid-file=" + folder_ + "/mariadb.pid",
                                   "--log-error=" + folder_ + "/error.log",
                                   "--port=" + std::to_string(port_),
                                   "--bind-address=127.0.0.1",
                                   "--user=" + UserName(),
                                   "--skip-name-resolve",
                                   "--character-set-server=utf8mb4",
                                   "--collation-server=utf8mb4_polish_ci",
                                   "--skip-log-bin",
                                   "--innodb-log-file-size=8M"};
  // ServerOptions are appended for every start, then onceOptions for this start only.
  argv.insert(argv.end(), options_.ServerOptions.begin(), options_.ServerOptions.end());
  argv.insert(argv.end(), onceOptions.begin(), onceOptions.end());
  std::string path = FindProgram("mariadbd");
  if (path.empty())
    throw std::runtime_error("throwaway server: mariadbd not found");
  std::vector<char*> args;
  for (const auto& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::string outputPath = folder_ + "/server.out";
  // O_APPEND keeps output from earlier starts of the server for Failure to show.
  int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t parent = getpid();
  // A pid of -1 stands for a failed open as well as a failed fork; both lead to the throw below.
  pid_t pid = output < 0 || input < 0 ? -1 : fork();
  if (pid == 0) {
    // The death signal follows the thread that forks: tests start the server from their main
    // thread, which lives as long as the program.
    DieWithParent(parent, SIGTERM);
    dup2(input, 0);
    dup2(output, 1);
    dup2(output, 2);
    execv(path.c_str(), args.data());
    _exit(127);
  }
  // errno is saved before the close calls below can change it.
  int error = errno;
  if (output >= 0)
    close(output);
  if (input >= 0)
    close(input);
  if (pid < 0)
    throw std::runtime_error(std::string("throwaway server: cannot start mariadbd: ") +
                             std::strerror(error));
  pid_ = pid;
}

// Polls every 20 ms for up to 30 s. A process that has ended throws at once with its wait status;
// a server still silent at the deadline is stopped before the throw, so no process is left behind.
void ThrowawayServer::WaitUntilReady() {
  auto deadline = Clock::now() + 30s;
  while (!Greets(socket_)) {
    int status;
    if (HasEnded(pid_, status)) {
      pid_ = -1;
      throw std::runtime_error(Failure("mariadbd ended with " + DescribeStatus(status)));
    }
    if (Clock::now() > deadline) {
      auto failure = Failure("the server did not answer within 30 s");
      Stop();
      throw std::runtime_error(failure);
    }
    std::this_thread::sleep_for(20ms);
  }
}

void ThrowawayServer::Stop() {
  if (pid_ <= 0)
    return;
  // pid_ is cleared first, so a second call, or the destructor after a throw, does nothing. The
  // server gets 30 s after SIGTERM, then is killed, reaped and reported.
  pid_t pid = std::exchange(pid_, -1);
  kill(pid, SIGTERM);
  auto deadline = Clock::now() + 30s;
  int status;
  while (!HasEnded(pid, status)) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      throw std::runtime_error(Failure("the server did not stop within 30 s and was killed"));
    }
    std::this_thread::sleep_for(10ms);
  }
}

void ThrowawayServer::Restart() {
  Stop();
  // No once-options are passed, so FirstStartOptions such as --wsrep-new-cluster are not repeated
  // on a restart.
  Start();
}

std::string ThrowawayServer::Failure(const std::string& what) const {
  std::string text = "throwaway server on 127.0.0.1:" + std::to_string(port_) + ": " + what;
  // The error log, and what the server printed before it had one.
  for (const char* name : {"/error.log", "/server.out"}) {
    std::string tail = Tail(folder_ + name, 20);
    if (!tail.empty())
      text += "\nlast lines of " + folder_ + name + ":\n" + tail;
  }
  return text;
}

// Every port is chosen before any node is built, because NodeOptions puts every node's group port
// into each node's cluster address. Node 0 is prepared as a full server and founds the cluster on
// its first start; the other nodes get empty data folders and join when Start runs.
ThrowawayCluster::ThrowawayCluster() {
  for (std::size_t i = 0; i < kNodes; ++i) {
    groupPorts_.push_back(FreePort());
    istPorts_.push_back(FreePort());
    sstPorts_.push_back(FreePort());
  }
  try {
    for (std::size_t i = 0; i < kNodes; ++i) {
      ThrowawayServer::Options options{.ServerOptions = NodeOptions(i), .Prepare = i == 0};
      if (i == 0)
        options.FirstStartOptions = {"--wsrep-new-cluster"};
      nodes_.push_back(std::make_unique<ThrowawayServer>(std::move(options)));
    }
    Start();
  } catch (...) {
    // Stops only the nodes built so far; nodes_ then destroys each one, which removes its folder.
    Stop();
    throw;
  }
}

ThrowawayCluster::~ThrowawayCluster() {
  try {
    Stop();
  } catch (...) {
    // Each node is killed in its own destructor anyway.
  }
}

std::vector<std::string> ThrowawayCluster::NodeOptions(std::size_t index) const {
  std::string members;
  for (const unsigned port : groupPorts_)
    members += (members.empty() ? "" : ",") + std::string("127.0.0.1:") + std::to_string(port);
  const std::string group = "127.0.0.1:" + std::to_string(groupPorts_[index]);
  return {"--wsrep-on=ON",
          "--wsrep-provider=/usr/lib/galera/libgalera_smm.so",
          "--wsrep-cluster-name=rejestrator-test",
          "--wsrep-cluster-address=gcomm://" + members,
          "--wsrep-node-name=node" + std::to_string(index + 1),
          "--wsrep-node-address=" + group,
          "--wsrep-sst-method=rsync",
          "--wsrep-sst-receive-address=127.0.0.1:" + std::to_string(sstPorts_[index]),
          "--wsrep-provider-options=gmcast.listen_addr=tcp://" + group +
              ";ist.recv_addr=127.0.0.1:" + std::to_string(istPorts_[index]) + ";gcache.size=16M",
          "--binlog-format=ROW",
          "--innodb-autoinc-lock-mode=2",
          "--default-storage-engine=InnoDB"};
}

std::string ThrowawayCluster::HostList() const {
  std::string list;
  for (const auto& node : nodes_)
    list += (list.empty() ? "" : ",") + std::string("127.0.0.1:") + std::to_string(node->Port());
  return list;
}

void ThrowawayCluster::Start() {
  const bool anyRunning =
      std::any_of(nodes_.begin(), nodes_.end(), [](const auto& node) { return node->Running(); });
  // With no node running, one node must found a new cluster. The last node whose grastate.dat has
  // a safe_to_bootstrap line ending in 1 is chosen, or node 0 if none has one. The loop below then
  // starts each node in index order, which does nothing for the founder already running, and waits
  // until each is synced.
  if (!anyRunning) {
    // The node stopped last says so in its state file.
    std::size_t founder = 0;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      std::ifstream state(nodes_[i]->DataFolder() + "/grastate.dat");
      for (std::string line; std::getline(state, line);)
        if (line.starts_with("safe_to_bootstrap:") && line.back() == '1')
          founder = i;
    }
    nodes_[founder]->Start({"--wsrep-new-cluster"});
  }
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    StartNode(i);
}

void ThrowawayCluster::StartNode(std::size_t index) {
  Node(index).Start();
  WaitUntilSynced(index);
}

void ThrowawayCluster::Stop() {
  // i-- > 0 counts from size - 1 down to 0 without unsigned wrap-around; an empty nodes_ does
  // nothing, which matters when the constructor fails early.
  for (std::size_t i = nodes_.size(); i-- > 0;)
    nodes_[i]->Stop();
}

// Queries the node's wsrep state every 100 ms for up to 60 s. Output without column names makes a
// synced node print exactly "Synced\n". A node still joining, or a failed client run, gives other
// text and another try; the last text goes into the error.
void ThrowawayCluster::WaitUntilSynced(std::size_t index) {
  const auto deadline = Clock::now() + 60s;
  std::string state;
  while (Clock::now() < deadline) {
    state = RunMariaDBClient(Node(index).Port(), kAdminUser, kAdminPassword,
                             "SELECT variable_value FROM information_schema.global_status "
                             "WHERE variable_name = 'wsrep_local_state_comment'")
                .Output;
    if (state == "Synced\n")
      return;
    std::this_thread::sleep_for(100ms);
  }
  throw std::runtime_error("throwaway cluster: node " + std::to_string(index + 1) +
                           " is not synced within 60 s: " + state);
}
