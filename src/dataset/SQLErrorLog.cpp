#include "dataset/SQLErrorLog.h"

#include "persistence/JClasses.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Process.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const AnsiString kOpening = "/* " + AnsiString(71, '*');
const AnsiString kSeparator = AnsiString(72, '-') + " ";

AnsiString FileName() {
  return Format("ErrLog_%s.sql", {FormatDateTime("yyyy-mm-dd_hh-nn", Now())});
}

std::unique_ptr<TSQLErrorLog>& Instance() {
  static std::unique_ptr<TSQLErrorLog> log;
  return log;
}

} // namespace

TSQLErrorLog::TSQLErrorLog(const AnsiString& programFolder) {
  try {
    if (programFolder.empty())
      throw EFCreateError("");
    const std::filesystem::path folder = std::filesystem::path(programFolder) / "log";
    if (!std::filesystem::is_directory(folder))
      std::filesystem::create_directory(
          folder); // one level only: throws when the parent is missing
    path_ = (folder / FileName()).string();
  } catch (...) {
    path_ = FileName(); // the current directory, with the clock read again
  }
}

void TSQLErrorLog::LogOpenError(const AnsiString& sqlText, const AnsiString& message,
                                const TComponent* dataSet) {
  const AnsiString info = ApplicationSupport() ? ApplicationSupport()->InfoText(2) : AnsiString();
  const AnsiString name = dataSet ? dataSet->Name() : AnsiString();
  for (const AnsiString& line : {
           kOpening,
           Format("Timestamp: %s", {FormatDateTime("YYYY-MM-DD HH:MM:SS.zzz", Now())}),
           kOpening,
           "App:" + ProgramFilePath() + " IP:" + info,
           name.empty() ? AnsiString("SQL:") : Format("SQL dataset = \"%s\":", {name}),
           sqlText,
           kSeparator,
           AnsiString(" ERR:"),
           kSeparator,
           message,
           kSeparator,
           AnsiString("*/"),
       }) {
    lines_.push_back(line);
    unsaved_.append(line).append("\r\n");
  }
  Save();
}

void TSQLErrorLog::Save() {
  const int file = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  int error = file < 0 ? errno : 0;
  struct stat found {};
  if (!error && ::fstat(file, &found) != 0)
    error = errno;
  // Removed, emptied or replaced since this run wrote it: the run's blocks go out whole again,
  // after whatever the file holds now.
  if (!error && left_ &&
      (found.st_dev != left_->device || found.st_ino != left_->inode ||
       found.st_size != left_->size)) {
    unsaved_.clear();
    for (const AnsiString& line : lines_)
      unsaved_.append(line).append("\r\n");
  }
  if (!error)
    left_ = FileState{found.st_dev, found.st_ino, found.st_size};
  // What the file took is dropped from the unsaved bytes at once: a write cut short goes on
  // where it stopped with the next save, never writing a line twice.
  while (!error && !unsaved_.empty()) {
    const ssize_t written = ::write(file, unsaved_.data(), unsaved_.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      error = written < 0 ? errno : ENOSPC;
    else {
      unsaved_.erase(0, static_cast<std::size_t>(written));
      left_->size += written;
    }
  }
  if (file >= 0 && ::close(file) != 0 && !error)
    error = errno;
  if (error)
    throw EFCreateError("Nie można zapisać pliku \""_a + path_ +
                        "\": " + SystemErrorMessage(error) + ".");
}

TSQLErrorLog* ErrorLog() {
  return Instance().get();
}

void StartErrorLog() {
  Instance() = std::make_unique<TSQLErrorLog>(ProgramFolder());
}

void StopErrorLog() {
  Instance().reset();
}

void LogOpenError(const AnsiString& sqlText, const AnsiString& message, const TComponent* dataSet) {
  if (TSQLErrorLog* log = ErrorLog())
    log->LogOpenError(sqlText, message, dataSet);
}
