#pragma once
// Commissioning a bus from its plan, one position at a time, and verifying a bus against
// its plan. Both run the window's operations on a link of their own choosing, with views
// of their own, and wait for each in a local event loop: they are called on the window's
// thread while no other operation runs, and return once done. The face (window or
// command line) answers the prompts and shows what they report.

#include "operations/BusPlan.h"
#include "operations/HeadlessViews.h"
#include "operations/ParameterFile.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ds_link {
class TPort;
}  // namespace ds_link
namespace protocol {
class TRunState;
}  // namespace protocol

namespace operations {

class TOperations;

enum class TCommissionAnswer { Go, Skip, Redo, Stop };

enum class TCommissionStep { Searching, Writing, SavingToFlash, ReadingBack };

enum class TCommissionFailureKind {
    PortFailed,        // the port cannot be opened
    NoSensor,          // nothing answered at any address and speed
    SeveralSensors,    // more than one sensor answered: connect one at a time
    TwoOnOneAddress,   // an address answered with two overlapping replies
    NotIdentified,     // the sensor did not answer its identification request
    GarbledAnswer,     // its identification answer came garbled: no sensor to commission
    SerialInPlan,      // its serial number is another position's: the old sensor again
    BadParameterFile,  // the position's parameter file cannot be taken
    TimedOut,          // the sensor stopped answering
    NotWritten,        // the write, the FLASH save or the read-back did not complete
    ReadBackDiffers,   // the read-back differs from what was written
    PlanUnwritable,    // the plan could not be saved: commissioning stops
};

struct TCommissionFailure {
    TCommissionFailureKind kind = TCommissionFailureKind::NoSensor;
    int otherPosition = -1;                              // SerialInPlan
    std::int32_t serialNumber = 0;                       // SerialInPlan
    std::optional<json::TFileError> fileError;           // BadParameterFile, PlanUnwritable
    std::vector<const regmap::TParameter*> differences;  // ReadBackDiffers
    std::vector<TSensorInfo> sensors;                    // SeveralSensors: every one that answered
    std::optional<TFailure> detail;                      // a failure no operation expected
};

class TCommissionView {
public:
    virtual ~TCommissionView() = default;
    // Connect the sensor of position `index` alone. Redo goes back to the previous
    // position. Blocks until answered.
    virtual TCommissionAnswer AskToConnect(int index, const busplan::TPosition& position) = 0;
    // The port anew for the position: true when it may be used (it is opened by the
    // search).
    virtual bool PreparePort() = 0;
    virtual void ShowStep(int index, TCommissionStep step) = 0;
    // The sensor found, before anything is written to it.
    virtual void SensorFound(int index, const TSensorInfo& sensor) = 0;
    // Commissioned, its sensor recorded in the plan and the plan saved.
    virtual void PositionDone(int index, const busplan::TPosition& position) = 0;
    // The position stays as it was; it is offered again.
    virtual void PositionFailed(int index, const TCommissionFailure& failure) = 0;
};

// One line of a verification.
struct TVerifyRow {
    int index = 0;
    int address = 0;
    std::optional<std::int32_t> expectedSerial;  // none: the position is not commissioned
    std::optional<std::int32_t> foundSerial;     // none: nothing answered at the address
    bool duplicate = false;                      // the address answered with two overlapping replies
    bool parametersWanted = false;               // the position has a parameter file
    bool parametersChecked = false;              // ... read from the sensor and compared
    std::vector<const regmap::TParameter*> differences;
    std::optional<json::TFileError> fileError;  // the parameter file cannot be taken, naming it
    bool unplanned = false;                     // a sensor answers at an address the plan does not name (index -1)
    bool Matches() const
    {
        return foundSerial && expectedSerial == foundSerial && !duplicate && !fileError && !unplanned &&
               parametersWanted == parametersChecked && differences.empty();
    }
};

// How a verified position's parameters stand, the first that holds in this order.
enum class TVerifiedParameters {
    Unplanned,    // no position of the plan has its address: nothing to compare with
    FileRefused,  // the position's parameter file cannot be taken
    TwoSensors,   // two overlapping answers at the address: nothing to compare with
    NoFile,       // the position names no parameter file
    NotRead,      // the sensor's parameters could not be read
    Equal,
    Differ,  // TVerifyRow::differences names them
};
TVerifiedParameters ParametersOf(const TVerifyRow& row);
// How a verified row falls short of the plan: every way that holds, in this order; none
// exactly when the row matches.
enum class TMismatch {
    Unplanned,          // a sensor at an address no position names
    NoAnswer,           // nothing answered at the position's address
    NotCommissioned,    // the plan holds no serial number for the position
    OtherSensor,        // another sensor than the one commissioned answers (expectedSerial, foundSerial)
    TwoSensors,         // two overlapping answers at the address
    FileRefused,        // the position's parameter file cannot be taken (fileError)
    ParametersNotRead,  // the sensor's parameters could not be read
    ParametersDiffer,   // differences names them
};
std::vector<TMismatch> MismatchesOf(const TVerifyRow& row);
// The names of the differing parameters, as the parameter file writes them, joined by ", ".
QString DifferenceNames(const TVerifyRow& row);

enum class TCommissionEnd { Done, Stopped, PlanUnwritable };

class TBusCommissioning {
public:
    // Takes `link`'s deliveries until it goes, working in the line's run state `state`
    // (whose reply time-out it keeps); `giveBack` then restores them (none: the link is
    // left without a receiver).
    TBusCommissioning(ds_link::TPort& link, protocol::TRunState& state, std::function<void()> giveBack);
    ~TBusCommissioning();
    TBusCommissioning(const TBusCommissioning&) = delete;
    TBusCommissioning& operator=(const TBusCommissioning&) = delete;

    // From the first position not commissioned to the end, saving the plan at `planPath`
    // after each position done.
    TCommissionEnd Commission(busplan::TBusPlan& plan, const QString& planPath, TCommissionView& view);
    // Every position at the plan's speed, in plan order, then every sensor that answers at
    // an address no position names.
    std::vector<TVerifyRow> Verify(const busplan::TBusPlan& plan, const QString& planPath);

    // The views the operations report to, for a face that shows more of them.
    THeadlessViews& Recorder();

private:
    struct TParts;
    std::optional<TCommissionFailure> CommissionOne(busplan::TBusPlan& plan, int index, const QString& planPath,
                                                    TCommissionView& view);
    std::unique_ptr<TParts> parts_;
};

}  // namespace operations
