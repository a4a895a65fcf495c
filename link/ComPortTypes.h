#pragma once
// Setting types of the serial link TPortDriver.

#include <QString>

namespace ds_link {

// COM1 to COM4 by name; any COMn of the port list is its number (link/PortNames.h).
enum TComPortNumber : int { pnCOM1 = 1, pnCOM2, pnCOM3, pnCOM4 };

enum TComPortBaudRate {
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200
};

enum TComPortDataBits { db5BITS, db6BITS, db7BITS, db8BITS };
enum TComPortStopBits { sb1BITS, sb1HALFBITS, sb2BITS };
enum TComPortParity { ptNONE, ptODD, ptEVEN, ptMARK, ptSPACE };
enum TComPortHwHandshaking { hhNONE, hhRTSCTS };
enum TComPortSwHandshaking { shNONE, shXONXOFF };

// Bits a second of a speed setting (br9600 -> 9600).
constexpr int BaudRateOf(TComPortBaudRate speed)
{
    constexpr int kRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};
    return speed >= br110 && speed <= br115200 ? kRates[speed] : 0;
}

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
