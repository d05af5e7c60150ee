// libmosquitto, loaded when the first MQTT session is made instead of at the program's start: the
// library brings OpenSSL along, whose loading made `quillet-bridge --help` start a third slower
// than a plain Qt program (bench/README.md).
#pragma once

#include <mosquitto.h>

#include <QString>

#define QUILLET_MOSQUITTO_FUNCTIONS(F)                                                                       \
    F(mosquitto_lib_init)                                                                                    \
    F(mosquitto_lib_cleanup)                                                                                 \
    F(mosquitto_new)                                                                                         \
    F(mosquitto_destroy)                                                                                     \
    F(mosquitto_connect_callback_set)                                                                        \
    F(mosquitto_disconnect_callback_set)                                                                     \
    F(mosquitto_message_callback_set)                                                                        \
    F(mosquitto_max_inflight_messages_set)                                                                   \
    F(mosquitto_int_option)                                                                                  \
    F(mosquitto_username_pw_set)                                                                             \
    F(mosquitto_will_set)                                                                                    \
    F(mosquitto_tls_set)                                                                                     \
    F(mosquitto_connect_async)                                                                               \
    F(mosquitto_disconnect)                                                                                  \
    F(mosquitto_socket)                                                                                      \
    F(mosquitto_want_write)                                                                                  \
    F(mosquitto_loop_read)                                                                                   \
    F(mosquitto_loop_write)                                                                                  \
    F(mosquitto_loop_misc)                                                                                   \
    F(mosquitto_publish)                                                                                     \
    F(mosquitto_subscribe)                                                                                   \
    F(mosquitto_subscribe_v5)                                                                                \
    F(mosquitto_unsubscribe)                                                                                 \
    F(mosquitto_strerror)                                                                                    \
    F(mosquitto_connack_string)                                                                              \
    F(mosquitto_reason_string)

// The library's functions used by TMqttSession, with their own names.
struct TMosquittoLib {
#define QUILLET_MOSQUITTO_MEMBER(name) decltype(&::name) name = nullptr;
    QUILLET_MOSQUITTO_FUNCTIONS(QUILLET_MOSQUITTO_MEMBER)
#undef QUILLET_MOSQUITTO_MEMBER
};

// The library, loaded on the first call (libmosquitto.so.1); nullptr, with the reason in AError,
// when it cannot be loaded or lacks a function.
const TMosquittoLib* MosquittoLib(QString* AError = nullptr);
