/*
 * Carries out a bus plan from the command line, either setting up its sensors one position at a
 * time or comparing the whole bus with it. TBusCommissioning does the work on the caller's link
 * and run state; the code here turns its steps, results and failures into text and a person's
 * typed lines into its answers, through TCliCommissionView. Both entry points load the plan first
 * and end by reducing the outcome to an exit code. Commission hands the opening of the port to the
 * view, to be done on request, while Verify opens it once itself before it reads the bus.
 */
#include "cli/CliCommission.h"

#include "cli/CliFiles.h"
#include "cli/CliOutput.h"
#include "operations/Commissioning.h"
#include "protocol/RunState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <string>

namespace cli {

namespace busplan = operations::busplan;
namespace regmap = operations::regmap;

using ds_link::TPort;
using operations::TBusCommissioning;
using operations::TCommissionAnswer;
using operations::TCommissionEnd;
using operations::TCommissionFailure;
using operations::TCommissionFailureKind;
using operations::TCommissionStep;
using operations::TCommissionView;
using operations::TMismatch;
using operations::TSensorInfo;
using operations::TVerifiedParameters;
using operations::TVerifyRow;

namespace {

using K = TCommissionFailureKind;

// Which optional fields of the row must be set depends on the mismatch: OtherSensor dereferences
// both serial numbers and FileRefused the file error without a test. An unplanned sensor's number
// is tested and reads "unknown" when absent.
QString MismatchText(TMismatch mismatch, const TVerifyRow& row)
{
    switch (mismatch) {
    case TMismatch::Unplanned:
        return QStringLiteral("a sensor (serial number %1) at an address the plan does not name")
            .arg(row.foundSerial ? QString::number(*row.foundSerial) : QStringLiteral("unknown"));
    case TMismatch::NoAnswer:
        return QStringLiteral("no answer");
    case TMismatch::NotCommissioned:
        return QStringLiteral("not commissioned: the plan holds no serial number");
    case TMismatch::OtherSensor:
        return QStringLiteral("serial number %1 answers, the plan has %2")
            .arg(*row.foundSerial)
            .arg(*row.expectedSerial);
    case TMismatch::TwoSensors:
        return QStringLiteral("probably two sensors at this address");
    case TMismatch::FileRefused:
        return FileErrorText(*row.fileError);
    case TMismatch::ParametersNotRead:
        return QStringLiteral("parameters not read");
    case TMismatch::ParametersDiffer:
        return QStringLiteral("parameters differ: ") + operations::DifferenceNames(row);
    }
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point here when TMismatch grows; until then such a value gives an empty text.
    return {};
}

// The plan serves to name the other position of a serial number already recorded, and replyTimeout
// to put the limit into the timeout message. As above, the file error is dereferenced untested, so
// BadParameterFile and PlanUnwritable must come with one.
QString FailureText(const TCommissionFailure& failure, const busplan::TBusPlan& plan, std::int32_t replyTimeout)
{
    switch (failure.kind) {
    case K::PortFailed:
        return QStringLiteral("the port cannot be opened; plug the adapter in");
    case K::NoSensor:
        return QStringLiteral("no sensor answered at any address and speed; check the wiring and the sensor's power");
    case K::SeveralSensors: {
        QStringList found;
        for (const TSensorInfo& sensor : failure.sensors)
            found << QStringLiteral("%1 at %2").arg(AddressText(sensor.address), SpeedText(sensor.baud));
        // Two sensors are written as a word and other counts in digits, so three give "3 sensors
        // answer: ...".
        const QString count =
            failure.sensors.size() == 2 ? QStringLiteral("two") : QString::number(failure.sensors.size());
        return QStringLiteral("%1 sensors answer: %2; connect the sensor of this position alone")
            .arg(count, found.join(QStringLiteral(", ")));
    }
    case K::TwoOnOneAddress:
        return QStringLiteral("probably two sensors answer at one address; connect only this position's sensor");
    case K::NotIdentified:
        return QStringLiteral("the sensor did not answer its identification request");
    case K::GarbledAnswer:
        return QStringLiteral("the answer came garbled twice: no sensor to commission; check the wiring");
    case K::SerialInPlan:
        // otherPosition counts from 0 and indexes plan.positions directly, so the failure must
        // refer to this same plan.
        return QStringLiteral("serial number %1 is already %2: this sensor is commissioned; connect the next one")
            .arg(failure.serialNumber)
            .arg(PositionText(failure.otherPosition, plan.positions[failure.otherPosition]));
    case K::BadParameterFile:
    case K::PlanUnwritable:
        return FileErrorText(*failure.fileError);
    case K::TimedOut:
        return QStringLiteral("the sensor stopped answering within %1 ms").arg(replyTimeout);
    case K::NotWritten:
        // The cli:: qualifier is needed: inside this unnamed namespace the three-argument
        // FailureText hides the one that takes a detail. Without a detail the sentence ends before
        // the colon.
        return QStringLiteral("the write did not complete") +
               (failure.detail ? QStringLiteral(": ") + cli::FailureText(*failure.detail) : QString());
    case K::ReadBackDiffers: {
        QStringList names;
        for (const regmap::TParameter* row : failure.differences)
            names << QString::fromLatin1(row->name);
        return QStringLiteral("read back, the sensor differs in %1; it may refuse these values")
            .arg(names.join(QStringLiteral(", ")));
    }
    }
    return {};
}

// Keeps a reference to the plan, not a copy, so the plan must outlive the view, and a failure that
// points at another position is worded from the plan as it stands at that moment.
class TCliCommissionView final : public TCommissionView {
public:
    TCliCommissionView(const busplan::TBusPlan& plan, std::int32_t replyTimeout, std::function<void()> preparePort)
        : plan_(plan), replyTimeout_(replyTimeout), preparePort_(std::move(preparePort))
    {}

