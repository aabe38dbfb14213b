#pragma once

#include "platform/classes/Component.h"
#include "platform/rtl/AnsiString.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The error log of failed opens: one block of SQL comment lines per failure, in the file
// "log/ErrLog_<yyyy-mm-dd_hh-nn>.sql" beside the program (or "ErrLog_....sql" in the current
// directory when that folder cannot be had), Windows-1250, every line ended by CR LF.
//
// Every block of the run stays in memory. Each save appends the blocks the file does not have yet,
// so a second run started in the same minute writes after the first run's blocks instead of
// destroying them, and a block whose save failed goes out with the next successful one. A file
// that is no longer as this run left it (removed, emptied, replaced) gets every block of the run
// again, after what it holds.
class TSQLErrorLog {
 public:
  // Computes this run's path from the program's folder and the clock; creates "log" there.
  explicit TSQLErrorLog(const AnsiString& programFolder);

  const AnsiString& Path() const { return path_; }
  const std::vector<AnsiString>& Lines() const { return lines_; }

  // Adds the block of one failed open and saves; EFCreateError when the file cannot be written.
  void LogOpenError(const AnsiString& sqlText, const AnsiString& message,
                    const TComponent* dataSet);

 private:
  void Save();

  AnsiString path_;
  std::vector<AnsiString> lines_;
  std::string unsaved_; // the bytes of the blocks the file does not have yet

  // The file as this run last left it.
  struct FileState {
    dev_t device;
    ino_t inode;
    off_t size;
  };
  std::optional<FileState> left_;
};

// The process's error log, made by the start-up step; null before it and after the shut-down.
TSQLErrorLog* ErrorLog();
void StartErrorLog();
void StopErrorLog();

// Writes a failed open to the process's error log (nothing before start-up).
void LogOpenError(const AnsiString& sqlText, const AnsiString& message, const TComponent* dataSet);
