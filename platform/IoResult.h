// SPDX-License-Identifier: MIT
#pragma once

namespace mantelix {

// Result of one file operation, in the codes the error boxes know: 0 is success,
// the two codes below are the runtime's own, everything else is the system's errno.
struct IoResult {
    int code = 0;

    constexpr bool ok() const { return code == 0; }
    constexpr explicit operator bool() const { return ok(); }
};

inline constexpr int kIoReadBeyondEnd = 100; // a read delivered fewer bytes than asked
inline constexpr int kIoDiskFull = 101;      // a write stored fewer bytes than asked, without a system error
inline constexpr int kIoNotRegularFile = 102; // a FIFO, socket, device or folder where a file was expected

} // namespace mantelix
