/*
 * Ties an operation to the worker that runs it and to the time its supervisor waits. CreateWorker
 * looks the operation up in a constant table and calls the creation function found there, handing
 * it the search rate and the context. The table is not changed after it is built, so lookups need
 * no lock.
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
#include "protocol/SharedState.h"

#include <array>

namespace operations {

using protocol::ReplyTimeout;
using protocol::ScanPassLimit;

namespace {

struct TWorkerOf {
    TOperation operation;
    TWorker* (*create)(std::int32_t searchBaud, const TOperationContext& context);
};

// Drops the search rate, so that workers built from the context alone fit the same function
// pointer type as the scan pass.
template <typename Worker>
TWorker* Make(std::int32_t, const TOperationContext& context)
{
    return new Worker(context);
}

// The size must match the number of rows: a row too many does not compile, while a size too large
// leaves entries whose `create` is null.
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
     [](std::int32_t baud, const TOperationContext& context) -> TWorker* {
         // A scan pass runs at one rate, so its worker also takes the rate.
         return new TScanPassWorker(context, baud);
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

TWorker* CreateWorker(TOperation operation, std::int32_t searchBaud, const TOperationContext& context)
{
    const TWorkerOf* entry = Find(operation);
    // An operation without a row gives nullptr, not an exception.
    return entry ? entry->create(searchBaud, context) : nullptr;
}

std::chrono::milliseconds OperationTimeLimit(TOperation operation)
{
    return operation == TOperation::ScanPass ? ScanPassLimit : std::chrono::milliseconds(ReplyTimeout);
}

}  // namespace operations
