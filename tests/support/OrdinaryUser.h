// SPDX-License-Identifier: MIT
#pragma once

#include <cstdlib>
#include <functional>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mantelix::test {

// The ordinary user a test hands folders to and runs as, where it runs as root.
inline constexpr uid_t kOrdinaryUser = 65534;

// Runs `check` in a child process, as kOrdinaryUser where the tests run as root and as
// the running user otherwise, so a refused right is refused there too. The child only
// looks and returns: it ends without clean-up, which the parent's temporary folders do.
// True when the check held.
inline bool HoldsAsOrdinaryUser(const std::function<bool()>& check) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0))
            std::_Exit(2);
        std::_Exit(check() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace mantelix::test
