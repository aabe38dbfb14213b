// A plant of simulated terminals against the database server: each terminal is its own process
// with its own connection and the window's own data path (recorder/RegistrationData), driving the
// registration dialogue as a shift change does. Loopback only, bounded in count and in time.
//
//   plant_load [--series 1,10,50,100,200] [--seconds S] [--host H:P[,H:P...]] [--soak COUNT]
//              [--scan-gap MS] [--countdown MS] [--stop-node K]
//
// A worker scans a burst of codes about --scan-gap apart (200 ms, varying by half either way) and
// the countdown confirms after --countdown (1000 ms: the ten seconds compressed); 0 and 0 drive
// the server flat out.
// Prints per number of terminals: registrations per second, the latency of one registration (the
// code sent until both views are loaded) at p50/p95/p99/max, errors and the server's CPU time per
// registration; then checks in the procedure's call log that every code each terminal sent arrived
// exactly once and in order. --soak runs one terminal COUNT registrations flat out and checks that
// memory, open files and the server's connections do not grow. Exits 1 when a code was lost,
// doubled or reordered, or the soak grew.
// A cluster's nodes are listed in --host: terminal i tries node i first (modulo their number), the
// others in order after it; the server's figures are the nodes' sums. --stop-node K stops the K-th
// node (as scripts/db does, by its pid) halfway through each row; it stays stopped.
#include "platform/sql/SQLConnection.h"
#include "recorder/RegistrationData.h"
#include "startup/Startup.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The demo server's administrator, which reads the call log and the server's own figures.
constexpr const char* kAdminUser = "demo_admin";
constexpr const char* kAdminPassword = "demo_admin_pw";

struct Options {
  std::vector<int> series{1, 10, 50, 100, 200};
  double seconds = 10;
  AnsiString host = "127.0.0.1:3306";
  std::vector<THostAddress> nodes;
  std::size_t stopNode = 0; // 1-based; 0: none
  long soak = 0;
  // A worker's pace: the pause before each scan of a burst, and the countdown before the
  // confirmation, ten seconds compressed tenfold.
  int scanGapMs = 200;
  int countdownMs = 1000;
};

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr
      << "plant_load: " << problem << "\n"
      << "usage: plant_load [--series 1,10,50] [--seconds S] [--host H:P[,H:P...]]\n"
      << "                  [--soak COUNT] [--scan-gap MS] [--countdown MS] [--stop-node K]\n";
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc)
      Usage(name + " needs a value");
    const std::string value = argv[++i];
    try {
      if (name == "--series") {
        options.series.clear();
        std::stringstream list(value);
        for (std::string item; std::getline(list, item, ',');)
          options.series.push_back(std::stoi(item));
      } else if (name == "--seconds") {
        options.seconds = std::stod(value);
      } else if (name == "--host") {
        options.host = value;
      } else if (name == "--soak") {
        options.soak = std::stol(value);
      } else if (name == "--scan-gap") {
        options.scanGapMs = std::stoi(value);
      } else if (name == "--countdown") {
        options.countdownMs = std::stoi(value);
      } else if (name == "--stop-node") {
        options.stopNode = std::stoul(value);
      } else {
        Usage("unknown option " + name);
      }
    } catch (const std::logic_error&) {
      Usage("bad value for " + name + ": " + value);
    }
  }
  for (int n : options.series)
    if (n < 1 || n > 1000)
      Usage("a number of terminals must lie between 1 and 1000");
  if (options.seconds <= 0 || options.seconds > 600)
    Usage("--seconds must lie in (0, 600]");
  if (options.scanGapMs < 0 || options.scanGapMs > 10000 || options.countdownMs < 0 ||
      options.countdownMs > 10000)
    Usage("--scan-gap and --countdown must lie in [0, 10000] ms");
  try {
    options.nodes = ParseHostList(options.host);
  } catch (const Exception& error) {
    Usage(error.what());
  }
  for (const THostAddress& node : options.nodes)
    if (node.Host != "127.0.0.1" && node.Host != "localhost")
      Usage("loopback only: --host 127.0.0.1:port[,127.0.0.1:port...]");
  if (options.stopNode > options.nodes.size())
    Usage("--stop-node names no node of --host");
  return options;
}

