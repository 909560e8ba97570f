// SPDX-License-Identifier: MIT
#include "cli/Check.h"

#include "cli/Texts.h"

#include "platform/SystemReason.h"
#include "platform/Threads.h"
#include "charset/CharsetDeclaration.h"
#include "encoding/PageDecoder.h"
#include "encoding/PageEnd.h"
#include "encoding/PageFormScanner.h"
#include "encoding/PageFormat.h"
#include "encoding/PagePrefix.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace mantelix::cli {

namespace {

constexpr std::size_t kPiece = 64 * 1024;
constexpr int kStopped = ECANCELED; // not an encoded page: no need to read on

// Reads off an encoded page's form as it goes by: what stands in front of the
// frame, and whether the body escapes characters ("%u") or single bytes.
class FormReader {
public:
    // For the next page, keeping the room the last one's front took.
    void reset() {
        m_head.clear();
        m_inBody = m_bodyDone = m_percent = m_unit = false;
    }

    void feed(std::string_view piece) {
        if (!m_inBody && m_head.size() < kHeadLimit) {
            const std::size_t old = m_head.size();
            m_head.append(piece.substr(0, kHeadLimit - old));
            const std::size_t opening = m_head.find(page::kCallOpening);
            if (opening == std::string::npos)
                return;
            m_inBody = true;
            piece.remove_prefix(std::min(piece.size(), opening + page::kCallOpening.size() - old));
        }
        if (!m_inBody || m_bodyDone)
            return;
        // The body ends at the first quote: in the body every quote is escaped.
        const std::size_t quote = piece.find('"');
        m_bodyDone = quote != std::string_view::npos;
        piece = piece.substr(0, quote);
        m_unit = m_unit || (m_percent && !piece.empty() && piece.front() == 'u') ||
                 piece.find("%u") != std::string_view::npos;
        m_percent = !piece.empty() && piece.back() == '%';
    }

    // `characters`: the body escapes characters, as the decoder found in all its pieces.
    std::string describe(bool characters, std::size_t pieces) const {
        const std::string inPieces = pieces > 1 ? text::formInPieces(pieces) : "";
        std::string_view front(m_head);
        front = front.substr(0, front.find(page::kHeader));
        std::vector<std::string> parts;
        if (front.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
            parts.push_back(text::kFormBom);
            front.remove_prefix(kUtf8Bom.size());
        }
        if (front.substr(0, 2) == "<!")
            parts.push_back(text::kFormDeclaration);
        const std::string charset = DeclaredCharset(front);
        if (!charset.empty())
            parts.push_back(text::formCharset(charset));
        // The text form names the encoding its text is in.
        std::string form = front.find(page::kTextCharsetOpening) != std::string_view::npos ? text::formText(charset)
                           : characters || m_unit                                        ? text::kFormUtf8
                                                                                         : text::kFormBytes;
        if (parts.empty())
            return form + text::kFormNothingInFront + inPieces;
        form += text::kFormInFront;
        for (std::size_t i = 0; i < parts.size(); ++i)
            form += (i > 0 ? ", " : "") + parts[i];
        return form + inPieces;
    }

private:
    // The frame starts after at most a declaration and a charset in front.
    static constexpr std::size_t kHeadLimit = kPrefixWindow + kPrescanWindow + 256;

    std::string m_head; // the page up to the body
    bool m_inBody = false;
    bool m_bodyDone = false;
    bool m_percent = false; // the last piece of body ended in '%'
    bool m_unit = false;
};

// What checking a page needs, made once and reused page after page: reading a page
// then takes no memory of its own.
class Checker {
public:
    IoResult check(File& file, PageCheck& result) {
        m_decoder.reset();
        m_form.reset();
        m_end.reset();
        IoResult r = ReadPieces(file, m_buffer.get(), kPiece, [&](std::string_view piece) {
            char* o = m_decoded.get();
            if (!m_decoder.feedTo(piece, o))
                return IoResult{kStopped};
            std::string_view source(m_decoded.get(), static_cast<std::size_t>(o - m_decoded.get()));
            if (!m_end && !source.empty()) {
                const std::size_t bom = Utf16BomSize(source);
                m_end.emplace(bom == 0              ? PageEndScanner::Units::Bytes
                              : source[0] == '\xFE' ? PageEndScanner::Units::Utf16Be
                                                    : PageEndScanner::Units::Utf16Le);
                source.remove_prefix(bom);
            }
            if (m_end)
                m_end->feed(source);
            m_form.feed(piece);
            return IoResult{};
        });
        if (!r && r.code != kStopped)
            return r;
        result.encoded = r && m_decoder.finish();
        result.detail = result.encoded ? m_form.describe(m_decoder.escapesCharacters(), m_decoder.pieces())
                                       : m_decoder.error();
        if (result.encoded && m_end) {
            if (const std::string where = PageEndText(m_end->finish()); !where.empty())
                result.detail += text::formEnds(where);
        }
        return {};
    }

private:
    PageDecoder m_decoder{false};
    FormReader m_form;
    // Where the page inside ends, as the run names it; UTF-16 by its mark.
    std::optional<PageEndScanner> m_end;
    std::unique_ptr<char[]> m_decoded = room(PageDecoder::FeedRoom(kPiece));
    std::unique_ptr<char[]> m_buffer = room(kPiece);

