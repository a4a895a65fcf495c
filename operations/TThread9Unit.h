#pragma once
#include "operations/TTrdDeviceUnit.h"

// Operation 5: the sensor restores its default parameters ("DF"), which are then read
// and shown.
class TThread9 final : public TParameterReader {
public:
    using TParameterReader::TParameterReader;

protected:
    void Execute() override;
};
