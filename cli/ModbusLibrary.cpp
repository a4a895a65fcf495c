/*
 * Loads libmodbus at run time and fills one table of function pointers that the servers call
 * through. The load runs once in a process, and its outcome, an error text or an empty string, is
 * kept for later callers, so a failed load is not tried again.
 */
#include "cli/ModbusLibrary.h"

#include "cli/RuntimeLibrary.h"

#include <QLibrary>

#include <mutex>

namespace cli {

namespace {

TModbus functions;
QString loadError;
QLibrary* loaded = nullptr;  // never unloaded: servers may live to the end of the process

QString Load()
{
    loaded = new QLibrary(QStringLiteral("modbus"), 5);
    QLibrary* const library = loaded;
    if (!library->load())
        return QStringLiteral("Modbus TCP needs libmodbus (Debian: libmodbus5): %1").arg(library->errorString());
    TModbus& f = functions;
    // The chain stops at the first function that cannot be resolved, which may leave the table
    // partly filled: its pointers may be called only after an empty result.
    const bool all = Resolve(*library, "modbus_new_tcp_pi", f.new_tcp_pi) &&
                     Resolve(*library, "modbus_tcp_pi_listen", f.tcp_pi_listen) &&
                     Resolve(*library, "modbus_set_socket", f.set_socket) &&
                     Resolve(*library, "modbus_reply", f.reply) &&
                     Resolve(*library, "modbus_reply_exception", f.reply_exception) &&
                     Resolve(*library, "modbus_mapping_new", f.mapping_new) &&
                     Resolve(*library, "modbus_mapping_free", f.mapping_free) &&
                     Resolve(*library, "modbus_free", f.free) && Resolve(*library, "modbus_strerror", f.strerror);
    if (!all)
        return QStringLiteral("Modbus TCP needs libmodbus 3.1 or later (Debian: libmodbus5): %1")
            .arg(library->errorString());
    return {};
}

}  // namespace

QString LoadModbus()
{
    static std::once_flag once;
    std::call_once(once, [] { loadError = Load(); });
    return loadError;
}

const TModbus& Modbus() { return functions; }

}  // namespace cli
