/*
 * Checks, one errno per test case, which task error code ErrorCodeForErrno gives: several errnos
 * share a code, so a full disk and an exhausted quota count as the same error, as do the five ways
 * a place can refuse the file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "file_writer.h"
#include "xldl_blocks.h"

namespace kavrin::engine {
namespace {

struct ErrnoCase {
  int err;
  std::int32_t code;
};

void PrintTo(const ErrnoCase& c, std::ostream* os) {
  // strerrorname_np is a glibc extension that returns null for a number it does not know;
  // streaming a null string is undefined, so the plain number is printed then.
  const char* name = strerrorname_np(c.err);
  if (name)
    *os << name;
  else
    *os << "errno " << c.err;
}

class FileErrorCodes : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(FileErrorCodes, MapErrnoToTheTaskError) {
  EXPECT_EQ(ErrorCodeForErrno(GetParam().err), GetParam().code) << GetParam().err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileErrorCodes,
    ::testing::Values(ErrnoCase{ENOSPC, XL_ERROR_DISK_FULL}, ErrnoCase{EDQUOT, XL_ERROR_DISK_FULL},
                      ErrnoCase{EACCES, XL_ERROR_PERMISSION}, ErrnoCase{EPERM, XL_ERROR_PERMISSION},
                      ErrnoCase{EROFS, XL_ERROR_PERMISSION},
                      ErrnoCase{ENOTDIR, XL_ERROR_PERMISSION},
                      ErrnoCase{ENAMETOOLONG, XL_ERROR_BAD_NAME}, ErrnoCase{EFBIG, XL_ERROR_WRITE},
                      ErrnoCase{EIO, XL_ERROR_WRITE}));

}  // namespace
}  // namespace kavrin::engine
