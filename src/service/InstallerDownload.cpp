/*
 * Downloads an installer and its ".sig" manifest on a TaskRunner task. Start launches Run on the
 * task. Run checks the address, makes a private folder with mkdtemp and calls Fetch, which makes
 * two GETs through Get: first the installer into a new file in that folder, then url + ".sig" into
 * memory. libcurl drives OnBody and OnProgress with one Transfer per GET. Progress and exactly one
 * outcome signal are posted back through TaskRunner::Progress. cancel_ is read by both callbacks
 * and between steps, and any outcome but Done removes the file and the folder.
 */
#include "service/InstallerDownload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "app/ErrorLog.h"
#include "service/HttpClient.h"
#include "tasks/TaskRunner.h"

namespace {

const char kModule[] = "InstallerDownload";
const char kUserAgent[] = "Quelmi";
constexpr long kChunk = 1024;  // bytes per read, and one progress event each
constexpr long kMaxRedirects = 5;

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The state one transfer shares with libcurl's callbacks.
struct Transfer {
    InstallerDownload* owner = nullptr;
    const TaskRunner::Progress* progress = nullptr;  // events to the owner's thread
    const std::atomic<bool>* cancel = nullptr;
    CURL* curl = nullptr;
    std::string target;  // empty: collect into `memory` (the manifest)
    std::string memory;
    // The cap on the manifest body. fileLimit bounds the installer both by its announced
    // Content-Length and by the bytes written.
    size_t memoryLimit = 0;
    qint64 fileLimit = 0;
    int fd = -1;
    bool began = false;
    qint64 received = 0;
    std::string failure;
};

// The reply's head is complete: accept a 2xx reply whose Content-Length, when it
// has one (a chunked reply has none), is within the limit, and create the target
// file; anything else refuses the body.
bool Begin(Transfer& t) {
    long status = 0;
    // Called from the first OnBody, or from Get after a reply with no body. A status of 0 (no
    // reply code) also fails the 2xx test.
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        t.failure = "HTTP status " + std::to_string(status);
        return false;
    }
    if (t.target.empty()) {
        t.began = true;
        return true;
    }
    // -1 means there is no Content-Length. Since -1 is below any non-negative limit, an
    // unannounced size passes here and is checked chunk by chunk in OnBody.
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > t.fileLimit) {
        t.failure = "the installer is larger than " + std::to_string(t.fileLimit) + " bytes";
        return false;
    }
    // O_EXCL refuses a file that already exists and O_NOFOLLOW refuses a symbolic link at the
    // path; mode 0600 limits access to the owner.
    t.fd = ::open(t.target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (t.fd < 0) {
        t.failure = "cannot create " + t.target + ": " + std::strerror(errno);
        return false;
    }
    t.began = true;
    const qint64 total = length < 0 ? qint64(-1) : qint64(length);
    // The announced size, or -1 when unknown, goes to the owner's thread before any byte is
    // written.
    t.progress->Post([owner = t.owner, total] { emit owner->downloadTotal(total); });
    return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Returning 0 makes libcurl end the transfer with a write error. Get then keeps the reason set
    // here, or uses the library's text when none was set, as on a cancel.
    if (*t.cancel) return 0;
    if (!t.began && !Begin(t)) return 0;
    if (t.target.empty()) {
        // The manifest is bounded like the file: a chunk that would pass memoryLimit ends the
        // transfer.
        if (t.memory.size() + n > t.memoryLimit) {
            t.failure = "reply too long";
            return 0;
        }
        t.memory.append(data, n);
        return n;
    }
    // The running total is what finally bounds the file, so a chunked reply or a wrong
    // Content-Length cannot exceed the limit either.
    if (t.received + qint64(n) > t.fileLimit) {
        t.failure = "the installer is larger than " + std::to_string(t.fileLimit) + " bytes";
        return 0;
    }
    // write() may take only part of the chunk; the loop writes the rest and retries after EINTR. A
    // return of 0 counts as a failure, so the loop cannot spin.
    for (size_t done = 0; done < n;) {
        ssize_t w = ::write(t.fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            t.failure = "cannot write " + t.target + ": " + std::strerror(errno);
            return 0;
        }
        done += size_t(w);
    }
    t.received += qint64(n);
    // One event per chunk carrying the running total. The total is captured by value, so later
    // chunks do not change an event already posted.
    t.progress->Post([owner = t.owner, received = t.received] { emit owner->downloadProgress(received); });
    return n;
}

