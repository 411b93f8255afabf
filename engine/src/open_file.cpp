// OpenFile's ownership, the same on every platform; the close itself is
// each file layer's own (save_folder_posix.cpp, save_folder_win.cpp).
#include "save_folder.h"

namespace kavrin::engine {

OpenFile::~OpenFile() {
  if (handle_ != kNone)
    Close(handle_);
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != kNone)
      Close(handle_);
    handle_ = other.release();
  }
  return *this;
}

OpenFile::Native OpenFile::release() {
  const Native handle = handle_;
  handle_ = kNone;
  return handle;
}

}  // namespace kavrin::engine