// ---- the server's side, seen by its administrator ----

// The local ports of this process's TCP sockets: the socket inodes among its open files, looked
// up in the kernel's table of TCP sockets.
std::vector<int> OwnLocalPorts() {
  std::vector<std::string> inodes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with("socket:["))
      inodes.push_back(target.substr(8, target.size() - 9));
  }
  std::vector<int> ports;
  std::ifstream table("/proc/self/net/tcp");
  std::string line;
  std::getline(table, line); // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, skip, inode;
    fields >> slot >> local >> remote >> state;
    for (int i = 0; i < 5; ++i)
      fields >> skip;
    fields >> inode;
    if (std::find(inodes.begin(), inodes.end(), inode) != inodes.end())
      ports.push_back(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
  }
  return ports;
}

class TServerView {
 public:
  explicit TServerView(const AnsiString& host) : connection_(nullptr) {
    connection_.Params().SetText("DataBase=tovan\r\n");
    connection_.Params().SetValue("HostName", host);
    connection_.Params().SetValue("User_Name", kAdminUser);
    connection_.Params().SetValue("Password", kAdminPassword);
    connection_.SetLoginPrompt(false);
    connection_.SetConnected(true);
    std::ifstream pidFile(Text("SELECT @@pid_file"));
    pidFile >> serverPid_;
  }

  // The first value of a query's first row.
  AnsiString Text(std::string_view statement) {
    TSQLDataSet query(nullptr);
    Open(query, statement);
    return query.Eof() ? AnsiString() : query.Fields()[0]->AsString();
  }

  long long LastLogId() {
    return std::atoll(Text("SELECT COALESCE(MAX(id), 0) FROM dziennik_wywolan").c_str());
  }

  // The terminal account's connections the server holds from this process: its processlist
  // names each client by host and port, and this process's sockets give the ports. Clients of
  // other processes (a test run beside the soak) are not counted.
  int TerminalConnectionsFromHere() {
    const std::vector<int> ports = OwnLocalPorts();
    TSQLDataSet list(nullptr);
    Open(list, "SELECT HOST FROM information_schema.PROCESSLIST WHERE USER = 'kem'");
    int count = 0;
    for (; !list.Eof(); list.Next()) {
      const AnsiString host = list.Fields()[0]->AsString();
      const int port = std::atoi(host.substr(host.rfind(':') + 1).c_str());
      count += static_cast<int>(std::count(ports.begin(), ports.end(), port));
    }
    return count;
  }

  // The codes handed to each dialogue after the log entry afterId, in the order they arrived.
  std::map<std::string, std::vector<std::string>> CodesSince(long long afterId) {
    TSQLDataSet log(nullptr);
    Open(log, "SELECT dialog_id, wartosc FROM dziennik_wywolan WHERE akcja = 'DLG.put.code' AND "
              "id > " +
                  std::to_string(afterId) + " ORDER BY id");
    std::map<std::string, std::vector<std::string>> codes;
    for (; !log.Eof(); log.Next())
      codes[log.Fields()[0]->AsString()].push_back(log.Fields()[1]->AsString());
    return codes;
  }

  // Rows the server's tables have handed out so far, a measure of a call's work that no other
  // load on the machine blurs.
  long long RowsRead() {
    return std::atoll(Text("SELECT SUM(VARIABLE_VALUE) FROM information_schema.GLOBAL_STATUS "
                           "WHERE VARIABLE_NAME LIKE 'HANDLER_READ%'")
                          .c_str());
  }

  long Pid() const { return serverPid_; }

  // The server's CPU time so far, in seconds.
  double CpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(serverPid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i)
      fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  void Open(TSQLDataSet& query, std::string_view statement) {
    query.SetSQLConnection(&connection_);
    query.SetCommandText(statement);
    query.Open();
  }

  TSQLConnection connection_;
  long serverPid_ = 0;
};

