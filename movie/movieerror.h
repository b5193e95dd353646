// The errors MovieModule raises to its caller. Device failures are never
// raised (they land in MovieModule::Error); only a number that does not
// fit into 32 bits (Overflow) and a reply that is not a number where one
// is demanded (TypeMismatch).
#pragma once

#include <stdexcept>

namespace melvora {

class MovieError : public std::runtime_error {
 public:
  enum class Kind { Overflow, TypeMismatch };

  explicit MovieError(Kind kind)
      : std::runtime_error(kind == Kind::Overflow ? "Overflow" : "Type mismatch"), kind_(kind) {}

  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace melvora
