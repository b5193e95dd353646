// A library opened at its first use rather than linked, so the program's
// start does not pay the dynamic loader's work for it: the file (or files,
// each before those that need it) by its soname, and the functions the
// program calls from it, looked up by name. The folders that call such a
// library keep their own list of functions and give each one its C name
// (history/sqlitelibrary.cpp, songfile/archivelibrary.cpp,
// loudness/ffmpeglibrary.cpp, media/mpvlibrary.cpp); this class only opens,
// looks up and remembers why it could not.
//
// Files are opened once and kept for the program's life, as a linked
// library would be: threads of their own may still be in them at exit. For
// the same reason the object that calls into them is made once and never
// destroyed (a static pointer), so a late call never finds it gone.
//
// Threads: any. The first load() does the work on the calling thread; a
// thread that asks meanwhile waits for it. Later calls read one flag.
#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace melvora {

class RuntimeLibrary {
 public:
  // `files`: the sonames, opened in this order. `names`: the functions, in
  // the order function() is asked for them; each is looked up in the files
  // in order. Both must outlive the object (string literals, as a rule).
  RuntimeLibrary(std::vector<const char*> files, std::vector<const char*> names);
  RuntimeLibrary(const RuntimeLibrary&) = delete;
  RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

  // Opens the files and finds every function, once. False when a file
  // cannot be opened or lacks a function: error() says which and why, and
  // every function() is then null.
  bool load() {
    if (!loaded_.load(std::memory_order_acquire)) std::call_once(once_, [this] { loadOnce(); });
    return loaded_.load(std::memory_order_acquire);
  }
  // True once loaded; never loads and never waits.
  bool loaded() const { return loaded_.load(std::memory_order_acquire); }
  // Why the last load failed ("" when it did not, or before one); loads first.
  QString error();
  // The index-th of `names`, once loaded; null before and after a failure.
  void* function(std::size_t index) const { return functions_[index]; }
  // The same as its own type, loading first: what a C name of the library
  // calls into.
  template <typename Function>
  Function loadedFunction(std::size_t index) {
    load();
    return reinterpret_cast<Function>(functions_[index]);
  }

  // For tests: open `file` in place of the first of `files`, so that a
  // library that is missing can be shown to fail cleanly. Only before the
  // first load().
  void replaceFileForTesting(const char* file);

 private:
  void loadOnce();

  std::vector<const char*> files_;
  std::vector<const char*> names_;
  std::vector<void*> functions_;
  std::once_flag once_;
  std::atomic<bool> loaded_{false};
  QString error_;
};

}  // namespace melvora
