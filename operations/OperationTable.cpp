#include "operations/OperationTable.h"

#include "app/SharedState.h"
#include "operations/CommandWorkers.h"
#include "operations/TThread10Unit.h"
#include "operations/TThread11Unit.h"
#include "operations/TThread12Unit.h"
#include "operations/TThread3Unit.h"
#include "operations/TThread4Unit.h"
#include "operations/TThread5Unit.h"
#include "operations/TThread9Unit.h"
#include "operations/TTrdDeviceUnit.h"

#include <array>

namespace {

struct TOperation {
    std::uint8_t code;
    const char* workerClass;
    TWorker* (*create)(std::int32_t searchBaud);
};

template <typename Worker>
TWorker* Make(std::int32_t) { return new Worker; }

const std::array<TOperation, 13> kOperations = {{
    {1, "Tthread1", Make<Tthread1>},
    {2, "TThread2", Make<TThread2>},
    {3, "TTrdDevice", Make<TTrdDevice>},
    {4, "TThread3", Make<TThread3>},
    {5, "TThread9", Make<TThread9>},
    {6, "TThread11", Make<TThread11>},
    {7, "TThread5", Make<TThread5>},
    {8, "TThread10", Make<TThread10>},
    {9, "TThread6", Make<TThread6>},
    {10, "TThread7", Make<TThread7>},
    {11, "TThread8", Make<TThread8>},
    {kScanPass, "TThread4", [](std::int32_t baud) -> TWorker* { return new TThread4(baud); }},
    {kIdentification, "TThread12", Make<TThread12>},
}};

const TOperation* Find(std::uint8_t code)
{
    for (const TOperation& operation : kOperations)
        if (operation.code == code)
            return &operation;
    return nullptr;
}

}  // namespace

TWorker* CreateWorker(std::uint8_t code, std::int32_t searchBaud)
{
    const TOperation* operation = Find(code);
    return operation && operation->create ? operation->create(searchBaud) : nullptr;
}

const char* WorkerClassName(std::uint8_t code)
{
    const TOperation* operation = Find(code);
    return operation ? operation->workerClass : "";
}

std::chrono::milliseconds OperationTimeLimit(std::uint8_t code)
{
    return code == kScanPass ? ScanPassLimit : std::chrono::milliseconds(ReplyTimeout);
}
