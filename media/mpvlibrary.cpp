#include "media/mpvlibrary.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace melvora {

namespace {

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

struct Library {
#define MELVORA_MPV_SLOT(name) decltype(&::name) name = nullptr;
  MELVORA_MPV_FUNCTIONS(MELVORA_MPV_SLOT)
#undef MELVORA_MPV_SLOT
  std::once_flag once;
  std::atomic<bool> loaded{false};
  QString error;
};

Library& library() {
  static Library lib;
  return lib;
}

void load(Library& lib) {
  // Kept for the program's life: engines end on threads of their own.
  void* handle = ::dlopen(MELVORA_MPV_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    lib.error = QString::fromLocal8Bit(::dlerror());
    return;
  }
#define MELVORA_MPV_FIND(name)                                                         \
  lib.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));              \
  if (!lib.name) {                                                                     \
    lib.error = QStringLiteral(MELVORA_MPV_LIBRARY " has no " #name);                  \
    return;                                                                            \
  }
  MELVORA_MPV_FUNCTIONS(MELVORA_MPV_FIND)
#undef MELVORA_MPV_FIND
  lib.loaded.store(true, std::memory_order_release);
}

// The table, loaded; a function missing only when the library could not be.
Library& loadedLibrary() {
  Library& lib = library();
  if (!lib.loaded.load(std::memory_order_acquire)) std::call_once(lib.once, [&lib] { load(lib); });
  return lib;
}

}  // namespace

bool loadMpvLibrary() { return loadedLibrary().loaded.load(std::memory_order_acquire); }

bool mpvLibraryLoaded() { return library().loaded.load(std::memory_order_acquire); }

QString mpvLibraryError() {
  loadMpvLibrary();
  return library().error;
}

}  // namespace melvora

// libmpv's own names, calling into it once loaded. Without it an engine is
// never made (mpv_create gives none), so nothing below is reached with a
// function missing.
using melvora::loadedLibrary;

extern "C" {

const char* mpv_error_string(int error) {
  auto* f = loadedLibrary().mpv_error_string;
  return f ? f(error) : "libmpv is not available";
}
void mpv_free(void* data) {
  if (auto* f = loadedLibrary().mpv_free) f(data);
}
mpv_handle* mpv_create(void) {
  auto* f = loadedLibrary().mpv_create;
  return f ? f() : nullptr;
}
int mpv_initialize(mpv_handle* ctx) { return loadedLibrary().mpv_initialize(ctx); }
void mpv_terminate_destroy(mpv_handle* ctx) { loadedLibrary().mpv_terminate_destroy(ctx); }
int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
  return loadedLibrary().mpv_set_option_string(ctx, name, data);
}
int mpv_command(mpv_handle* ctx, const char** args) { return loadedLibrary().mpv_command(ctx, args); }
int mpv_command_async(mpv_handle* ctx, uint64_t reply_userdata, const char** args) {
  return loadedLibrary().mpv_command_async(ctx, reply_userdata, args);
}
int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
  return loadedLibrary().mpv_set_property(ctx, name, format, data);
}
int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data) {
  return loadedLibrary().mpv_set_property_string(ctx, name, data);
}
int mpv_set_property_async(mpv_handle* ctx, uint64_t reply_userdata, const char* name, mpv_format format, void* data) {
  return loadedLibrary().mpv_set_property_async(ctx, reply_userdata, name, format, data);
}
int mpv_get_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
  return loadedLibrary().mpv_get_property(ctx, name, format, data);
}
char* mpv_get_property_string(mpv_handle* ctx, const char* name) {
  return loadedLibrary().mpv_get_property_string(ctx, name);
}
int mpv_get_property_async(mpv_handle* ctx, uint64_t reply_userdata, const char* name, mpv_format format) {
  return loadedLibrary().mpv_get_property_async(ctx, reply_userdata, name, format);
}
int mpv_observe_property(mpv_handle* mpv, uint64_t reply_userdata, const char* name, mpv_format format) {
  return loadedLibrary().mpv_observe_property(mpv, reply_userdata, name, format);
}
int mpv_unobserve_property(mpv_handle* mpv, uint64_t registered_reply_userdata) {
  return loadedLibrary().mpv_unobserve_property(mpv, registered_reply_userdata);
}
int mpv_request_log_messages(mpv_handle* ctx, const char* min_level) {
  return loadedLibrary().mpv_request_log_messages(ctx, min_level);
}
mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) { return loadedLibrary().mpv_wait_event(ctx, timeout); }
void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d) {
  loadedLibrary().mpv_set_wakeup_callback(ctx, cb, d);
}
int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params) {
  return loadedLibrary().mpv_render_context_create(res, mpv, params);
}
void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback,
                                            void* callback_ctx) {
  loadedLibrary().mpv_render_context_set_update_callback(ctx, callback, callback_ctx);
}
uint64_t mpv_render_context_update(mpv_render_context* ctx) { return loadedLibrary().mpv_render_context_update(ctx); }
int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params) {
  return loadedLibrary().mpv_render_context_render(ctx, params);
}
void mpv_render_context_free(mpv_render_context* ctx) { loadedLibrary().mpv_render_context_free(ctx); }

}  // extern "C"
