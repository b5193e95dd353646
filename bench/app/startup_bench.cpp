// startup_vs_bare_qt: from exec to the first top-level window mapped, for
// the program and for a bare Qt main window of the same size
// (bare_qt_window), started the same way and alternating in the same run;
// the moment comes from the X server's MapNotify event, never from
// polling. Prints the medians (startup_window_ms, startup_bare_qt_ms) and their
// ratio (goal at most 1.5). The player is ready once libmpv, loaded behind
// the shown window, is in: startup_libmpv_load_ms is that load alone, timed
// in a fresh process of the bench's own in the same run (median of 5).
// startup_longest_ping_ms: while it loads, the window answers at once: the
// longest wait for its answer to a window manager's ping over the first
// 600 ms after it was mapped (median over the runs; the bare window's
// beside it).
// Each program gets folders of its own, so the
// user's song list and a copy already running play no part.
#include <xcb/xcb.h>

#include <dlfcn.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 13;
constexpr int kTimeoutMs = 30000;

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Mapped {
  double ms = -1;
  int width = 0;
  int height = 0;
  // The longest a window-manager ping waited for the window's answer over
  // the first kPingMs after it was mapped: how long the window was held up
  // while the program went on starting (-1 when it never answered).
  double longestPingMs = -1;
};

constexpr int kPingMs = 600;
constexpr int kPingTimeoutMs = 3000;

class Watcher {
 public:
  Watcher() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Maps of top-level windows, and the answers to pings (which Qt sends
    // to the root window for its structure).
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    protocols_ = atom("WM_PROTOCOLS");
    ping_ = atom("_NET_WM_PING");
    xcb_flush(connection_);
  }
  ~Watcher() { xcb_disconnect(connection_); }
  bool ok() const { return xcb_connection_has_error(connection_) == 0; }

  // Starts `argv` with `env` and times it to its first top-level window
  // mapped; ends it then.
  Mapped run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    drain();
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    Mapped mapped;
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    if (posix_spawn(&pid, args[0], &quiet, nullptr, args.data(), envp.data()) != 0) return mapped;
    posix_spawn_file_actions_destroy(&quiet);
    const int fd = xcb_get_file_descriptor(connection_);
    xcb_window_t window = 0;
    while (mapped.ms < 0 && Clock::now() - start < std::chrono::milliseconds(kTimeoutMs)) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(fd, &readable);
      timeval tick{0, 100000};
      select(fd + 1, &readable, nullptr, nullptr, &tick);
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const Clock::time_point now = Clock::now();
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && mapped.ms < 0) {
          const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
          if (!map->override_redirect && map->event == root_) {
            window = map->window;
            mapped.ms = std::chrono::duration<double, std::milli>(now - start).count();
            if (xcb_get_geometry_reply_t* geometry =
                    xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, map->window), nullptr)) {
              mapped.width = geometry->width;
              mapped.height = geometry->height;
              std::free(geometry);
            }
          }
        }
        std::free(event);
      }
    }
    if (mapped.ms >= 0) mapped.longestPingMs = longestPing(window);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return mapped;
  }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
  }

  // Pings `window` as a window manager does, one ping at a time, for
  // kPingMs; Qt answers on its GUI thread, to the root window.
  double longestPing(xcb_window_t window) {
    const int fd = xcb_get_file_descriptor(connection_);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kPingMs);
    double longest = 0;
    for (uint32_t stamp = 1; Clock::now() < end; ++stamp) {
      xcb_client_message_event_t message{};
      message.response_type = XCB_CLIENT_MESSAGE;
      message.format = 32;
      message.window = window;
      message.type = protocols_;
      message.data.data32[0] = ping_;
      message.data.data32[1] = stamp;
      message.data.data32[2] = window;
      const Clock::time_point sent = Clock::now();
      xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
      xcb_flush(connection_);
      bool answered = false;
      while (!answered && Clock::now() - sent < std::chrono::milliseconds(kPingTimeoutMs)) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval tick{0, 20000};
        select(fd + 1, &readable, nullptr, nullptr, &tick);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
          if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* reply = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (reply->type == protocols_ && reply->data.data32[0] == ping_ && reply->data.data32[1] == stamp)
              answered = true;
          }
          std::free(event);
        }
      }
      if (!answered) return -1;
      longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      usleep(5000);
    }
    return longest;
  }

  void drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  xcb_atom_t protocols_ = XCB_ATOM_NONE;
  xcb_atom_t ping_ = XCB_ATOM_NONE;
};

// dlopen of libmpv in a fresh child process, in ms; -1 when it failed.
double libmpvLoadMs() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const Clock::time_point start = Clock::now();
    double ms = ::dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL)
                    ? std::chrono::duration<double, std::milli>(Clock::now() - start).count()
                    : -1;
    _exit(write(fds[1], &ms, sizeof ms) == sizeof ms ? 0 : 1);
  }
  close(fds[1]);
  double ms = -1;
  if (read(fds[0], &ms, sizeof ms) != sizeof ms) ms = -1;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return ms;
}

}  // namespace

int main() {
  Watcher watcher;
  if (!watcher.ok()) {
    std::fprintf(stderr, "startup_vs_bare_qt: no X display\n");
    return 1;
  }
  char scratch[] = "/tmp/melvora-startup-XXXXXX";
  if (!mkdtemp(scratch)) return 1;
  const std::string home = scratch;
  const std::vector<std::string> folders = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (std::none_of(folders.begin(), folders.end(),
                     [&](const std::string& name) { return entry.rfind(name + '=', 0) == 0; }))
      env.push_back(entry);
  }
  for (const std::string& name : folders) {
    env.push_back(name + '=' + home + '/' + name);
    mkdir((home + '/' + name).c_str(), 0700);
  }

  // Once each first: both measured from the page cache, and the program's
  // window gives the size of the bare one.
  const Mapped first = watcher.run({MELVORA_PROGRAM}, env);
  if (first.ms < 0) {
    std::fprintf(stderr, "startup_vs_bare_qt: the program showed no window\n");
    return 1;
  }
  const std::vector<std::string> bare = {BARE_QT_WINDOW, std::to_string(first.width), std::to_string(first.height)};
  watcher.run(bare, env);

  std::vector<double> ours;
  std::vector<double> theirs;
  std::vector<double> oursHeld;
  std::vector<double> theirsHeld;
  for (int i = 0; i < kRuns; ++i) {
    const Mapped a = watcher.run({MELVORA_PROGRAM}, env);
    const Mapped b = watcher.run(bare, env);
    if (a.ms < 0 || b.ms < 0) {
      std::fprintf(stderr, "startup_vs_bare_qt: a start showed no window\n");
      return 1;
    }
    ours.push_back(a.ms);
    theirs.push_back(b.ms);
    oursHeld.push_back(a.longestPingMs);
    theirsHeld.push_back(b.longestPingMs);
  }
  std::string remove = "rm -rf '" + home + "'";
  if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "startup_vs_bare_qt: %s left behind\n", scratch);
  std::vector<double> engine;
  for (int i = 0; i < 5; ++i) engine.push_back(libmpvLoadMs());
  const double a = median(ours);
  const double b = median(theirs);
  std::printf("startup_window_ms: %.1f\nstartup_bare_qt_ms: %.1f\nstartup_vs_bare_qt: %.2f\n", a, b, a / b);
  std::printf("startup_libmpv_load_ms: %.1f\n", median(engine));
  std::printf("startup_longest_ping_ms: %.1f\nstartup_bare_qt_longest_ping_ms: %.1f\n", median(oursHeld),
              median(theirsHeld));
  return 0;
}
