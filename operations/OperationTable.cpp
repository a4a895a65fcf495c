#include "operations/OperationTable.h"

#include "operations/CommandWorkers.h"
#include "operations/TThread10Unit.h"
#include "operations/TThread11Unit.h"
#include "operations/TThread12Unit.h"
#include "operations/TThread3Unit.h"
#include "operations/TThread4Unit.h"
#include "operations/TThread5Unit.h"
#include "operations/TThread9Unit.h"
#include "operations/TTrdDeviceUnit.h"
#include "protocol/SharedState.h"

#include <array>

namespace {

struct TOperation {
    std::uint8_t code;
    TWorker* (*create)(std::int32_t searchBaud, const TOperationContext& context);
};

template <typename Worker>
TWorker* Make(std::int32_t, const TOperationContext& context)
{
    return new Worker(context);
}

const std::array<TOperation, 13> kOperations = {{
    {1, Make<Tthread1>},
    {2, Make<TThread2>},
    {3, Make<TTrdDevice>},
    {4, Make<TThread3>},
    {5, Make<TThread9>},
    {6, Make<TThread11>},
    {7, Make<TThread5>},
    {8, Make<TThread10>},
    {9, Make<TThread6>},
    {10, Make<TThread7>},
    {11, Make<TThread8>},
    {kScanPass,
     [](std::int32_t baud, const TOperationContext& context) -> TWorker* { return new TThread4(context, baud); }},
    {kIdentification, Make<TThread12>},
}};

const TOperation* Find(std::uint8_t code)
{
    for (const TOperation& operation : kOperations)
        if (operation.code == code)
            return &operation;
    return nullptr;
}

}  // namespace

TWorker* CreateWorker(std::uint8_t code, std::int32_t searchBaud, const TOperationContext& context)
{
    const TOperation* operation = Find(code);
    return operation && operation->create ? operation->create(searchBaud, context) : nullptr;
}

std::chrono::milliseconds OperationTimeLimit(std::uint8_t code)
{
    return code == kScanPass ? ScanPassLimit : std::chrono::milliseconds(ReplyTimeout);
}
