#pragma once
#include "operations/Worker.h"

// What operations 3 and 5 share: the 28 register reads in their order, the wait for the
// last reply, and ShowParameters for the active sensor on the window's thread.
class TParameterReader : public TWorker {
protected:
    void ReadParameters();
};

// Operation 3: reads all parameters of the selected sensor and shows them.
class TTrdDevice final : public TParameterReader {
protected:
    void Execute() override;
};