    // Blocks on standard input until a whole line or its end has come.
    TCommissionAnswer AskToConnect(int index, const busplan::TPosition& position) override
    {
        PrintMessage(TPriority::Notice,
                     QStringLiteral("connect the sensor of %1 alone, then press Enter (s skip, r redo the previous, "
                                    "q stop): ")
                         .arg(PositionText(index, position)),
                     false);
        // Reading through the newline uses up exactly one line for each prompt, so surplus
        // characters on it cannot answer the next prompt.
        std::string line;
        for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
            line += char(c);
        // Trimming and lower-casing make " S " count as s.
        const QString answer = QString::fromStdString(line).trimmed().toLower();
        if (answer == u"s")
            return TCommissionAnswer::Skip;
        if (answer == u"r")
            return TCommissionAnswer::Redo;
        // An end of input with nothing typed must stop the run: taken as a bare Enter, it would
        // answer Go at this prompt and at each later one without anybody having connected a
        // sensor.
        if (answer == u"q" || (answer.isEmpty() && std::feof(stdin)))
            return TCommissionAnswer::Stop;
        // A bare Enter arrives here, and so does any text not recognised above, such as "x".
        return TCommissionAnswer::Go;
    }
    bool PreparePort() override
    {
        // A port that cannot be opened is reported and returned as false, so the caller decides
        // how to go on. Exceptions other than ECliError pass through.
        try {
            preparePort_();
            return true;
        } catch (const ECliError& failure) {
            PrintError(failure.Message());
            return false;
        }
    }
    void ShowStep(int, TCommissionStep step) override
    {
        // Indexed by the value of the step, so the words must stay in the order of
        // TCommissionStep, with one for each enumerator.
        static const char* const steps[] = {"searching", "writing", "saving to FLASH", "reading back"};
        PrintMessage(TPriority::Info, QStringLiteral("  %1").arg(QLatin1String(steps[int(step)])));
    }
    void SensorFound(int, const TSensorInfo& sensor) override
    {
        PrintMessage(TPriority::Info, QStringLiteral("  found ") + SensorLine(sensor));
    }
    void PositionDone(int index, const busplan::TPosition& position) override
    {
        // The position must already hold its commissioning record when this is called, as the
        // serial number is read from it untested.
        Print(QStringLiteral("%1: serial number %2 commissioned")
                  .arg(PositionText(index, position))
                  .arg(position.commissioned->serialNumber));
    }
    void PositionFailed(int index, const TCommissionFailure& failure) override
    {
        // Both texts go in through one arg call, which replaces the markers in a single pass; a
        // percent sign in a position's text or a file error is therefore not mistaken for a
        // marker.
        PrintError(QStringLiteral("%1: %2").arg(PositionText(index, plan_.positions[index]),
                                                FailureText(failure, plan_, replyTimeout_)));
    }

private:
    const busplan::TBusPlan& plan_;
    const std::int32_t replyTimeout_;
    std::function<void()> preparePort_;
};

}  // namespace

// Returns kSuccess when the plan has no open position left, kDifference when some remain and
// kBadUsage when the plan could not be written.
int Commission(const TCliOptions& options, TPort& link, protocol::TRunState& state,
               const std::function<void()>& preparePort, const std::function<void()>& giveBack)
{
    busplan::TBusPlan plan = LoadBusPlan(options.file);
    TBusCommissioning commissioning(link, state, giveBack);
    // RunOnPort has put any --timeout into the run state before this, so the number copied here
    // for the timeout message is the one the user gave.
    TCliCommissionView view(plan, state.replyTimeout, preparePort);
    const TCommissionEnd end = commissioning.Commission(plan, options.file, view);
    if (end == TCommissionEnd::PlanUnwritable) {
        PrintError(QStringLiteral("commissioning stopped: %1 holds the positions commissioned before; the sensor at "
                                  "this position has its parameters but is not recorded")
                       .arg(options.file));
        return kBadUsage;
    }
    // Counts on the plan as the run left it, so positions recorded in earlier runs count as done,
    // while skipped, failed and unreached ones are open. With 2 of 5 recorded the message says "3
    // of 5" and the exit code is 1, also after a stop by the user.
    const int open = int(std::count_if(plan.positions.begin(), plan.positions.end(),
                                       [](const busplan::TPosition& p) { return !p.commissioned; }));
    if (open > 0) {
        PrintMessage(TPriority::Warning,
                     QStringLiteral("%1 of %2 positions not commissioned; run the command again to go on")
                         .arg(open)
                         .arg(plan.positions.size()));
        return kDifference;
    }
    return kSuccess;
}

// Reads the whole bus first and then prints one line for each row, followed by the reasons for
// those that fall short. One row that does not match is enough for kDifference.
int Verify(const TCliOptions& options, TPort& link, protocol::TRunState& state,
           const std::function<void()>& preparePort, const std::function<void()>& giveBack)
{
    const busplan::TBusPlan plan = LoadBusPlan(options.file);
    // Comes after the plan is loaded, so an exception from loading leaves the port unopened.
    preparePort();
    TBusCommissioning commissioning(link, state, giveBack);
    const std::vector<TVerifyRow> rows = commissioning.Verify(plan, options.file);
    auto serial = [](const std::optional<std::int32_t>& number, const char* none) {
        return number ? QString::number(*number) : QString::fromLatin1(none);
    };
    // A missing number becomes JSON null, which a reader can tell from any real number.
    auto serialJson = [](const std::optional<std::int32_t>& number) {
        return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
    };
    if (!options.json)
        Print(QStringLiteral("position  address     expected  found     parameters"));
    // Stays true when there are no rows, which then counts as a match.
    bool all = true;
    for (const TVerifyRow& row : rows) {
        QString parameters;
        // Sums up the row in a single state for the parameters column; the closing list below can
        // give several reasons for the same row.
        const TVerifiedParameters verified = operations::ParametersOf(row);
        switch (verified) {
        case TVerifiedParameters::Unplanned:
            parameters = QStringLiteral("a sensor at an address the plan does not name");
            break;
        case TVerifiedParameters::FileRefused:
            parameters = FileErrorText(*row.fileError);
            break;
        case TVerifiedParameters::TwoSensors:
            parameters = QStringLiteral("probably two sensors at this address");
            break;
        case TVerifiedParameters::NoFile:
            parameters = QStringLiteral("-");
            break;
        case TVerifiedParameters::NotRead:
            parameters = QStringLiteral("not read");
            break;
        case TVerifiedParameters::Equal:
            parameters = QStringLiteral("equal");
            break;
        case TVerifiedParameters::Differ:
            parameters = QStringLiteral("differ: ") + operations::DifferenceNames(row);
            break;
        }
        // Gathered before the JSON branch leaves the loop body, so both output forms lead to the
        // same exit code.
        all = all && row.Matches();
        if (options.json) {
            // Indexed by the value of verified: the order must follow TVerifiedParameters, and an
            // enumerator inserted there without a word here would shift the later ones.
            static const char* const kParameters[] = {"unplanned", "file refused", "two sensors", "no file",
                                                      "not read",  "equal",        "differ"};
            QJsonArray differences;
            for (const regmap::TParameter* difference : row.differences)
                differences.append(QString::fromLatin1(difference->name));
            // Positions are shown from 1, so index 0 prints as 1. An unplanned row has no place in
            // the plan: its position and label are null, and the test keeps its index from being
            // used on plan.positions.
            QJsonObject json{
                {"position", row.unplanned ? QJsonValue() : QJsonValue(row.index + 1)},
                {"address", row.address},
                {"label", row.unplanned ? QJsonValue() : QJsonValue(plan.positions[std::size_t(row.index)].label)},
                {"expectedSerial", serialJson(row.expectedSerial)},
                {"foundSerial", serialJson(row.foundSerial)},
                {"parameters", QString::fromLatin1(kParameters[int(verified)])},
                {"differences", differences},
                {"matches", row.Matches()}};
            // The key is present just for rows with a file error, not null in the others.
            if (row.fileError)
                json["fileError"] = FileErrorText(*row.fileError);
            // Each row is a complete object in compact form, without line breaks inside it, so the
            // output can be read row by row.
            Print(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
            continue;
        }
        // Negative widths pad on the right. With the two spaces between fields the columns start
        // at 0, 10, 22, 32 and 42, as in the heading; a longer value is not cut and pushes the
        // rest along. The parameters text goes in last because chained arg calls search the text
        // already inserted, and a percent sign in it could be taken for a marker.
        Print(QStringLiteral("%1  %2  %3  %4  %5")
                  .arg(row.unplanned ? QStringLiteral("-") : QString::number(row.index + 1), -8)
                  .arg(AddressText(row.address), -10)
                  .arg(serial(row.expectedSerial, "none"), -8)
                  .arg(serial(row.foundSerial, "none"), -8)
                  .arg(parameters));
    }
    if (!all) {
        // Each position that falls short, and how.
        PrintMessage(TPriority::Warning, QStringLiteral("the bus does not match %1:").arg(options.file));
        for (const TVerifyRow& row : rows) {
            QStringList how;
            for (const TMismatch mismatch : operations::MismatchesOf(row))
                how << MismatchText(mismatch, row);
            // Rows without a mismatch are left out of the list.
            if (how.isEmpty())
                continue;
            // An unplanned sensor can be named by its address alone.
            const QString where = row.unplanned ? QStringLiteral("address %1").arg(AddressText(row.address))
                                                : PositionText(row.index, plan.positions[std::size_t(row.index)]);
            PrintMessage(TPriority::Warning, QStringLiteral("  %1: %2").arg(where, how.join(QStringLiteral("; "))));
        }
    }
    return all ? kSuccess : kDifference;
}

}  // namespace cli