// The nodes of a cluster (or the one server) together. A stopped node's figures stay as they
// were when it stopped.
class TPlantView {
 public:
  explicit TPlantView(const std::vector<THostAddress>& nodes) {
    for (const THostAddress& node : nodes)
      nodes_.push_back(
          std::make_unique<TServerView>(node.Host + ":" + AnsiString(std::to_string(node.Port))));
  }

  // The call log is replicated: any running node has all of it.
  TServerView& Log() {
    for (const auto& node : nodes_)
      if (node)
        return *node;
    throw std::runtime_error("every node is stopped");
  }
  long long LastLogId() { return Log().LastLogId(); }
  std::map<std::string, std::vector<std::string>> CodesSince(long long afterId) {
    return Log().CodesSince(afterId);
  }

  int TerminalConnectionsFromHere() {
    int count = 0;
    for (const auto& node : nodes_)
      if (node)
        count += node->TerminalConnectionsFromHere();
    return count;
  }
  long long RowsRead() {
    long long rows = stoppedRows_;
    for (const auto& node : nodes_)
      if (node)
        rows += node->RowsRead();
    return rows;
  }
  double CpuSeconds() const {
    double cpu = stoppedCpu_;
    for (const auto& node : nodes_)
      if (node)
        cpu += node->CpuSeconds();
    return cpu;
  }

  // Stops the node (1-based) as scripts/db does, without waiting: its shut-down is part of the
  // load.
  void StopNode(std::size_t number) {
    std::unique_ptr<TServerView>& node = nodes_.at(number - 1);
    if (!node)
      return;
    stoppedRows_ += node->RowsRead();
    stoppedCpu_ += node->CpuSeconds();
    kill(static_cast<pid_t>(node->Pid()), SIGTERM);
    node.reset();
  }

 private:
  std::vector<std::unique_ptr<TServerView>> nodes_;
  long long stoppedRows_ = 0;
  double stoppedCpu_ = 0;
};

// ---- one simulated terminal ----

// What a terminal did: each code in the order sent, the dialogue it went to, and whether the call
// came back; the latency of every registration.
struct TerminalLog {
  struct Sent {
    std::string dialog, code;
    bool answered;
  };
  std::vector<Sent> sent;
  std::vector<double> latencies; // microseconds
  long errors = 0;
};

class TSimulatedTerminal {
 public:
  TSimulatedTerminal(const AnsiString& host, unsigned seed, int scanGapMs, int countdownMs)
      : owner_(nullptr), random_(seed), scanGap_(scanGapMs), countdown_(countdownMs) {
    data_.CreateDataComponents(&owner_);
    data_.ConnectTerminal(host);
    data_.OpenViews();
  }

  // One shift-change dialogue: a burst of people, sometimes an operation, a task (now and then a
  // code nobody knows), then the confirmation the countdown gives, and "<Anuluj>" when the
  // database answers with a message, as the window does.
  void Dialogue(TerminalLog& log) {
    const int people = 1 + static_cast<int>(random_() % 4);
    for (int i = 0; i < people; ++i)
      Register(log, Numbered("P", 1001 + random_() % 18));
    if (random_() % 3 == 0)
      Register(log, kOperations[random_() % std::size(kOperations)]);
    Register(log, random_() % 20 == 0 ? "ZL/BRAK" : Numbered("ZL/2026/000", 1 + random_() % 7));
    std::this_thread::sleep_for(countdown_);
    Send(log, "<OK>", [&] { data_.OpenViews(); });
    if (data_.cdsNg->Active() && !data_.cdsNgMsg->AsString().empty()) {
      Send(log, "<Anuluj>", [&] {
        data_.cdsNg->Close();
        data_.cdsNg->Open();
      });
    }
  }

  const TRegistrationData& Data() const { return data_; }

 private:
  static constexpr const char* kOperations[] = {"OP-CIE", "OP-SPA", "OP-MON", "OP-KJ"};

  static std::string Numbered(std::string prefix, unsigned number) {
    return prefix += std::to_string(number);
  }