// libcurl polls this during the transfer, also while no body arrives. A non-zero return aborts the
// transfer, so a cancel takes effect even during a stall.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return *static_cast<Transfer*>(user)->cancel ? 1 : 0;
}

// One GET of `url` into `t`; true when the whole body arrived.
bool Get(const std::string& url, Transfer& t, const InstallerDownload::Limits& limits) {
    // A fresh handle for each attempt. Only CURLE_COULDNT_CONNECT on the first attempt, without a
    // cancel, earns a second one; no body can have reached OnBody then.
    for (int attempt = 0; attempt < 2; ++attempt) {  // one connect retry
        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        curl_slist* raw = curl_slist_append(nullptr, "Content-Type:application/x-www-form-urlencoded");
        std::unique_ptr<curl_slist, SlistDeleter> headers(raw);
        // Each append extends raw. Once one fails, raw stays null while headers still owns the
        // list and frees it.
        for (const char* line : {"Accept: */*", "Cache-Control: no-cache", "Pragma: no-cache"}) {
            if (raw != nullptr) raw = curl_slist_append(raw, line);
        }
        if (!curl || raw == nullptr) {
            t.failure = "OpenRequest result error";
            return false;
        }
        char errorText[CURL_ERROR_SIZE] = {0};
        CURL* h = curl.get();
        // Begin reads the handle through t.curl to query the status and the length.
        t.curl = h;
        // Redirects are followed, at most kMaxRedirects of them and only to http or https.
        // LOW_SPEED_LIMIT 1 with LOW_SPEED_TIME aborts a transfer that moves under a byte a second
        // for stallSeconds. There is no total timeout, so a slow but moving download runs as long
        // as it needs.
        bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kChunk) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText) == CURLE_OK;
        if (!ok) {
            t.failure = "OpenRequest result error";
            return false;
        }
        CURLcode rc = curl_easy_perform(h);
        if (rc == CURLE_COULDNT_CONNECT && attempt == 0 && !*t.cancel) continue;
        // A complete reply with an empty body never reached OnBody.
        if (rc == CURLE_OK && !t.began && !Begin(t)) rc = CURLE_WRITE_ERROR;
        // Cleared because the handle is destroyed when this iteration ends.
        t.curl = nullptr;
        if (rc == CURLE_OK) return true;
        // A reason set by the callbacks takes precedence over libcurl's own text.
        if (t.failure.empty()) t.failure = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
        return false;
    }
    return false;
}

}  // namespace

InstallerDownload::InstallerDownload(QObject* parent) : QObject(parent) {}

// Sets the cancel flag so the callbacks abort the transfer, then blocks until the task has ended.
// The task captures this, so it must not outlive the object.
InstallerDownload::~InstallerDownload() {
    cancel_ = true;
    task_.Wait();
}

std::string InstallerDownload::FileNameOf(const std::string& downUrl) {
    const size_t slash = downUrl.rfind('/');
    return slash == std::string::npos ? downUrl : downUrl.substr(slash + 1);
}

std::string InstallerDownload::SchemeOf(const std::string& downUrl) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, downUrl.c_str(), 0) != CURLUE_OK) return {};
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return {};
    std::string text = scheme;
    curl_free(scheme);
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool InstallerDownload::Start(const std::string& downUrl, const std::string& tempFolder) {
    // One download at a time; a Start while a download runs is refused.
    if (running_) return false;
    // A previous task clears running_ before it returns, so this wait lets it finish before task_
    // is replaced.
    task_.Wait();
    cancel_ = false;
    running_ = true;
    // An empty folder argument means the system temporary folder that QDir reports.
    const std::string folder = tempFolder.empty() ? QDir::tempPath().toStdString() : tempFolder;
    TaskRunner::Options options;
    options.module = kModule;
    task_ = TaskRunner::Start(
        this,
        [this, downUrl, folder](const TaskRunner::Progress& progress) { Run(downUrl, folder, progress); },
        nullptr, options);
    // If the task could not start, running_ is put back so a later Start can try again; no outcome
    // signal is emitted then.
    if (!task_.Started()) running_ = false;
    return task_.Started();
}

