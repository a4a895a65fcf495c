#pragma once
// libmosquitto, loaded when the first MQTT client is made instead of at every start of the
// program: only `monitor --mqtt` uses it, and the library with the TLS libraries it brings
// would cost every command some 4 ms of loading.

#include <QString>

#include <mosquitto.h>

namespace cli {

// The library's functions that the publisher calls, by their names without "mosquitto_".
struct TMosquitto {
    decltype(&::mosquitto_lib_init) lib_init = nullptr;
    decltype(&::mosquitto_new) create = nullptr;  // mosquitto_new
    decltype(&::mosquitto_destroy) destroy = nullptr;
    decltype(&::mosquitto_connect_callback_set) connect_callback_set = nullptr;
    decltype(&::mosquitto_disconnect_callback_set) disconnect_callback_set = nullptr;
    decltype(&::mosquitto_publish_callback_set) publish_callback_set = nullptr;
    decltype(&::mosquitto_will_set) will_set = nullptr;
    decltype(&::mosquitto_username_pw_set) username_pw_set = nullptr;
    decltype(&::mosquitto_int_option) int_option = nullptr;
    decltype(&::mosquitto_tls_set) tls_set = nullptr;
    decltype(&::mosquitto_strerror) strerror = nullptr;
    decltype(&::mosquitto_connect_bind_v5) connect_bind_v5 = nullptr;
    decltype(&::mosquitto_user_data_set) user_data_set = nullptr;
    decltype(&::mosquitto_disconnect) disconnect = nullptr;
    decltype(&::mosquitto_socket) socket = nullptr;
    decltype(&::mosquitto_loop_read) loop_read = nullptr;
    decltype(&::mosquitto_loop_write) loop_write = nullptr;
    decltype(&::mosquitto_loop_misc) loop_misc = nullptr;
    decltype(&::mosquitto_want_write) want_write = nullptr;
    decltype(&::mosquitto_publish) publish = nullptr;
    decltype(&::mosquitto_publish_v5) publish_v5 = nullptr;
    decltype(&::mosquitto_log_callback_set) log_callback_set = nullptr;
    decltype(&::mosquitto_message_callback_set) message_callback_set = nullptr;
    decltype(&::mosquitto_subscribe) subscribe = nullptr;
    decltype(&::mosquitto_unsubscribe) unsubscribe = nullptr;
    decltype(&::mosquitto_unsubscribe_callback_set) unsubscribe_callback_set = nullptr;
    decltype(&::mosquitto_max_inflight_messages_set) max_inflight_messages_set = nullptr;
    decltype(&::mosquitto_connack_string) connack_string = nullptr;
    decltype(&::mosquitto_reason_string) reason_string = nullptr;
    decltype(&::mosquitto_property_add_int32) property_add_int32 = nullptr;
    decltype(&::mosquitto_property_add_string) property_add_string = nullptr;
    decltype(&::mosquitto_property_add_string_pair) property_add_string_pair = nullptr;
    decltype(&::mosquitto_property_free_all) property_free_all = nullptr;
};

// Loads the library and initialises it, once (any thread); what went wrong, empty when it
// is there.
QString LoadMosquitto();
// The library's functions, once LoadMosquitto() has succeeded.
const TMosquitto& Mosquitto();

}  // namespace cli