  // No two workers scan in step: each pause lies between half and one and a half scan gaps.
  void Register(TerminalLog& log, const std::string& code) {
    const auto gap = scanGap_.count();
    if (gap > 0)
      std::this_thread::sleep_for(
          std::chrono::milliseconds(gap / 2 + static_cast<long>(random_() % (gap + 1))));
    Send(log, code, [&] { data_.OpenViews(); });
  }

  template <class Refresh> void Send(TerminalLog& log, const std::string& code, Refresh refresh) {
    const std::string dialog = Dialog();
    const auto start = Clock::now();
    try {
      data_.SendCode(code);
    } catch (const std::exception& error) {
      Report(log, code, error);
      log.sent.push_back({dialog, code, false});
      return;
    }
    log.sent.push_back({dialog, code, true});
    try {
      refresh();
    } catch (const std::exception& error) {
      Report(log, code, error);
      return;
    }
    // A reconnect (another node, say) starts a new dialogue; the views show which.
    if (data_.cdsNg->Active() && !data_.cdsNg->IsEmpty())
      log.sent.back().dialog = Dialog();
    log.latencies.push_back(
        std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }

  // The first few errors of a terminal are shown; all are counted.
  static void Report(TerminalLog& log, const std::string& code, const std::exception& error) {
    if (++log.errors <= 3)
      std::cerr << "\"" << code << "\": " << error.what() << '\n';
  }

  // The dialogue's id as the log keeps it: the header's GUID without its braces.
  std::string Dialog() const {
    if (!data_.cdsNg->Active() || data_.cdsNg->IsEmpty())
      return {};
    const AnsiString guid = data_.cdsNgUserGUID->AsString();
    return guid.size() > 2 ? guid.substr(1, guid.size() - 2) : guid;
  }

  TComponent owner_;
  TRegistrationData data_;
  std::mt19937 random_;
  std::chrono::milliseconds scanGap_, countdown_;
};

// ---- the series ----

void WriteLog(const std::string& path, const TerminalLog& log) {
  std::ofstream out(path);
  out << log.errors << '\n';
  for (double latency : log.latencies)
    out << "L " << latency << '\n';
  for (const auto& sent : log.sent)
    out << "C " << sent.answered << ' ' << (sent.dialog.empty() ? "-" : sent.dialog) << ' '
        << sent.code << '\n';
}

TerminalLog ReadLog(const std::string& path) {
  TerminalLog log;
  std::ifstream in(path);
  if (!(in >> log.errors))
    throw std::runtime_error("no results from " + path);
  std::string kind;
  while (in >> kind) {
    if (kind == "L") {
      double latency;
      in >> latency;
      log.latencies.push_back(latency);
    } else {
      TerminalLog::Sent sent;
      in >> sent.answered >> sent.dialog >> std::ws;
      std::getline(in, sent.code);
      log.sent.push_back(sent);
    }
  }
  return log;
}

// The nodes as HostName lists them, starting with the one at `first` (modulo their number).
AnsiString HostsFrom(const std::vector<THostAddress>& nodes, std::size_t first) {
  AnsiString list;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const THostAddress& node = nodes[(first + i) % nodes.size()];
    list += (list.empty() ? "" : ",") + node.Host + ":" + AnsiString(std::to_string(node.Port));
  }
  return list;
}

// A terminal process: connects, says it is ready, waits for the start, runs until the deadline.
[[noreturn]] void TerminalProcess(const Options& options, int index, int readyFd, int startFd,
                                  const std::string& logPath) {
  TerminalLog log;
  int status = 0;
  bool reported = false;
  // One byte to the parent: 1 ready, 0 failed before it.
  const auto report = [&](char byte) {
    reported = write(readyFd, &byte, 1) == 1;
    return reported;
  };
  try {
    TSimulatedTerminal terminal(HostsFrom(options.nodes, static_cast<std::size_t>(index)),
                                1000u + static_cast<unsigned>(index), options.scanGapMs,
                                options.countdownMs);
    char byte;
    if (!report(1) || read(startFd, &byte, 1) < 0)
      throw std::runtime_error("lost the parent");
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(options.seconds));
    while (Clock::now() < deadline)
      terminal.Dialogue(log);
  } catch (const std::exception& error) {
    std::cerr << "terminal " << index << ": " << error.what() << '\n';
    status = 1;
    if (!reported)
      report(0);
  }
  WriteLog(logPath, log);
  // Leave without destructors or exit handlers: they belong to the parent's copy of the process.
  std::fflush(nullptr);
  _exit(status);
}

