// A C library's object owned by a std::unique_ptr and freed with that
// library's own call.
#pragma once

#include <memory>

namespace kavrin {

template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* object) const {
    Free(object);
  }
};

template <typename T, auto Free>
using CHandle = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace kavrin
