// SPDX-License-Identifier: MIT
#include "run/Workers.h"

#include "run/Page.h"
#include "run/Replacements.h"

#include "platform/Threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace mantelix::run {

namespace {

// One entry of a run: the page as found, and the way its new content is put in place,
// chosen once it is open.
class PageJob {
public:
    PageJob(RunContext& run, int item, Buffers& buffers, Outcome& outcome) : m_page(run, item, buffers, outcome) {}

    // Everything up to the flush; true when the job waits for flush() and finish().
    bool prepare() {
        if (!m_page.open())
            return false;
        m_way = ChooseReplacement(m_page);
        return m_way->prepare();
    }
    void flush() { m_way->flush(); }
    void finish(FoldersToFlush& folders) { m_way->finish(folders); }
    void abandon() { m_way->abandon(); }
    void folderNotFlushed(const std::string& path, int code) { m_way->folderNotFlushed(path, code); }
    std::uint64_t written() const { return m_way->written(); }

    // Memory ran out in finish(): true where the page had its new name by then, and
    // its folders are flushed here instead of with the batch's.
    bool placedAnyway() {
        if (!m_page.outcome.done)
            return false;
        (m_page.inPlace() ? m_page.dir : m_page.targetDir).sync();
        if (m_page.backupDir != nullptr)
            m_page.backupDir->sync();
        return true;
    }

private:
    Page m_page;
    std::unique_ptr<Replacement> m_way;
};

// Runs `step`; false where memory ran out in it.
template <class Step> bool withMemory(Step&& step) {
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Which entries stand for the same file as an earlier one: those must wait for it,
// so a page listed twice is still done twice, in list order.
std::vector<int> earlierSameFile(const std::vector<std::string>& items, int jobs) {
    using Identity = std::pair<dev_t, ino_t>;
    constexpr Identity kNone{0, 0};
    std::vector<Identity> identity(items.size(), kNone);
    auto look = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (struct stat st {}; ::stat(items[i].c_str(), &st) == 0)
                identity[i] = {st.st_dev, st.st_ino};
    };
    // On a large site this is a stat per page before any worker starts: shared out too.
    constexpr std::size_t kPerThread = 512;
    const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)),
                                                      (items.size() + kPerThread - 1) / kPerThread);
    if (threads <= 1) {
        look(0, items.size());
    } else {
        std::vector<std::thread> lookers;
        const std::size_t share = (items.size() + threads - 1) / threads;
        for (std::size_t from = 0; from < items.size(); from += share) {
            const std::size_t to = std::min(items.size(), from + share);
            if (!StartThread(lookers, [&look, from, to] { look(from, to); }))
                look(from, to);
        }
        for (std::thread& t : lookers)
            t.join();
    }
    std::vector<int> earlier(items.size(), -1);
    std::map<Identity, int> last;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (identity[i] == kNone)
            continue;
        auto [it, fresh] = last.try_emplace(identity[i], static_cast<int>(i));
        if (!fresh) {
            earlier[i] = it->second;
            it->second = static_cast<int>(i);
        }
    }
    return earlier;
}

// Prepared pages waiting for their flush and names.
constexpr std::size_t kBatchPages = 16;
constexpr std::uint64_t kBatchBytes = 16 * 1024 * 1024;

struct Batch {
    std::vector<std::unique_ptr<PageJob>> jobs;
    std::vector<int> items;
    std::uint64_t bytes = 0;

