/*
 * Builds a renamed copy of the engine's G.729 encoder description whose add-fmtp method rewrites
 * every annexb parameter to "no" and then hands the text to the engine's own method. Install
 * builds the copy once, from the first factory that has the engine's encoder, and registers it
 * with each factory it is given; AddFmtp depends on the original method saved during that build.
 */
#include "telephony/G729Encoder.h"

#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/msfilter.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace G729Encoder {
namespace {

// The copy's name, distinct from "MSBCG729Enc", so both descriptions can be registered side by
// side.
constexpr char kName[] = "QuelmiG729Enc";

// The engine's own encoder's fmtp method, which the replacement calls.
MSFilterMethodFunc g_addFmtp = nullptr;
// The description and its method table live as long as the process: a media
// factory keeps pointers to them until it is destroyed.
MSFilterDesc g_desc;
// Allocated once and never freed, so the table g_desc points to survives until the process ends.
std::vector<MSFilterMethod>& Methods() {
    static auto* methods = new std::vector<MSFilterMethod>();
    return *methods;
}

// Strips spaces and tabs from both ends; blank text gives "".
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

int AddFmtp(MSFilter* filter, void* arg) {
    const char* fmtp = static_cast<const char*>(arg);
    // Null fmtp passes straight through. Otherwise the rewritten string lives only until the
    // engine's method returns.
    if (fmtp == nullptr) return g_addFmtp(filter, arg);
    const std::string held = WithoutAnnexB(fmtp);
    return g_addFmtp(filter, const_cast<char*>(held.c_str()));
}

}  // namespace

std::string WithoutAnnexB(const std::string& fmtp) {
    std::string out;
    std::size_t start = 0;
    // The <= lets empty input and a trailing ';' produce one final empty part, kept as it is: ""
    // stays "", and "mode=1;" stays "mode=1;".
    while (start <= fmtp.size()) {
        std::size_t end = fmtp.find(';', start);
        if (end == std::string::npos) end = fmtp.size();
        std::string part = fmtp.substr(start, end - start);
        const std::size_t eq = part.find('=');
        // A part without '=' is all name, so a bare "annexb" is rewritten too.
        std::string name = Trimmed(part.substr(0, eq));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Keeps the leading blanks and replaces the rest: " AnnexB = yes" becomes " annexb=no".
        if (name == "annexb") part = part.substr(0, part.find_first_not_of(" \t")) + "annexb=no";
        out += part;
        if (end == fmtp.size()) break;
        out += ';';
        start = end + 1;
    }
    return out;
}

bool Install(_MSFactory* factory, const FactoryCalls& calls) {
    if (factory == nullptr || calls.lookupFilterByName == nullptr || calls.registerFilter == nullptr)
        return false;
    // g_addFmtp doubles as the "already built" flag. It is set last, so a failed attempt leaves it
    // null and a later call tries again.
    if (g_addFmtp == nullptr) {
        const MSFilterDesc* own = calls.lookupFilterByName(factory, "MSBCG729Enc");
        if (own == nullptr || own->methods == nullptr) return false;
        std::vector<MSFilterMethod> methods;
        MSFilterMethodFunc addFmtp = nullptr;
        // The table ends with an entry that has id 0 and no method. Every other entry is copied,
        // and only the add-fmtp entry gets the replacement.
        for (const MSFilterMethod* m = own->methods; m->id != 0 || m->method != nullptr; ++m) {
            methods.push_back(*m);
            if (m->id == MS_FILTER_ADD_FMTP) {
                addFmtp = m->method;
                methods.back().method = AddFmtp;
            }
        }
        if (addFmtp == nullptr) return false;
        methods.push_back(MSFilterMethod{0, nullptr});
        Methods() = std::move(methods);
        g_desc = *own;
        g_desc.name = kName;
        g_desc.methods = Methods().data();
        g_addFmtp = addFmtp;
    }
    // Registration happens on every call, for each factory given, and all of them share the one
    // description.
    calls.registerFilter(factory, &g_desc);
    return true;
}

}  // namespace G729Encoder
