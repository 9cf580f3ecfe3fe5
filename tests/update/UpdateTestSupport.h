#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <QApplication>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/StaticEx.h"

// An Ed25519 key made for one test run.
class TestKey {
public:
    TestKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~TestKey() { EVP_PKEY_free(key_); }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    // The public half as 64 hex digits.
    std::string PublicHex() const {
        unsigned char raw[32];
        size_t length = sizeof(raw);
        if (key_ == nullptr || EVP_PKEY_get_raw_public_key(key_, raw, &length) != 1) return {};
        static const char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (size_t i = 0; i < length; ++i) {
            hex += kDigits[raw[i] >> 4];
            hex += kDigits[raw[i] & 15];
        }
        return hex;
    }
    // The detached signature (64 raw bytes) of `data`.
    std::string Sign(const std::string& data) const {
        unsigned char signature[64];
        size_t length = sizeof(signature);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        bool ok = ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_) == 1 &&
                  EVP_DigestSign(ctx, signature, &length, reinterpret_cast<const unsigned char*>(data.data()),
                                 data.size()) == 1;
        EVP_MD_CTX_free(ctx);
        return ok ? std::string(reinterpret_cast<const char*>(signature), length) : std::string();
    }

private:
    EVP_PKEY* key_;
};

inline std::string LowerHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// The installer manifest served at an installer's address + ".sig", written here
// from its documented format (not by the client's own writer): four signed lines
// (header, version, size, SHA-256 of `installer`) and the line with the signature.
inline std::string SignedManifest(const TestKey& key, const std::string& version,
                                  const std::string& installer) {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(installer.data(), installer.size(), digest, &length, EVP_sha256(), nullptr);
    const std::string signedPart =
        "Quelmi-Update-Manifest: 1\nversion: " + version + "\nsize: " + std::to_string(installer.size()) +
        "\nsha256: " + LowerHex(std::string(reinterpret_cast<const char*>(digest), length)) + "\n";
    return signedPart + "signature: " + LowerHex(key.Sign(signedPart)) + "\n";
}

// A small HTTP server on 127.0.0.1 standing in for the download host (and, for
// the page, for the service's update request). Routes are added before Start().
class LocalServer {
public:
    LocalServer() { server_.set_keep_alive_max_count(1); }
    ~LocalServer() { Stop(); }

    httplib::Server& Routes() { return server_; }

    bool Start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) return false;
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 500 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return server_.is_running();
    }
    void Stop() {
        release = true;
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Lets a held (slow) reply go on.
    std::atomic<bool> release{false};
    // Requests seen, by path.
    std::vector<std::string> Seen() {
        std::lock_guard<std::mutex> lock(seenLock_);
        return seen_;
    }
    void Note(const std::string& path) {
        std::lock_guard<std::mutex> lock(seenLock_);
        seen_.push_back(path);
    }

    // A reply that sends its first `first` bytes, then holds until `release` (at
    // most ten seconds), then the rest; the Content-Length is the whole size.
    void AddHeldFile(const std::string& path, const std::string& bytes, size_t first = 1024) {
        server_.Get(path, [this, bytes, path, first](const httplib::Request&, httplib::Response& res) {
            Note(path);
            res.set_content_provider(
                bytes.size(), "application/octet-stream",
                [this, bytes, first](size_t offset, size_t length, httplib::DataSink& sink) {
                    if (offset < first)
                        return sink.write(bytes.data() + offset, std::min(first - offset, length));
                    for (int i = 0; i < 1000 && !release; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    return sink.write(bytes.data() + offset, length);
                });
        });
    }
    void AddFile(const std::string& path, const std::string& bytes) {
        server_.Get(path, [this, bytes, path](const httplib::Request&, httplib::Response& res) {
            Note(path);
            res.set_content(bytes, "application/octet-stream");
        });
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex seenLock_;
    std::vector<std::string> seen_;
};

// A fresh folder removed again at the end of its scope.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-update-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    // Every file and folder below the folder.
    std::vector<std::string> Entries() const {
        std::vector<std::string> found;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
            found.push_back(entry.path().string());
        return found;
    }

private:
    std::string path_;
};

// Answers every message box that opens while it lives with "确定", noting its title and text.
class BoxAnswerer : public QObject {
public:
    BoxAnswerer() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }
    std::vector<std::pair<QString, QString>> seen;

private:
    void Poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CDlgMessage*>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            seen.emplace_back(box->TitleLabel()->text(), box->TextLabel()->text());
            QTest::mouseClick(box->OkButton(), Qt::LeftButton);
        }
    }
    QTimer timer_;
};
