/*
 * Loads the engine library at most once and fills the shared pointer table. The macro defined
 * first keeps the redirecting macros out of this file, so the names here are the library's real
 * declarations.
 */
#define QUELMI_LINPHONE_API_IMPLEMENTATION
#include "telephony/LinphoneApi.h"

#include <dlfcn.h>

#include <cstdarg>

#include <mutex>

namespace LinphoneApi {
namespace {

Table g_table;
bool g_loaded = false;
std::string g_error;

void DoLoad() {
    // RTLD_NOW resolves every symbol at once, so a missing dependency fails here rather than at a
    // later call; RTLD_LOCAL keeps the library's symbols out of the global scope.
    void* library = ::dlopen(QUELMI_LIBLINPHONE_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        g_error = reason != nullptr ? reason : "cannot load " QUELMI_LIBLINPHONE_SONAME;
        return;
    }
    Table table;
    std::string missing;
#define QUELMI_LINPHONE_LOOKUP(name)                                              \
    table.name = reinterpret_cast<decltype(table.name)>(::dlsym(library, #name)); \
    if (table.name == nullptr) missing += std::string(missing.empty() ? "" : ", ") + #name;
    // Looks up every listed name and collects all the missing ones into one message, such as "...
    // lacks a, b".
    QUELMI_LINPHONE_FUNCTIONS(QUELMI_LINPHONE_LOOKUP)
#undef QUELMI_LINPHONE_LOOKUP
    if (!missing.empty()) {
        // The library stays loaded: what it started may still run.
        g_error = QUELMI_LIBLINPHONE_SONAME " lacks " + missing;
        return;
    }
    // Published only when complete, so Functions() is either all null or all set.
    g_table = table;
    g_loaded = true;
}

}  // namespace

bool Load(std::string* error) {
    static std::once_flag once;
    // A failed load is not retried; every later call returns the same reason.
    std::call_once(once, DoLoad);
    if (!g_loaded && error != nullptr) *error = g_error;
    return g_loaded;
}

bool Loaded() {
    return g_loaded;
}

const Table& Functions() {
    return g_table;
}

void Log(const char* domain, BctbxLogLevel level, const char* fmt, ...) {
    // Lines are dropped until the library has loaded.
    if (!g_loaded) return;
    va_list args;
    va_start(args, fmt);
    g_table.bctbx_logv(domain, level, fmt, args);
    va_end(args);
}

}  // namespace LinphoneApi
