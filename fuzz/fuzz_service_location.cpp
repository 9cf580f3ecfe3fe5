// libFuzzer harness: the location-service reply reader (key search, \uXXXX
// decoding, doubled city names). Whatever the reply, the texts it yields are
// valid UTF-8 and a reply that is not "true" changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/LocationReply.h"
#include "service/ReplyReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    LocationInfo info{"p", "c", "k"};
    bool found = LocationReply::Read(reply, info);
    if (!found && (info.province != "p" || info.city != "c" || info.corp != "k")) std::abort();
    for (const std::string* text : {&info.province, &info.city, &info.corp}) {
        if (!ReplyReader::IsValidUtf8(*text)) std::abort();
    }
    if (!ReplyReader::IsValidUtf8(LocationReply::DecodeEscapes(reply))) std::abort();
    return 0;
}
