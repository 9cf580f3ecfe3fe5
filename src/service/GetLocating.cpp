#include <stdexcept>

#include "app/ErrorLog.h"
#include "service/LocationReply.h"
#include "service/ServerRequest.h"
#include "service/UrlQuery.h"
#include "sqlite/SqliteDB.h"
#include "stores/AreaCodeStore.h"

namespace {

// The log line that the location failure record carries.
constexpr int kGetLocatingLogLine = 858;

// The mobile-number rule: 11 characters, "1" first, a second digit from 3 to 8.
bool IsMobile(const std::string& number) {
    return number.size() == 11 && number[0] == '1' && number[1] >= '3' && number[1] <= '8';
}

}  // namespace

bool ServerRequest::LocatesByService(const std::string& number) {
    return IsMobile(number);
}

int ServerRequest::GetLocating(const std::string& number, LocationInfo& info) {
    try {
        if (!IsMobile(number)) {
            if (areaCodeDb_ == nullptr || !areaCodeDb_->IsOpen()) {
                throw std::runtime_error("area-code database not open");
            }
            // A statement that failed is logged by the store; the number then has no place.
            const AreaCodeStore::Place place =
                AreaCodeStore(*areaCodeDb_).PlaceOf(number).value_or(AreaCodeStore::Place{});
            info.province = place.province;
            info.city = place.province != place.city ? place.province + place.city : place.city;
            info.corp.clear();
            return 0;
        }
        std::string url = locationUrl;
        while (!url.empty() && url.back() == '/') url.pop_back();
        url += "/?ct=index&ac=get_mobile_local&mobile=" + PercentEncode(number);
        LocationReply::Read(http_.Post(url), info);
        return 0;
    } catch (...) {
        WriteLog("ServerRequest", kGetLocatingLogLine, "GetLocating exception");
        return -1;
    }
}