    // Room for a whole batch from the start: adding a page never allocates.
    Batch() {
        jobs.reserve(kBatchPages);
        items.reserve(kBatchPages);
    }
    bool full() const { return jobs.size() >= kBatchPages || bytes >= kBatchBytes; }
    // Flushes every file first, then names them all, then flushes their folders once.
    // A page that memory runs out for on the way is dropped, as it was, and marked lost;
    // true when there was one.
    template <class Done> bool commit(bool cancelled, bool* lost, Done&& done) {
        bool ranShort = false;
        if (cancelled) {
            for (auto& job : jobs)
                job->abandon();
        } else {
            for (std::size_t k = 0; k < jobs.size(); ++k) {
                if (!withMemory([&] { jobs[k]->flush(); })) {
                    jobs[k]->abandon();
                    jobs[k].reset();
                    lost[items[k]] = ranShort = true;
                }
            }
            FoldersToFlush folders;
            for (std::size_t k = 0; k < jobs.size(); ++k) {
                if (jobs[k] && !withMemory([&] { jobs[k]->finish(folders); })) {
                    jobs[k]->abandon();
                    if (!jobs[k]->placedAnyway())
                        lost[items[k]] = true;
                    ranShort = true;
                }
            }
            for (const auto& entry : folders) {
                const IoResult r = entry.second->sync();
                for (std::size_t k = 0; !r && k < jobs.size(); ++k)
                    if (jobs[k] && !withMemory([&] { jobs[k]->folderNotFlushed(entry.first, r.code); }))
                        ranShort = true;
            }
        }
        jobs.clear();
        done(items);
        items.clear();
        bytes = 0;
        return ranShort;
    }
};

// What a worker keeps from page to page. Made before the worker starts, so that one
// the memory does not suffice for is never started.
struct Workspace {
    Buffers buffers;
    Batch batch;
};

} // namespace

