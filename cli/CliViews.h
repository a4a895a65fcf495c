#pragma once
// The views of the command line: the headless views, with the search's progress shown on
// a terminal, stream samples handed on as they come (and not kept).

#include "operations/HeadlessViews.h"

#include <QString>

#include <functional>

namespace operations {
class TOperations;
}  // namespace operations

namespace cli {

class TCliViews final : public operations::THeadlessViews {
public:
    // The search's progress on standard error, one line rewritten (for a terminal).
    bool showProgress = false;
    // Each batch of stream samples; window's thread.
    std::function<void(const operations::TSampleBatch& batch)> samplesArrived;
    int badFrames = 0;
    // Asked for the rate of the scan pass under way; set before a search.
    const operations::TOperations* operations = nullptr;

    // Says so on standard error when the search asks at one rate only.
    void SearchStarted(const operations::TSearchScope& scope) override;
    void SetSearchProgressMaximum(int maximum) override;
    void StepSearchProgress() override;
    void SearchFinished(operations::TSearchOutcome outcome, const std::vector<operations::TSensorInfo>& found) override;
    void AddSamples(const operations::TSampleBatch& batch) override;
    void StreamFrameFailed(const operations::TFailure& failure, int failures) override;

private:
    void ShowProgress();
    void ClearProgress();
    bool progressShown_ = false;
};

}  // namespace cli