    static std::unique_ptr<char[]> room(std::size_t size) {
        if (int error = 0; testing::TakeFault(testing::Call::Allocate, error))
            throw std::bad_alloc();
        return std::make_unique_for_overwrite<char[]>(size);
    }
};

} // namespace

IoResult CheckPage(File& file, PageCheck& result) {
    Checker checker;
    return checker.check(file, result);
}

namespace {

// A page's line as `CheckPages` prints it; empty when `quiet` leaves it out.
struct Verdict {
    std::string line;
    bool failed = false;
};

Verdict CheckOne(Checker& checker, PageCheck& check, const std::string& path, bool quiet, const ShownPaths& shown) {
    File file;
    IoResult r = file.open(path, File::Mode::Read);
    if (r)
        r = checker.check(file, check);
    const std::string name = shown.shown(path);
    if (r && check.encoded)
        return {quiet ? std::string() : text::checkEncoded(name, check.detail), false};
    if (!r)
        return {text::checkNotReadable(name, SystemReason(r.code)), true};
    return {text::checkNotEncoded(name, check.detail), true};
}

void Print(std::FILE* out, const Verdict& verdict) {
    if (!verdict.line.empty())
        std::fprintf(out, "%s\n", verdict.line.c_str());
}

int CheckInTurn(const std::vector<std::string>& pages, bool quiet, std::FILE* out, const ShownPaths& shown) {
    int failed = 0;
    Checker checker;
    PageCheck check;
    for (const std::string& path : pages) {
        const Verdict verdict = CheckOne(checker, check, path, quiet, shown);
        failed += verdict.failed ? 1 : 0;
        Print(out, verdict);
    }
    return failed;
}

// Pages taken by several workers, their lines printed by the caller's thread in the
// order of the pages, each as soon as it and those before it are ready.
class ParallelCheck {
public:
    ParallelCheck(const std::vector<std::string>& pages, bool quiet, const ShownPaths& shown)
        : m_pages(pages), m_quiet(quiet), m_shown(shown), m_slots(pages.size()) {}

    int run(int jobs, std::FILE* out) {
        std::vector<std::thread> threads;
        const std::size_t wanted = std::min(static_cast<std::size_t>(jobs), m_pages.size());
        while (threads.size() < wanted && StartThread(threads, [this] { work(); })) {
        }
        // Where the system gives no thread at all, this one does the work.
        if (threads.empty())
            return CheckInTurn(m_pages, m_quiet, out, m_shown);
        int failed = 0;
        std::exception_ptr problem;
        for (std::size_t i = 0; i < m_slots.size() && !problem; ++i) {
            Slot& slot = m_slots[i];
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] { return slot.ready; });
            }
            if (slot.problem) {
                problem = slot.problem;
                break;
            }
            failed += slot.verdict.failed ? 1 : 0;
            Print(out, slot.verdict);
            slot.verdict = {};
        }
        m_stop.store(true);
        for (std::thread& t : threads)
            t.join();
        if (problem)
            std::rethrow_exception(problem);
        return failed;
    }

private:
    struct Slot {
        Verdict verdict;
        std::exception_ptr problem; // memory that ran out for this page, say
        bool ready = false;
    };

    void work() {
        std::unique_ptr<Checker> checker;
        PageCheck check;
        for (;;) {
            const std::size_t i = m_next.fetch_add(1);
            if (i >= m_pages.size() || m_stop.load())
                return;
            Slot& slot = m_slots[i];
            try {
                if (!checker)
                    checker = std::make_unique<Checker>();
                slot.verdict = CheckOne(*checker, check, m_pages[i], m_quiet, m_shown);
            } catch (...) {
                slot.problem = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                slot.ready = true;
            }
            m_ready.notify_one();
        }
    }

    const std::vector<std::string>& m_pages;
    const bool m_quiet;
    const ShownPaths& m_shown;
    std::vector<Slot> m_slots;
    std::atomic<std::size_t> m_next{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_ready;
};

} // namespace

int CheckPages(const std::vector<std::string>& pages, bool quiet, std::FILE* out, const ShownPaths& shown, int jobs) {
    const int failed = jobs > 1 && pages.size() > 1 ? ParallelCheck(pages, quiet, shown).run(jobs, out)
                                                    : CheckInTurn(pages, quiet, out, shown);
    std::fflush(out);
    return failed > 0 ? 1 : 0;
}

} // namespace mantelix::cli
