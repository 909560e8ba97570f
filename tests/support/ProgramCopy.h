// SPDX-License-Identifier: MIT
#pragma once

#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace mantelix::test {

// A copy of a built program that kOrdinaryUser can start, in a fresh folder of its own
// (0755) under the system's temporary folder, removed with it. A test that runs the
// program as that user needs one: the build tree may lie where only its owner gets in
// (a clone in root's 0700 home), and there the start fails with 127 before the program
// runs. The project's own libraries are linked in and the others are the system's, so
// the file alone is enough; the copy is started once as that user to be sure of it.
class ProgramCopy {
public:
    // `probe` is an argument the program answers at once and with 0, such as --version.
    ProgramCopy(const std::string& program, const std::string& probe) {
        std::error_code ec;
        const std::string name = std::filesystem::path(program).filename().string();
        m_path = m_dir.file(name);
        if (::chmod(m_dir.path().c_str(), 0755) != 0 ||
            !std::filesystem::copy_file(program, m_path, std::filesystem::copy_options::overwrite_existing, ec) ||
            ::chmod(m_path.c_str(), 0755) != 0) {
            m_failure = "could not copy " + program + " to " + m_dir.path();
            return;
        }
        m_failure = FailureAsOrdinaryUser([&] {
            const pid_t pid = ::fork();
            if (pid == 0) {
                const int null = ::open("/dev/null", O_RDWR);
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
                char* argv[] = {m_path.data(), const_cast<char*>(probe.c_str()), nullptr};
                ::execv(m_path.c_str(), argv);
                ::_exit(127);
            }
            if (pid < 0)
                return std::string("no process for the copy");
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return std::string();
            const std::string ended = WIFEXITED(status) ? "with " + std::to_string(WEXITSTATUS(status))
                                                        : "by signal " + std::to_string(WTERMSIG(status));
            return m_path + " " + probe + " ended " + ended +
                   " as that user (is the temporary folder, or a library it needs, shut to it?)";
        });
    }

    // The copy to start.
    const std::string& path() const { return m_path; }
    // Why the ordinary user cannot start the copy; empty when it can.
    const std::string& failure() const { return m_failure; }

private:
    TempDir m_dir;
    std::string m_path, m_failure;
};

} // namespace mantelix::test
