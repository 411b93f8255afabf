// Win32 file errors end a task with the same codes as their POSIX twins.
#include "win_errors.h"

#include <gtest/gtest.h>

#include "file_writer.h"
#include "xldl_blocks.h"

namespace kavrin::engine {
namespace {

// Holds the Win32 error that goes in and the task error code that must come out at the end of both
// conversions.
struct WinErrorCase {
  const char* name;
  DWORD error;
  std::int32_t code;
};

void PrintTo(const WinErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class WinFileErrorCodes : public ::testing::TestWithParam<WinErrorCase> {};

// Chains the two conversions, Win32 error to errno and errno to task code, so a change in either
// one can break a row.
TEST_P(WinFileErrorCodes, MapToTheTaskErrorThroughTheirErrno) {
  EXPECT_EQ(ErrorCodeForErrno(ErrnoForWinError(GetParam().error)), GetParam().code);
}

// Several errors share one task code: an existing file and a path that is not a folder both end as
// a permission error, and a failed checksum ends as a plain write error.
INSTANTIATE_TEST_SUITE_P(
    Table, WinFileErrorCodes,
    ::testing::Values(WinErrorCase{"DiskFull", ERROR_DISK_FULL, XL_ERROR_DISK_FULL},
                      WinErrorCase{"HandleDiskFull", ERROR_HANDLE_DISK_FULL, XL_ERROR_DISK_FULL},
                      WinErrorCase{"Denied", ERROR_ACCESS_DENIED, XL_ERROR_PERMISSION},
                      WinErrorCase{"WriteProtected", ERROR_WRITE_PROTECT, XL_ERROR_PERMISSION},
                      WinErrorCase{"Exists", ERROR_FILE_EXISTS, XL_ERROR_PERMISSION},
                      WinErrorCase{"NotAFolder", ERROR_DIRECTORY, XL_ERROR_PERMISSION},
                      WinErrorCase{"TooLong", ERROR_FILENAME_EXCED_RANGE, XL_ERROR_BAD_NAME},
                      WinErrorCase{"BadName", ERROR_INVALID_NAME, XL_ERROR_BAD_NAME},
                      WinErrorCase{"BadPath", ERROR_BAD_PATHNAME, XL_ERROR_BAD_NAME},
                      WinErrorCase{"NotUnicode", ERROR_NO_UNICODE_TRANSLATION, XL_ERROR_BAD_NAME},
                      WinErrorCase{"DeviceGone", ERROR_DEV_NOT_EXIST, XL_ERROR_WRITE},
                      WinErrorCase{"CrcError", ERROR_CRC, XL_ERROR_WRITE}),
    [](const auto& info) { return std::string(info.param.name); });

// Looks at the errno itself, which the table cannot show because different errnos may end in the
// same task code. A locked range and a file opened without sharing must both give EAGAIN, so that
// one comparison recognizes either conflict.
TEST(WinErrors, LockConflictsAreTheOneWriterLocksAnswer) {
  EXPECT_EQ(ErrnoForWinError(ERROR_LOCK_VIOLATION), EAGAIN);
  EXPECT_EQ(ErrnoForWinError(ERROR_SHARING_VIOLATION), EAGAIN);
  EXPECT_EQ(ErrnoForWinError(ERROR_FILE_NOT_FOUND), ENOENT);
  EXPECT_EQ(ErrnoForWinError(ERROR_ALREADY_EXISTS), EEXIST);
}

}  // namespace
}  // namespace kavrin::engine
