#pragma once
// Root of the one application object: its name, its two modes (command line with any parameter,
// the window without), the windowed mode's error log, and the singleton.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/UObject.h"

namespace quarrow {

class TFileLogAppender;

// Process exit codes of a run.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitNoJob = 2;
// A parameter the command line does not know.
inline constexpr int kExitUsage = 2;

class TApp : public TObject {
 public:
  ~TApp() override;
  TApp(const TApp&) = delete;
  TApp& operator=(const TApp&) = delete;

  // The singleton; raises "TApp not create." when there is none.
  static TApp& Instance();
  static bool Exists();
  // Frees the singleton (end of Run).
  static void FreeInstance();

  std::string AppName;
  bool IsGUI = false;
  // Exit code of the process; the command line sets it from the outcome of its job.
  int ExitCode = kExitSuccess;

  const std::vector<std::string>& Params() const { return params_; }

  virtual bool HasCommandLine() const { return !params_.empty(); }
  // The main sequence; returns the process exit code.
  virtual int Run();
  virtual bool RunCommandLine() { return false; }
  virtual void RunGUI() = 0;
  virtual std::string GetSystemInfo() const;

  // Unhandled exceptions of the windowed mode: logged, shown, and the error memory log cleared.
  void HandleException(const std::exception& error);

 protected:
  // `argv0` gives AppName; `params` are the process parameters after it.
  TApp(const std::string& argv0, std::vector<std::string> params);
  // Second phase of construction, where virtual calls reach the derived classes.
  virtual void Initialize() {}
  // Makes `app` the singleton (taking ownership) and initializes it; a second one aborts silently.
  static TApp& Install(std::unique_ptr<TApp> app);

 private:
  void StartGuiLogging();
  void StopGuiLogging();

  std::vector<std::string> params_;
  std::unique_ptr<TFileLogAppender> errorLogFile_;
};

// AppName rule: the file name without folder, the first ".exe" removed (exact case).
std::string AppNameFromExecutable(const std::string& path);

}  // namespace quarrow
