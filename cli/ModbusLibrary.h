#pragma once
// libmodbus, loaded when the first Modbus TCP server is made instead of at every start of
// the program: only `monitor --modbus-tcp` uses it.

#include <QString>

#include <modbus.h>

namespace cli {

// The library's functions that the server calls, by their names without "modbus_".
struct TModbus {
    decltype(&::modbus_new_tcp_pi) new_tcp_pi = nullptr;
    decltype(&::modbus_tcp_pi_listen) tcp_pi_listen = nullptr;
    decltype(&::modbus_set_socket) set_socket = nullptr;
    decltype(&::modbus_reply) reply = nullptr;
    decltype(&::modbus_reply_exception) reply_exception = nullptr;
    decltype(&::modbus_mapping_new) mapping_new = nullptr;
    decltype(&::modbus_mapping_free) mapping_free = nullptr;
    decltype(&::modbus_free) free = nullptr;
    decltype(&::modbus_strerror) strerror = nullptr;
};

// Loads the library, once (any thread); what went wrong, empty when it is there.
QString LoadModbus();
// The library's functions, once LoadModbus() has succeeded.
const TModbus& Modbus();

}  // namespace cli
