/*
 * Loads libmosquitto at run time and keeps the addresses of its functions in one table shared by
 * the whole process. LoadMosquitto runs Load a single time and hands its outcome to each caller,
 * the first and the later ones alike. Mosquitto() gives out the table, whose entries are null
 * until a load has succeeded, so a caller has to see an empty text from LoadMosquitto before it
 * calls through the table.
 */
#include "cli/MosquittoLibrary.h"

#include "cli/RuntimeLibrary.h"

#include <QLibrary>

#include <mutex>

namespace cli {

namespace {

// Written by Load alone, inside the call_once of LoadMosquitto, and read without a lock
// afterwards.
TMosquitto functions;
QString loadError;

QString Load()
{
    // Never unloaded (a QLibrary leaves the library loaded when it goes): clients may live
    // to the end of the process.
    static QLibrary library(QStringLiteral("mosquitto"), 1);
    // The 1 given to the QLibrary is the library's major version, part of the file name looked
    // for: libmosquitto.so.1 on Linux.
    if (!library.load())
        return QStringLiteral("MQTT needs libmosquitto (Debian: libmosquitto1): %1").arg(library.errorString());
    TMosquitto& f = functions;
    // The chain stops at the first function that is not found, so the table can be left half
    // filled. It counts as usable only when the whole chain holds.
    const bool all =
        Resolve(library, "mosquitto_lib_init", f.lib_init) && Resolve(library, "mosquitto_new", f.create) &&
        Resolve(library, "mosquitto_destroy", f.destroy) &&
        Resolve(library, "mosquitto_connect_callback_set", f.connect_callback_set) &&
        Resolve(library, "mosquitto_disconnect_callback_set", f.disconnect_callback_set) &&
        Resolve(library, "mosquitto_publish_callback_set", f.publish_callback_set) &&
        Resolve(library, "mosquitto_will_set", f.will_set) &&
        Resolve(library, "mosquitto_username_pw_set", f.username_pw_set) &&
        Resolve(library, "mosquitto_int_option", f.int_option) && Resolve(library, "mosquitto_tls_set", f.tls_set) &&
        Resolve(library, "mosquitto_strerror", f.strerror) &&
        Resolve(library, "mosquitto_connect_bind_v5", f.connect_bind_v5) &&
        Resolve(library, "mosquitto_user_data_set", f.user_data_set) &&
        Resolve(library, "mosquitto_disconnect", f.disconnect) && Resolve(library, "mosquitto_socket", f.socket) &&
        Resolve(library, "mosquitto_loop_read", f.loop_read) &&
        Resolve(library, "mosquitto_loop_write", f.loop_write) &&
        Resolve(library, "mosquitto_loop_misc", f.loop_misc) &&
        Resolve(library, "mosquitto_want_write", f.want_write) && Resolve(library, "mosquitto_publish", f.publish) &&
        Resolve(library, "mosquitto_publish_v5", f.publish_v5) &&
        Resolve(library, "mosquitto_log_callback_set", f.log_callback_set) &&
        Resolve(library, "mosquitto_message_callback_set", f.message_callback_set) &&
        Resolve(library, "mosquitto_subscribe", f.subscribe) &&
        Resolve(library, "mosquitto_unsubscribe", f.unsubscribe) &&
        Resolve(library, "mosquitto_unsubscribe_callback_set", f.unsubscribe_callback_set) &&
        Resolve(library, "mosquitto_max_inflight_messages_set", f.max_inflight_messages_set) &&
        Resolve(library, "mosquitto_connack_string", f.connack_string) &&
        Resolve(library, "mosquitto_reason_string", f.reason_string) &&
        Resolve(library, "mosquitto_property_add_int32", f.property_add_int32) &&
        Resolve(library, "mosquitto_property_add_string", f.property_add_string) &&
        Resolve(library, "mosquitto_property_add_string_pair", f.property_add_string_pair) &&
        Resolve(library, "mosquitto_property_free_all", f.property_free_all);
    if (!all)
        return QStringLiteral("MQTT needs libmosquitto 2.0 or later (Debian: libmosquitto1): %1")
            .arg(library.errorString());
    // Called through the table, so it has to come after the chain above.
    f.lib_init();
    return {};
}

}  // namespace

QString LoadMosquitto()
{
    static std::once_flag once;
    // Threads that come meanwhile wait here until the first is done, so they see a finished table
    // and error text. A failed load is not tried again: the same text is returned until the
    // process ends.
    std::call_once(once, [] { loadError = Load(); });
    return loadError;
}

const TMosquitto& Mosquitto() { return functions; }

}  // namespace cli
