#include "dataset/SQLErrorLog.h"

#include "persistence/JClasses.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Process.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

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
       })
    lines_.push_back(line);
  Save();
}

void TSQLErrorLog::Save() {
  std::ofstream file(path_, std::ios::binary | std::ios::app);
  for (std::size_t i = saved_; file && i < lines_.size(); ++i)
    file << lines_[i] << "\r\n";
  file.close();
  if (!file)
    throw EFCreateError("Nie można zapisać pliku \""_a + path_ + "\": " + std::strerror(errno) +
                        ".");
  saved_ = lines_.size();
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