double Percentile(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty())
    return 0;
  const auto index =
      static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

// Compares what each terminal sent with what the log shows arrived in the same dialogues (other
// clients of the server have their own); prints and counts faults.
long CheckArrivals(const std::vector<TerminalLog>& logs,
                   const std::map<std::string, std::vector<std::string>>& arrived) {
  std::map<std::string, std::vector<const TerminalLog::Sent*>> sentTo;
  for (const TerminalLog& log : logs)
    for (const auto& sent : log.sent)
      sentTo[sent.dialog].push_back(&sent);
  long faults = 0;
  for (const auto& [dialog, sent] : sentTo) {
    const auto found = arrived.find(dialog);
    const std::vector<std::string> none;
    const std::vector<std::string>& codes = found == arrived.end() ? none : found->second;
    // An unanswered call may or may not have arrived; an answered one must, once, in order.
    std::size_t next = 0;
    for (const auto* one : sent) {
      if (next < codes.size() && codes[next] == one->code)
        ++next;
      else if (one->answered) {
        std::cerr << "dialogue " << dialog << ": \"" << one->code << "\" lost or out of order\n";
        ++faults;
      }
    }
    if (next != codes.size()) {
      std::cerr << "dialogue " << dialog << ": " << codes.size() - next
                << " code(s) arrived that were not sent or arrived twice\n";
      faults += static_cast<long>(codes.size() - next);
    }
  }
  return faults;
}

long RunSeries(const Options& options, TPlantView& server, int terminals) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("plant_load." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::fflush(nullptr); // a child must not print the parent's buffered output again
  int ready[2], start[2];
  if (pipe(ready) != 0 || pipe(start) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  const long long firstLogId = server.LastLogId();
  std::vector<pid_t> children;
  for (int i = 0; i < terminals; ++i) {
    const pid_t pid = fork();
    if (pid < 0)
      throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
      close(ready[0]);
      close(start[1]);
      TerminalProcess(options, i, ready[1], start[0], (folder / std::to_string(i)).string());
    }
    children.push_back(pid);
  }
  close(ready[1]);
  close(start[0]);
  // Every terminal answers once, ready or failed; one that hangs while connecting is not waited
  // for beyond a minute.
  const auto connectLimit = Clock::now() + std::chrono::seconds(60);
  for (int answered = 0; answered < terminals && Clock::now() < connectLimit;) {
    pollfd readyPoll{ready[0], POLLIN, 0};
    if (poll(&readyPoll, 1, 1000) <= 0)
      continue;
    char byte;
    if (read(ready[0], &byte, 1) != 1)
      break; // every terminal has gone
    ++answered;
  }
  close(ready[0]);

  const double cpuBefore = server.CpuSeconds();
  const long long rowsBefore = server.RowsRead();
  const auto began = Clock::now();
  close(start[1]); // every terminal's read ends at once

  // Bounded: a terminal still running long after its deadline is stopped and counted as failed.
  const auto limit = began + std::chrono::duration<double>(options.seconds + 60);
  const auto halfway = began + std::chrono::duration<double>(options.seconds / 2);
  bool stopPending = options.stopNode > 0;
  long failedTerminals = 0;
  for (pid_t child : children) {
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (stopPending && Clock::now() >= halfway) {
        server.StopNode(options.stopNode);
        stopPending = false;
      }
      if (Clock::now() > limit) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        break;
      }
      usleep(20000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      ++failedTerminals;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
  const double cpu = server.CpuSeconds() - cpuBefore;
  const long long rows = server.RowsRead() - rowsBefore;

  std::vector<TerminalLog> logs;
  std::vector<double> latencies;
  long errors = failedTerminals;
  for (int i = 0; i < terminals; ++i) {
    try {
      logs.push_back(ReadLog((folder / std::to_string(i)).string()));
    } catch (const std::exception&) {
      continue; // a killed terminal left nothing; already counted
    }
    errors += logs.back().errors;
    latencies.insert(latencies.end(), logs.back().latencies.begin(), logs.back().latencies.end());
  }
  std::filesystem::remove_all(folder);
  std::sort(latencies.begin(), latencies.end());
  const long faults = CheckArrivals(logs, server.CodesSince(firstLogId));
  const double count = static_cast<double>(latencies.size());
  std::printf("%9d %11.0f %9.2f %9.2f %9.2f %9.2f %7ld %10.1f %10.1f %8ld\n", terminals,
              count / elapsed, Percentile(latencies, 0.50) / 1000,
              Percentile(latencies, 0.95) / 1000, Percentile(latencies, 0.99) / 1000,
              latencies.empty() ? 0.0 : latencies.back() / 1000, errors,
              count > 0 ? cpu * 1e6 / count : 0.0,
              count > 0 ? static_cast<double>(rows) / count : 0.0, faults);
  std::fflush(stdout);
  return faults;
}

// ---- the soak ----

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:"))
      return std::stol(line.substr(6));
  return 0;
}

