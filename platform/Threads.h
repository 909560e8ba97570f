// SPDX-License-Identifier: MIT
#pragma once

#include "platform/File.h"

#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace mantelix {

// Starts `work` on a thread of its own, unless the system has no more for this process
// (a limit on processes, say): then the caller does with the threads it has.
template <class Work> bool StartThread(std::vector<std::thread>& threads, Work&& work) {
    int error = 0;
    if (testing::TakeFault(testing::Call::Thread, error))
        return false;
    try {
        threads.emplace_back(std::forward<Work>(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace mantelix