bool RunPages(RunContext& context, RunSummary& summary, MessageSink& messages) {
    const int total = static_cast<int>(context.items.size());
    const int jobs = std::clamp(context.options.jobs, 1, std::max(1, total));
    const std::vector<int> earlier = earlierSameFile(context.items, jobs);
    std::vector<Outcome> outcomes(static_cast<std::size_t>(total));
    // Set by the worker that did the entry, read by the thread that delivers it.
    const auto finished = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(total));
    // The entries that memory ran out for, set before `finished` like the rest of an
    // outcome. Their report costs the run no memory of its own.
    const auto lost = std::make_unique<bool[]>(static_cast<std::size_t>(total));

    // Entries are handed to the messages and the progress in list order, each once
    // it and all before it are over.
    int delivered = 0;
    std::atomic<bool> stopped = false;
    auto deliverReady = [&] {
        while (!stopped && delivered < total && finished[static_cast<std::size_t>(delivered)]) {
            const auto at = static_cast<std::size_t>(delivered);
            const Outcome& outcome = outcomes[at];
            for (const Outcome::Error& e : outcome.errors)
                messages.fileError(e.text, context.items[at], e.code);
            if (lost[at])
                messages.fileError(context.texts.copyFailed, context.items[at], ENOMEM);
            summary.reported += static_cast<int>(outcome.errors.size()) + (lost[at] ? 1 : 0);
            summary.done += outcome.done ? 1 : 0;
            summary.skipped += outcome.skipped ? 1 : 0;
            summary.bytes += outcome.bytes;
            ++delivered;
            if (context.options.progress)
                context.options.progress(delivered, total);
            stopped = outcome.cancelled;
        }
    };

    // One per worker, made before any starts: where memory does not suffice for all,
    // fewer work.
    std::vector<std::unique_ptr<Workspace>> spaces;
    withMemory([&] {
        spaces.reserve(static_cast<std::size_t>(jobs));
        while (static_cast<int>(spaces.size()) < jobs)
            spaces.push_back(std::make_unique<Workspace>());
    });
    const int workers = static_cast<int>(spaces.size());

    std::mutex mutex;
    std::condition_variable changed;
    int next = 0;
    int working = workers;
    // Workers still taking entries, once all that could be started are.
    int taking = workers;
    bool started = false;
    // One worker's loop: takes the next entry, prepares it, and finishes its batch
    // when it is full, when the entry must wait for an earlier one of the same file
    // (which may sit in this batch, or in another worker's that waits for this one),
    // and at the end. Nothing in it allocates but a page's own work (and, alone, the
    // messages), so memory that runs out costs that page; the worker then leaves the
    // rest to the others, if there are any, and gives its memory back.
    auto worker = [&](std::unique_ptr<Workspace>& space, bool alone) {
        std::unique_lock lock(mutex, std::defer_lock);
        // A whole batch at once, so the delivering thread is woken once per batch.
        auto markDone = [&](std::span<const int> done) {
            if (done.empty())
                return;
            if (!alone)
                lock.lock();
            for (int item : done)
                finished[static_cast<std::size_t>(item)] = true;
            if (!alone) {
                changed.notify_all();
                lock.unlock();
            } else {
                deliverReady();
            }
        };
        bool ranShort = false;
        auto commit = [&] {
            if (space && space->batch.commit(context.cancelled(), lost.get(), markDone))
                ranShort = true;
        };
        for (;;) {
            if (!alone)
                lock.lock();
            const bool retire = ranShort && !alone && started && taking > 1;
            taking -= retire ? 1 : 0;
            ranShort = false;
            const bool over = retire || next >= total || context.cancelled() || stopped;
            const int i = over ? -1 : next++;
            const int before = over ? -1 : earlier[static_cast<std::size_t>(i)];
            const bool mustWait = before >= 0 && !finished[static_cast<std::size_t>(before)];
            if (!alone)
                lock.unlock();
            if (over)
                break;
            if (mustWait) {
                commit();
                if (!alone) {
                    lock.lock();
                    changed.wait(lock, [&] { return finished[static_cast<std::size_t>(before)].load(); });
                    lock.unlock();
                }
            }
            const auto at = static_cast<std::size_t>(i);
            // Only a worker alone is ever without: it tries again at every entry, and
            // the entry it cannot have the memory for is reported.
            if (!space && !withMemory([&] { space = std::make_unique<Workspace>(); })) {
                lost[at] = true;
                markDone({&i, 1});
                continue;
            }
            Batch& batch = space->batch;
            std::unique_ptr<PageJob> job;
            bool waits = false;
            if (!withMemory([&] {
                    job = std::make_unique<PageJob>(context, i, space->buffers, outcomes[at]);
                    waits = job->prepare();
                })) {
                job.reset(); // and with it the files it made
                lost[at] = ranShort = true;
            }
            if (waits) {
                batch.bytes += job->written();
                batch.jobs.push_back(std::move(job));
                batch.items.push_back(i);
                if (batch.full())
                    commit();
            } else {
                job.reset();
                // Entries after a waiting batch are delivered with it, in order.
                markDone({&i, 1});
            }
        }
        commit();
        if (!alone) {
            space.reset();
            lock.lock();
            --working;
            changed.notify_all();
        }
    };

    std::vector<std::thread> threads;
    if (workers > 1) {
        while (static_cast<int>(threads.size()) < workers &&
               StartThread(threads, [&worker, &spaces, w = threads.size()] { worker(spaces[w], false); })) {
        }
        // Those that could not be started are not waited for.
        std::lock_guard lock(mutex);
        working = static_cast<int>(threads.size()) - (workers - working);
        taking = static_cast<int>(threads.size());
        started = true;
    }
    if (threads.empty()) {
        std::unique_ptr<Workspace> none;
        worker(spaces.empty() ? none : spaces.front(), true);
    } else {
        try {
            std::unique_lock lock(mutex);
            for (;;) {
                changed.wait(lock, [&] {
                    return working == 0 ||
                           (!stopped && delivered < total && finished[static_cast<std::size_t>(delivered)]);
                });
                // Messages go out on this thread only; the workers go on meanwhile.
                lock.unlock();
                deliverReady();
                lock.lock();
                if (stopped)
                    next = total;
                if (working == 0)
                    break;
            }
        } catch (...) {
            // A message that could not be given (no memory for its line, say) ends the
            // run: the workers put what they hold in place, and then it is passed on.
            {
                std::unique_lock lock(mutex);
                stopped = true;
                next = total;
                changed.wait(lock, [&] { return working == 0; });
            }
            for (std::thread& t : threads)
                t.join();
            throw;
        }
        for (std::thread& t : threads)
            t.join();
        deliverReady();
    }
    return !stopped && !context.cancelled() && delivered == total;
}

} // namespace mantelix::run
