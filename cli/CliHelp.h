#pragma once
// The help texts of distance-sensor-cli: the general one and each command's. A command's
// outlet options are added to its text before its example (cli/CommandTable.h).

namespace cli::help {

extern const char* const kGeneral;
extern const char* const kScan;
extern const char* const kRead;
extern const char* const kWrite;
extern const char* const kDiff;
extern const char* const kDefaults;
extern const char* const kFlash;
extern const char* const kPower;
extern const char* const kLatch;
extern const char* const kResult;
extern const char* const kStream;
extern const char* const kSend;
extern const char* const kCommission;
extern const char* const kVerify;
extern const char* const kPlan;
extern const char* const kMonitor;

}  // namespace cli::help
