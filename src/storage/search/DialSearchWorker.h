#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/DialSearch.h"

// Runs the dial pad's search off the GUI thread: builds the DialSearch from rows a
// loader reads, and searches for the latest digits only (a query asked for while
// another waits replaces it). Results are handed to the callback on the worker
// thread with the ticket they were asked under; the caller shows only its latest
// ticket's. The destructor stops the thread: no callback runs after it returns.
class DialSearchWorker {
public:
    using Loader = std::function<bool(DialSearchRows&)>;
    using ResultsCallback = std::function<void(uint64_t ticket, std::vector<DialSearch::Result> results)>;
    using BuiltCallback = std::function<void(bool loaded, size_t contacts, size_t history)>;

    DialSearchWorker(ResultsCallback onResults, BuiltCallback onBuilt, size_t limit);
    ~DialSearchWorker();
    DialSearchWorker(const DialSearchWorker&) = delete;
    DialSearchWorker& operator=(const DialSearchWorker&) = delete;

    // Reads the rows again with `loader` and builds a new index; then the latest
    // digits are searched again, so what is shown follows the change.
    void Rebuild(Loader loader);
    // Searches `digits` (after any rebuild asked for) and reports under `ticket`.
    void Search(uint64_t ticket, std::string digits);
    // Forgets the latest digits: nothing is searched again after a rebuild.
    void Forget();

private:
    void Run();

    ResultsCallback onResults_;
    BuiltCallback onBuilt_;
    const size_t limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    Loader loader_;  // a rebuild waiting, when set
    bool searchWaiting_ = false;
    uint64_t ticket_ = 0;  // the latest query
    std::string digits_;
    DialSearch search_;   // only the worker thread touches it
    std::thread thread_;  // last: starts when the rest is ready
};
