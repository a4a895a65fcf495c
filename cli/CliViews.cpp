/*
 * Passes search events on to the headless views and, for a terminal, keeps one progress line on
 * standard error up to date. Both progress events go to the base class first, because the line is
 * printed from the counters it holds. The line stays open, without a newline, until SearchFinished
 * wipes it. Sample batches go to samplesArrived alone.
 */
#include "cli/CliViews.h"

#include "cli/CliOutput.h"
#include "operations/Operations.h"

namespace cli {

using operations::THeadlessViews;
using operations::TSampleBatch;
using operations::TSearchOutcome;
using operations::TSearchScope;
using operations::TSensorInfo;

void TCliViews::SearchStarted(const TSearchScope& scope)
{
    THeadlessViews::SearchStarted(scope);
    // scope.rates must not be empty here, as front() is read.
    if (scope.oneRateOnly)
        PrintMessage(TPriority::Notice,
                     QStringLiteral("searching at %1 baud only: a raw TCP port cannot change the line's speed; use "
                                    "rfc2217:// to search at every speed")
                         .arg(scope.rates.front()));
}

void TCliViews::SetSearchProgressMaximum(int maximum)
{
    THeadlessViews::SetSearchProgressMaximum(maximum);
    ShowProgress();
}

void TCliViews::StepSearchProgress()
{
    THeadlessViews::StepSearchProgress();
    ShowProgress();
}

void TCliViews::SearchFinished(TSearchOutcome outcome, const std::vector<TSensorInfo>& found)
{
    ClearProgress();
    THeadlessViews::SearchFinished(outcome, found);
}

void TCliViews::AddSamples(const TSampleBatch& batch)
{
    if (samplesArrived)
        samplesArrived(batch);
}

void TCliViews::StreamFrameFailed(const operations::TFailure& failure, int failures)
{
    THeadlessViews::StreamFrameFailed(failure, failures);
    badFrames = failures;
}

void TCliViews::ShowProgress()
{
    if (!showProgress)
        return;
    // The carriage return goes back to the line's start, and the escape sequence erases what a
    // longer text left there: a line for 9600 baud is two characters shorter than one for 115200.
    PrintMessage(TPriority::Info,
                 QStringLiteral("\rscanning at %1 baud: %2 of %3\x1b[K")
                     .arg(operations ? operations->SearchRate() : 0)
                     .arg(progress)
                     .arg(progressMaximum),
                 false);
    progressShown_ = true;
}

void TCliViews::ClearProgress()
{
    if (progressShown_)
        PrintMessage(TPriority::Info, QStringLiteral("\r\x1b[K"), false);
    progressShown_ = false;
}

}  // namespace cli
