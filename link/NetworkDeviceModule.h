#pragma once
// The network serial server's device (link/NetworkDevice.h) lives in a module of its own,
// loaded at the first network port: only network ports need Qt Network, and loading it
// with the libraries it brings would cost every start of the programs some 2 ms.

#include "link/ByteDevice.h"

#include <QString>

#include <memory>

class QObject;

namespace ds_link {

// A new network device, or null when the module cannot be loaded; `failure` then says why.
std::unique_ptr<TByteDevice> LoadNetworkDevice(const TDeviceEvents& events, QObject* parent, QString& failure);

}  // namespace ds_link
