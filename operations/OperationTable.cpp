/*
 * Maps each operation to the function that creates its worker, and picks the time its supervisor
 * allows. CreateWorker looks the operation up in a constant table and calls the entry's function
 * with the context. Nothing is kept between calls, so every call makes a new worker.
 */
#include "operations/OperationTable.h"

#include "operations/workers/CommandWorkers.h"
#include "operations/workers/IdentifyWorker.h"
#include "operations/workers/ReadParametersWorker.h"
#include "operations/workers/RestoreDefaultsWorker.h"
#include "operations/workers/SaveToFlashWorker.h"
#include "operations/workers/ScanPassWorker.h"
#include "operations/workers/StartStreamWorker.h"
#include "operations/workers/StopStreamWorker.h"
#include "operations/workers/TypedRequestWorker.h"
#include "operations/workers/WriteParametersWorker.h"

#include <array>

namespace operations {

namespace {

struct TWorkerOf {
    TOperation operation;
    TWorker* (*create)(const TOperationContext& context);
};

template <typename Worker>
TWorker* Make(const TOperationContext& context)
{
    // Handed out as a raw pointer; nothing here keeps or frees it.
    return new Worker(context);
}

// One entry for each of the fourteen TOperation values. A new operation needs the size raised too:
// an extra entry would not compile, and a size too large leaves a zeroed entry whose create is
// null.
const std::array<TWorkerOf, 14> kWorkers = {{
    {TOperation::PowerOn, Make<TPowerOnWorker>},
    {TOperation::PowerOff, Make<TPowerOffWorker>},
    {TOperation::ReadParameters, Make<TReadParametersWorker>},
    {TOperation::WriteParameters, Make<TWriteParametersWorker>},
    {TOperation::RestoreDefaults, Make<TRestoreDefaultsWorker>},
    {TOperation::SaveToFlash, Make<TSaveToFlashWorker>},
    {TOperation::StartStream, Make<TStartStreamWorker>},
    {TOperation::StopStream, Make<TStopStreamWorker>},
    {TOperation::LatchResult, Make<TLatchResultWorker>},
    {TOperation::ReadLatched, Make<TReadLatchedWorker>},
    {TOperation::ReadLast, Make<TReadLastWorker>},
    {TOperation::ScanPass,
     [](const TOperationContext& context) -> TWorker* {
         // This constructor takes a rate as well, so Make does not fit. The rate is read at
         // creation, so searchBaud must be set before the pass starts.
         return new TScanPassWorker(context, context.state.searchBaud);
     }},
    {TOperation::Identify, Make<TIdentifyWorker>},
    {TOperation::TypedRequest, Make<TTypedRequestWorker>},
}};

const TWorkerOf* Find(TOperation operation)
{
    for (const TWorkerOf& entry : kWorkers)
        if (entry.operation == operation)
            return &entry;
    return nullptr;
}

}  // namespace

TWorker* CreateWorker(TOperation operation, const TOperationContext& context)
{
    const TWorkerOf* entry = Find(operation);
    // Null for an operation the table does not hold.
    return entry ? entry->create(context) : nullptr;
}

std::chrono::milliseconds OperationTimeLimit(TOperation operation, const TOperationContext& context)
{
    return operation == TOperation::ScanPass ? context.state.scanPassLimit
                                             : std::chrono::milliseconds(context.state.replyTimeout);
}

}  // namespace operations
