#pragma once
// Setting types of the serial link TPortDriver.

#include "link/BaudRates.h"

#include <QString>

namespace ds_link {

enum TComPortNumber { pnCOM1 = 1, pnCOM2, pnCOM3, pnCOM4 };

enum TComPortDataBits { db5BITS, db6BITS, db7BITS, db8BITS };
enum TComPortStopBits { sb1BITS, sb1HALFBITS, sb2BITS };
enum TComPortParity { ptNONE, ptODD, ptEVEN, ptMARK, ptSPACE };
enum TComPortHwHandshaking { hhNONE, hhRTSCTS };
enum TComPortSwHandshaking { shNONE, shXONXOFF };

// The settings of the link, as TPortDriver keeps them.
struct TCommPortSettings {
    TComPortNumber comPort = pnCOM1;
    // A device named directly (a device path, a network port by its address); when set it
    // is opened instead of the one ComPort names.
    QString portDevice;
    TComPortBaudRate speed = br57600;
    TComPortDataBits dataBits = db8BITS;
    TComPortStopBits stopBits = sb1BITS;
    TComPortParity parity = ptNONE;
    TComPortHwHandshaking hwHandshaking = hhNONE;
    TComPortSwHandshaking swHandshaking = shNONE;
    int inBufSize = 2048;
    int outBufSize = 2048;
    int pollingDelayMs = 40;
    bool enableDtrOnOpen = true;
    int outputTimeoutMs = 5000;
};

}  // namespace ds_link
