/*
 * Talks to the Secret Service through libsecret and GDBus, and bounds each blocking call in time.
 * Each public function builds a Deadline, whose watcher thread cancels a GCancellable once the
 * time runs out. That cancellable is passed to every blocking call, and the Deadline's destructor
 * stops and joins the watcher before the function returns. Take turns a GError into text and frees
 * it.
 */
#include "stores/Keyring.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Keyring {

namespace {

constexpr char kBusName[] = "org.freedesktop.secrets";

// One string attribute, "purpose", is defined, and the nullptr entry ends the attribute list. The
// schema is static so its address stays valid for every libsecret call.
const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.quelmi.Quelmi.LoginKey",
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

constexpr char kPurpose[] = "remembered-password-key";

// Cancels a blocking call that has not ended within its time.
class Deadline {
public:
    // The watcher waits on ended_ for up to ms and cancels only if done_ is still false when the
    // wait ends.
    explicit Deadline(int ms) : cancellable_(g_cancellable_new()) {
        watcher_ = std::thread([this, ms] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; }))
                g_cancellable_cancel(cancellable_);
        });
    }
    // done_ is set under the mutex before the notify, so the watcher cannot miss it. The join
    // comes before the unref, so the cancellable is still alive whenever the watcher may cancel
    // it.
    ~Deadline() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    // The watcher thread captures this, so a copy would leave it pointing at the wrong object.
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* Cancellable() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watcher_;
};

// Takes ownership of error and frees it. A null error, or one with no message, gives "unknown
// error".
std::string Take(GError* error) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

}  // namespace

bool Running(int timeoutMs, std::string* why) {
    Deadline deadline(timeoutMs);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.Cancellable(), &error);
    if (bus == nullptr) {
        *why = "no session bus: " + Take(error);
        return false;
    }
    // Both the call's own timeoutMs and the Deadline's cancellable can end this call.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kBusName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs,
        deadline.Cancellable(), &error);
    g_object_unref(bus);
    if (reply == nullptr) {
        *why = "session bus: " + Take(error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    // NameHasOwner only reports whether some process owns the name now; asking it does not start
    // the service.
    if (!owned) *why = "no Secret Service on the session bus";
    return owned != FALSE;
}

Result Lookup(std::string* secret, int timeoutMs, std::string* why) {
    Deadline deadline(timeoutMs);
    GError* error = nullptr;
    gchar* found =
        secret_password_lookup_sync(Schema(), deadline.Cancellable(), &error, "purpose", kPurpose, nullptr);
    // The error is checked first. A cancelled or failed lookup counts as Unavailable, and a lookup
    // with no error and no value counts as Missing.
    if (error != nullptr) {
        *why = "keyring lookup: " + Take(error);
        return Result::Unavailable;
    }
    if (found == nullptr) return Result::Missing;
    *secret = found;
    secret_password_free(found);
    return Result::Found;
}

bool Store(const std::string& secret, int timeoutMs, std::string* why) {
    Deadline deadline(timeoutMs);
    GError* error = nullptr;
    // The item is keyed by the purpose attribute, so storing again replaces the earlier key.
    const gboolean stored = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, "Quelmi remembered passwords", secret.c_str(),
        deadline.Cancellable(), &error, "purpose", kPurpose, nullptr);
    if (!stored) {
        *why = "keyring store: " + Take(error);
        return false;
    }
    return true;
}

}  // namespace Keyring
