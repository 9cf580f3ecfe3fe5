/*
 * One worker thread waits under mutex_ for a stop, a pending loader or pending digits. A pending
 * rebuild is served before a pending search. Only the latest ticket and digits are kept, so a
 * burst of keystrokes is searched once. Callbacks run on the worker with the lock released.
 */
#include "search/DialSearchWorker.h"

DialSearchWorker::DialSearchWorker(ResultsCallback onResults, BuiltCallback onBuilt, size_t limit)
    : onResults_(std::move(onResults)),
      onBuilt_(std::move(onBuilt)),
      limit_(limit),
      thread_([this] { Run(); }) {}

DialSearchWorker::~DialSearchWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void DialSearchWorker::Rebuild(Loader loader) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loader_ = std::move(loader);
        // After a rebuild, the digits still held are searched again against the new index.
        if (!digits_.empty()) searchWaiting_ = true;
    }
    wake_.notify_all();
}

void DialSearchWorker::Search(uint64_t ticket, std::string digits) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ticket_ = ticket;
        digits_ = std::move(digits);
        searchWaiting_ = true;
    }
    wake_.notify_all();
}

void DialSearchWorker::Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    digits_.clear();
    searchWaiting_ = false;
}

void DialSearchWorker::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || loader_ || searchWaiting_; });
        if (stop_) return;
        if (loader_) {
            Loader loader = std::move(loader_);
            // Cleared explicitly, because a moved-from std::function has an unspecified state.
            loader_ = nullptr;
            lock.unlock();
            DialSearchRows rows;
            const bool loaded = loader(rows);
            search_.Build(std::move(rows));
            if (onBuilt_) onBuilt_(loaded, search_.ContactCount(), search_.HistoryCount());
            lock.lock();
            continue;  // a newer rebuild or query may have come meanwhile
        }
        // The flag is cleared before copying, so a Search that arrives during this search sets it
        // again.
        searchWaiting_ = false;
        const uint64_t ticket = ticket_;
        const std::string digits = digits_;
        lock.unlock();
        std::vector<DialSearch::Result> results = search_.Search(digits, limit_);
        if (onResults_) onResults_(ticket, std::move(results));
        lock.lock();
    }
}
