// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mantelix::test {

// The ordinary user a test hands folders to and runs as, where it runs as root.
inline constexpr uid_t kOrdinaryUser = 65534;

// Runs `body` in a child process, as kOrdinaryUser where the tests run as root and as
// the running user otherwise, so a refused right is refused there too. The child only
// looks and returns: it ends without clean-up, which the parent's temporary folders do.
// What went wrong, as `body` tells it; empty when it held. Fork no process that runs
// threads of a library it goes on to use in the child (Qt's among them).
// With `drop` false the child keeps the running user: for a case whose state (a signal's
// flag, a mount) must not outlive it.
inline std::string FailureInChild(const std::function<std::string()>& body, bool drop) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe for the child";
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "no child process";
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (drop && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0))
            std::_Exit(2);
        const std::string failure = body();
        for (std::size_t at = 0; at < failure.size();) {
            const ssize_t n = ::write(fds[1], failure.data() + at, failure.size() - at);
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        std::_Exit(failure.empty() ? 0 : 1);
    }
    ::close(fds[1]);
    std::string failure;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            failure.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2 && failure.empty())
        return "could not become the ordinary user";
    if (!WIFEXITED(status))
        return "the child ended by signal " + std::to_string(WTERMSIG(status)) + (failure.empty() ? "" : ": " + failure);
    if (WEXITSTATUS(status) != 0 && failure.empty())
        return "the child failed without saying why";
    return failure;
}

inline std::string FailureAsOrdinaryUser(const std::function<std::string()>& body) {
    return FailureInChild(body, true);
}

// The same for a check that only says whether it held.
inline bool HoldsAsOrdinaryUser(const std::function<bool()>& check) {
    return FailureAsOrdinaryUser([&] { return check() ? std::string() : std::string("did not hold"); }).empty();
}

// Gives `path` to kOrdinaryUser where the tests run as root, so a child that drops to
// that user owns it; elsewhere it is the running user's already. True when it is.
inline bool GiveToOrdinaryUser(const std::string& path) {
    return ::geteuid() != 0 || ::chown(path.c_str(), kOrdinaryUser, kOrdinaryUser) == 0;
}

// Acts as kOrdinaryUser (the effective user and group only) while it lives, where the
// tests run as root, for a test that cannot fork (a window with Qt's threads running):
// the rights are checked as that user's, and root's come back when it goes.
class ActingAsOrdinaryUser {
public:
    ActingAsOrdinaryUser() {
        if (::geteuid() != 0)
            return;
        m_dropped = ::setegid(kOrdinaryUser) == 0 && ::seteuid(kOrdinaryUser) == 0;
        if (!m_dropped && ::setegid(0) != 0)
            std::abort();
    }
    // The tests after this one need root's rights back, or they test the wrong thing.
    ~ActingAsOrdinaryUser() {
        if (m_dropped && (::seteuid(0) != 0 || ::setegid(0) != 0))
            std::abort();
    }
    ActingAsOrdinaryUser(const ActingAsOrdinaryUser&) = delete;
    ActingAsOrdinaryUser& operator=(const ActingAsOrdinaryUser&) = delete;

    // False where the tests run as root and could not act as the ordinary user.
    bool ok() const { return m_dropped || ::geteuid() != 0; }

private:
    bool m_dropped = false;
};

} // namespace mantelix::test