long OpenFiles() {
  long count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

int Soak(const Options& options, TPlantView& server) {
  TSimulatedTerminal terminal(options.host, 7, 0, 0); // flat out: the soak looks for growth
  // Checked and cleared every thousand registrations, so the tool's own record does not grow.
  TerminalLog chunk;
  long registrations = 0, errors = 0, faults = 0;
  struct Point {
    long registrations, residentKb, files;
    int connections;
  };
  const auto measure = [&] {
    return Point{registrations, ResidentKb(), OpenFiles(), server.TerminalConnectionsFromHere()};
  };
  std::vector<Point> points;
  points.reserve(static_cast<std::size_t>(options.soak / 10000 + 3));
  const auto began = Clock::now();
  while (registrations < options.soak && errors < 100) {
    const long long firstLogId = server.LastLogId();
    chunk.sent.clear();
    chunk.latencies.clear();
    chunk.errors = 0;
    while (chunk.latencies.size() < 1000 && chunk.errors < 100)
      terminal.Dialogue(chunk);
    registrations += static_cast<long>(chunk.latencies.size());
    errors += chunk.errors;
    faults += CheckArrivals({chunk}, server.CodesSince(firstLogId));
    if (points.empty() || registrations / 10000 != points.back().registrations / 10000)
      points.push_back(measure());
  }
  if (points.back().registrations != registrations)
    points.push_back(measure());
  const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();

  std::printf("soak: one terminal, %ld registrations in %.0f s, %ld errors\n", registrations,
              elapsed, errors);
  std::printf("%14s %12s %11s %12s\n", "registrations", "resident kB", "open files", "connections");
  for (const Point& point : points)
    std::printf("%14ld %12ld %11ld %12d\n", point.registrations, point.residentKb, point.files,
                point.connections);
  const Point& first = points.front();
  const Point& last = points.back();
  const long grownKb = last.residentKb - first.residentKb;
  std::printf("soak: resident memory %+ld kB (aim under 1024), open files %+ld, terminal "
              "connections on the server %d then %d, %ld lost, doubled or reordered codes\n",
              grownKb, last.files - first.files, first.connections, last.connections, faults);
  const bool failed = grownKb >= 1024 || last.files != first.files ||
                      last.connections != first.connections || faults != 0 || errors != 0;
  return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  try {
    StartUnits();
    TPlantView server(options.nodes);
    if (options.soak > 0)
      return Soak(options, server);
    std::printf("plant_load: %.0f s per row against %s; latency in ms; the server's CPU time (us) "
                "and rows read per registration\n",
                options.seconds, options.host.c_str());
    std::printf("%9s %11s %9s %9s %9s %9s %7s %10s %10s %8s\n", "terminals", "registr./s", "p50",
                "p95", "p99", "max", "errors", "server CPU", "rows read", "lost");
    long faults = 0;
    for (int terminals : options.series)
      faults += RunSeries(options, server, terminals);
    return faults == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "plant_load: " << error.what() << '\n';
    return 1;
  }
}
