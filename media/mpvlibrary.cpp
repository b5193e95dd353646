/*
 * Opens libmpv at run time and gives the program libmpv's own C function names, each forwarding to
 * the function of the same name in the opened library. One list of names (MELVORA_MPV_FUNCTIONS)
 * expands twice, into an enum of indices and into the list of symbol names handed to the loader,
 * so index and name always share a position. The three melvora functions only forward to a single
 * library object made on first use. Each extern "C" definition looks its target up by index on
 * every call. Only mpv_error_string, mpv_free and mpv_create check for a missing function.
 */
#include "media/mpvlibrary.h"

#include "platform/runtimelibrary.h"

#include <mpv/client.h>
#include <mpv/render.h>

// The functions of libmpv this program calls.
#define MELVORA_MPV_FUNCTIONS(X)                                                                                    \
  X(mpv_error_string)                                                                                               \
  X(mpv_free)                                                                                                       \
  X(mpv_create)                                                                                                     \
  X(mpv_initialize)                                                                                                 \
  X(mpv_terminate_destroy)                                                                                          \
  X(mpv_set_option_string)                                                                                          \
  X(mpv_command)                                                                                                    \
  X(mpv_command_async)                                                                                              \
  X(mpv_command_node_async)                                                                                         \
  X(mpv_set_property)                                                                                               \
  X(mpv_set_property_string)                                                                                        \
  X(mpv_set_property_async)                                                                                         \
  X(mpv_get_property)                                                                                               \
  X(mpv_get_property_string)                                                                                        \
  X(mpv_get_property_async)                                                                                         \
  X(mpv_observe_property)                                                                                           \
  X(mpv_unobserve_property)                                                                                         \
  X(mpv_request_log_messages)                                                                                       \
  X(mpv_wait_event)                                                                                                 \
  X(mpv_set_wakeup_callback)                                                                                        \
  X(mpv_render_context_create)                                                                                      \
  X(mpv_render_context_set_update_callback)                                                                         \
  X(mpv_render_context_update)                                                                                      \
  X(mpv_render_context_render)                                                                                      \
  X(mpv_render_context_free)

namespace melvora {

// Not static: libmpv's own names below reach it.
enum MpvFunction {
// Each name becomes k_<name>, so an enum value is the name's position in the list:
// k_mpv_error_string is 0 and k_mpv_free is 1. The same position holds that name's string in the
// list built in mpvLibrary().
#define MELVORA_MPV_INDEX(name) k_##name,
  MELVORA_MPV_FUNCTIONS(MELVORA_MPV_INDEX)
#undef MELVORA_MPV_INDEX
};

// Kept for the program's life: engines end on threads of their own.
RuntimeLibrary& mpvLibrary();
// C++ runs a function-local static's initialiser once, even when several threads make the first
// call together, so only one library object is ever built.
RuntimeLibrary& mpvLibrary() {
// Turns each listed name into a string literal in the list's order, so mpv_create becomes
// "mpv_create" at the position k_mpv_create names.
#define MELVORA_MPV_NAME(name) #name,
  // Never destroyed: a thread of its own may still call in as the
  // program ends.
  static RuntimeLibrary* library =
      new RuntimeLibrary({MELVORA_MPV_LIBRARY}, {MELVORA_MPV_FUNCTIONS(MELVORA_MPV_NAME)});
#undef MELVORA_MPV_NAME
  return *library;
}

// These three only forward to the one shared library object, so callers on every thread see the
// same loading state and error text.
bool loadMpvLibrary() { return mpvLibrary().load(); }

bool mpvLibraryLoaded() { return mpvLibrary().loaded(); }

QString mpvLibraryError() { return mpvLibrary().error(); }

}  // namespace melvora

// libmpv's own names, calling into it once loaded. Without it an engine is
// never made (mpv_create gives none), so nothing below is reached with a
// function missing.
#define MELVORA_MPV(name) melvora::mpvLibrary().loadedFunction<decltype(&::name)>(melvora::k_##name)