void InstallerDownload::Run(const std::string& url, const std::string& tempFolder,
                            const TaskRunner::Progress& progress) {
    // Stays Failed unless Fetch reports otherwise; every early refusal below only logs.
    Outcome outcome = Outcome::Failed;
    QByteArray manifest;
    std::string folder;
    std::string target;
    try {
        EnsureCurlInitialised();
        const std::string scheme = SchemeOf(url);
        const std::string name = FileNameOf(url);
        if (scheme != "http" && scheme != "https") {
            QUELMI_LOG(kModule, "not an http or https address: " + url);
        } else if (name.empty() || name == "." || name == "..") {
            QUELMI_LOG(kModule, "no file name in the address: " + url);
        } else {
            // A folder of our own, so nobody else can plant or swap the file.
            std::string pattern = tempFolder + "/quelmi-update-XXXXXX";
            // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of
            // the pattern.
            std::vector<char> buffer(pattern.begin(), pattern.end());
            buffer.push_back('\0');
            if (::mkdtemp(buffer.data()) == nullptr) {
                QUELMI_LOG(kModule, "cannot create a folder in " + tempFolder + ": " + std::strerror(errno));
            } else {
                // folder is set only once the directory exists, so the clean-up below only removes
                // a folder that this call created.
                folder = buffer.data();
                target = folder + "/" + name;
                outcome = Fetch(url, target, &manifest, progress);
            }
        }
    } catch (...) {
        QUELMI_LOG(kModule, "Download exception");
        outcome = Outcome::Failed;
    }
    // A cancel seen at the end overrides any outcome, even a completed download.
    if (cancel_) outcome = Outcome::Cancelled;
    // On any outcome but Done, the file (if there is one) is removed first, then the now-empty
    // folder. On Done both stay for the receiver of downloadDone.
    if (outcome != Outcome::Done && !folder.empty()) {
        ::unlink(target.c_str());
        ::rmdir(folder.c_str());
    }
    // Cleared before the outcome is posted, so a handler of the signal can call Start again.
    running_ = false;
    switch (outcome) {
        case Outcome::Done:
            // The path and the manifest are captured by value; the lambda runs later on the
            // owner's thread.
            progress.Post([this, path = QString::fromStdString(target), manifest] {
                emit downloadDone(path, manifest);
            });
            break;
        case Outcome::Cancelled:
            progress.Post([this] { emit downloadCancelled(); });
            break;
        case Outcome::Failed:
            progress.Post([this] { emit downloadFailed(); });
            break;
    }
}

InstallerDownload::Outcome InstallerDownload::Fetch(const std::string& url, const std::string& target,
                                                    QByteArray* manifest,
                                                    const TaskRunner::Progress& progress) {
    // The installer transfer: with target set, OnBody writes the body to a file of at most
    // maxInstallerBytes.
    Transfer file;
    file.owner = this;
    file.progress = &progress;
    file.cancel = &cancel_;
    file.target = target;
    file.fileLimit = limits_.maxInstallerBytes;
    bool ok = Get(url, file, limits_);
    // The file is closed whatever the result. A failed close turns a good download into a failure,
    // because written data may not have reached the disk.
    if (file.fd >= 0 && ::close(file.fd) != 0 && ok) {
        ok = false;
        file.failure = "cannot write " + target + ": " + std::strerror(errno);
    }
    // Cancel is checked before ok, so a cancelled transfer is reported as cancelled and is not
    // logged as a failure.
    if (cancel_) return Outcome::Cancelled;
    if (!ok) {
        QUELMI_LOG(kModule, url + ": " + file.failure);
        return Outcome::Failed;
    }

    // The manifest transfer: with no target, OnBody collects the body in memory up to
    // maxManifestBytes and posts no progress events.
    Transfer sidecar;
    sidecar.owner = this;
    sidecar.progress = &progress;
    sidecar.cancel = &cancel_;
    sidecar.memoryLimit = limits_.maxManifestBytes;
    // The manifest's address is the installer's address with ".sig" appended, e.g. ".../setup.run"
    // gives ".../setup.run.sig".
    const std::string manifestUrl = url + ".sig";
    ok = Get(manifestUrl, sidecar, limits_);
    if (cancel_) return Outcome::Cancelled;
    if (!ok) {
        QUELMI_LOG(kModule, manifestUrl + ": " + sidecar.failure);
        return Outcome::Failed;
    }
    *manifest = QByteArray(sidecar.memory.data(), qsizetype(sidecar.memory.size()));
    return Outcome::Done;
}