extern "C" {

// When the function is missing, a fixed text is returned, so callers always get a non-null string
// to show.
const char* mpv_error_string(int error) {
  auto* f = MELVORA_MPV(mpv_error_string);
  return f ? f(error) : "libmpv is not available";
}
// Does nothing when the function is missing, so the call needs no check of its own at the caller.
void mpv_free(void* data) {
  if (auto* f = MELVORA_MPV(mpv_free)) f(data);
}
// A missing function gives nullptr, the same answer libmpv gives when it cannot create an engine,
// so callers handle a single kind of failure.
mpv_handle* mpv_create(void) {
  auto* f = MELVORA_MPV(mpv_create);
  return f ? f() : nullptr;
}
// From here on the target is called without a check. Being extern "C" with libmpv's exact
// signatures, these definitions are what every call through <mpv/client.h> and <mpv/render.h> in
// the program links to.
int mpv_initialize(mpv_handle* ctx) { return MELVORA_MPV(mpv_initialize)(ctx); }
void mpv_terminate_destroy(mpv_handle* ctx) { MELVORA_MPV(mpv_terminate_destroy)(ctx); }
int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
  return MELVORA_MPV(mpv_set_option_string)(ctx, name, data);
}
int mpv_command(mpv_handle* ctx, const char** args) { return MELVORA_MPV(mpv_command)(ctx, args); }
int mpv_command_async(mpv_handle* ctx, uint64_t reply_userdata, const char** args) {
  return MELVORA_MPV(mpv_command_async)(ctx, reply_userdata, args);
}
int mpv_command_node_async(mpv_handle* ctx, uint64_t reply_userdata, mpv_node* args) {
  return MELVORA_MPV(mpv_command_node_async)(ctx, reply_userdata, args);
}
int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
  return MELVORA_MPV(mpv_set_property)(ctx, name, format, data);
}
int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data) {
  return MELVORA_MPV(mpv_set_property_string)(ctx, name, data);
}
int mpv_set_property_async(mpv_handle* ctx, uint64_t reply_userdata, const char* name, mpv_format format, void* data) {
  return MELVORA_MPV(mpv_set_property_async)(ctx, reply_userdata, name, format, data);
}
int mpv_get_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
  return MELVORA_MPV(mpv_get_property)(ctx, name, format, data);
}
char* mpv_get_property_string(mpv_handle* ctx, const char* name) {
  return MELVORA_MPV(mpv_get_property_string)(ctx, name);
}
int mpv_get_property_async(mpv_handle* ctx, uint64_t reply_userdata, const char* name, mpv_format format) {
  return MELVORA_MPV(mpv_get_property_async)(ctx, reply_userdata, name, format);
}
int mpv_observe_property(mpv_handle* mpv, uint64_t reply_userdata, const char* name, mpv_format format) {
  return MELVORA_MPV(mpv_observe_property)(mpv, reply_userdata, name, format);
}
int mpv_unobserve_property(mpv_handle* mpv, uint64_t registered_reply_userdata) {
  return MELVORA_MPV(mpv_unobserve_property)(mpv, registered_reply_userdata);
}
int mpv_request_log_messages(mpv_handle* ctx, const char* min_level) {
  return MELVORA_MPV(mpv_request_log_messages)(ctx, min_level);
}
// The timeout is in seconds; callers pass 0 to poll and a positive value to block until an event
// or the time runs out.
mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) { return MELVORA_MPV(mpv_wait_event)(ctx, timeout); }
// The callback given here runs on libmpv's own threads, not the caller's.
void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d) {
  MELVORA_MPV(mpv_set_wakeup_callback)(ctx, cb, d);
}
// On success libmpv writes the new context into *res; a negative return is an error code.
int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params) {
  return MELVORA_MPV(mpv_render_context_create)(res, mpv, params);
}
void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback,
                                            void* callback_ctx) {
  MELVORA_MPV(mpv_render_context_set_update_callback)(ctx, callback, callback_ctx);
}
uint64_t mpv_render_context_update(mpv_render_context* ctx) { return MELVORA_MPV(mpv_render_context_update)(ctx); }
int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params) {
  return MELVORA_MPV(mpv_render_context_render)(ctx, params);
}
void mpv_render_context_free(mpv_render_context* ctx) { MELVORA_MPV(mpv_render_context_free)(ctx); }

}  // extern "C"
