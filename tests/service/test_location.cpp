// Number location: the reply reader, landlines from the area-code table and
// mobile numbers through the location service.
#include <gtest/gtest.h>

#include "RawHttpServer.h"
#include "SandboxService.h"
#include "ServiceTestSupport.h"
#include "service/LocationReply.h"
#include "service/ServerRequest.h"
#include "sqlite/SqliteDB.h"

namespace {

// "\u5317\u4eac" and so on.
const std::string kBeijing = "\\u5317\\u4eac";
const std::string kShanghai = "\\u4e0a\\u6d77";
const std::string kGuangdong = "\\u5e7f\\u4e1c";
const std::string kShenzhen = "\\u6df1\\u5733";
const std::string kMobileCorp = "\\u4e2d\\u56fd\\u79fb\\u52a8";

// The cases cover queryresult in any letter case, a doubled city collapsing to one copy, and
// province and city kept as given. A false or missing queryresult and plain error text leave info
// untouched. A key or value cut off at the end still counts as found but empties the fields. A
// surrogate pair becomes one four-byte UTF-8 sequence, while a lone surrogate is replaced and the
// following x survives.
TEST(LocationReply, ReadsByTextSearch) {
    struct Case {
        const char* name;
        std::string reply;
        bool found;
        const char* province;
        const char* city;
        const char* corp;
    } cases[] = {
        {"doubled municipality",
         "{\"queryresult\":\"True\",\"province\":\"" + kShanghai + "\",\"city\":\"" + kShanghai + kShanghai +
             "\",\"corp\":\"" + kMobileCorp + "\"}",
         true, "上海", "上海", "中国移动"},
        {"province and city",
         "{\"queryresult\":\"true\",\"province\":\"" + kGuangdong + "\",\"city\":\"" + kGuangdong +
             kShenzhen + "\",\"corp\":\"" + kMobileCorp + "\"}",
         true, "广东", "广东深圳", "中国移动"},
        {"capitals, no corp",
         "{\"queryresult\":\"TRUE\",\"province\":\"" + kBeijing + "\",\"city\":\"" + kBeijing + kBeijing +
             "\"}",
         true, "北京", "北京", ""},
        {"not found", "{\"queryresult\":\"False\",\"province\":\"" + kBeijing + "\"}", false, "", "", ""},
        {"no queryresult", "{\"province\":\"" + kBeijing + "\"}", false, "", "", ""},
        {"transport error text", "Couldn't connect to server", false, "", "", ""},
        {"key at the very end", "{\"queryresult\":\"True\",\"city", true, "", "", ""},
        {"value without closing quote", "{\"queryresult\":\"True\",\"city\":\"" + kBeijing, true, "", "", ""},
        {"surrogate pair and lone surrogate",
         "{\"queryresult\":\"True\",\"province\":\"\\ud83d\\ude00\",\"city\":\"\\udc00x\"}", true,
         "\xF0\x9F\x98\x80", "\xEF\xBF\xBDx", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The non-empty markers show whether Read overwrote a field or left it alone.
        LocationInfo info{"p0", "c0", "k0"};
        EXPECT_EQ(LocationReply::Read(c.reply, info), c.found);
        EXPECT_EQ(info.province, c.found ? c.province : "p0");
        EXPECT_EQ(info.city, c.found ? c.city : "c0");
        EXPECT_EQ(info.corp, c.found ? c.corp : "k0");
    }
}

TEST(LocationReply, OnlyWholeDoubledNamesCollapse) {
    for (const char* name : {"北京", "上海", "天津", "重庆", "香港", "澳门"}) {
        EXPECT_EQ(LocationReply::CollapseDoubledCity(std::string(name) + name), name);
    }
    // Only exactly two copies of the same name collapse; three copies, or two different names, are
    // kept as they are.
    EXPECT_EQ(LocationReply::CollapseDoubledCity("北京北京北京"), "北京北京北京");
    EXPECT_EQ(LocationReply::CollapseDoubledCity("广东广州"), "广东广州");
}

class GetLocatingTest : public testing::Test {
protected:
    // folder_ is declared before db_, so the database is closed before the folder is removed.
    void SetUp() override { db_.OpenAreaCodeDb(folder_.Path() + "/areaCode.db"); }
    TempFolder folder_;
    SqliteDB db_;
};

TEST_F(GetLocatingTest, LandlinesFromTheAreaCodeTable) {
    ASSERT_TRUE(db_.IsOpen());
    // Landlines are answered from the table, so no request reaches the base URL.
    ServerRequest request(ConfigFor("http://127.0.0.1:9/"), &db_);
    struct Case {
        const char* number;
        const char* province;
        const char* city;
    } cases[] = {
        {"01012345678", "北京", "北京"},       // 3-character code, province equals city
        {"075512345678", "广东", "广东深圳"},  // 4-character code
        {"02012345678", "广东", "广东广州"},   // 3-character code
        {"88812345", "", ""},                  // local number without area code
        {"0'1 or 1=1", "", ""},                // quotes stay inside the text values
        {"", "", ""},
    };
    LogCapture log;
    for (const Case& c : cases) {
        LocationInfo info{"x", "y", "z"};
        EXPECT_EQ(request.GetLocating(c.number, info), 0) << c.number;
        EXPECT_EQ(info.province, c.province) << c.number;
        EXPECT_EQ(info.city, c.city) << c.number;
        EXPECT_EQ(info.corp, "") << c.number;
    }
    // The row count must still match after the quoted input, which shows that the lookups never
    // changed the table.
    EXPECT_EQ(db_.SelectText("count(*)", "areaCode", "1=1"), "323");
    EXPECT_TRUE(log.Reasons("ServerRequest").empty());
}

TEST_F(GetLocatingTest, MissingDatabaseIsTheLoggedFailure) {
    // Without a database, GetLocating returns -1, leaves info as it was and logs exactly one
    // record.
    ServerRequest request(ConfigFor("http://127.0.0.1:9/"));
    LogCapture log;
    LocationInfo info{"x", "y", "z"};
    EXPECT_EQ(request.GetLocating("01012345678", info), -1);
    EXPECT_EQ(info.province, "x");
    std::vector<LogRecord> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].module, "ServerRequest");
    EXPECT_EQ(records[0].line, 858);
    EXPECT_EQ(records[0].reason, "GetLocating exception");
}

TEST(GetLocating, MobileQueryIsEncodedAndServiceFailureLeavesInfoEmpty) {
    RawHttpServer server;
    ASSERT_TRUE(server.Start());
    server.SetReply(RawHttpServer::Response(200, "OK", "text/html", "{\"queryresult\":\"False\"}"));
    ServerRequest request(ConfigFor("http://127.0.0.1:9/", server.Url()));
    LocationInfo info;
    EXPECT_EQ(request.GetLocating("13&ac=x#abc", info), 0);
    // The number's &, = and # are percent-encoded, so they stay inside the mobile value instead of
    // adding parameters or a fragment.
    EXPECT_EQ(server.Target(0), "/?ct=index&ac=get_mobile_local&mobile=13%26ac%3Dx%23abc");
    EXPECT_EQ(info.city, "");

    LogCapture log;
    // locationUrl is a public member, so the same request can be pointed at a closed port.
    request.locationUrl = "http://127.0.0.1:" + std::to_string(RawHttpServer::ClosedPort());
    // A transport failure still returns 0 with empty fields; only HttpClient logs the error, and
    // ServerRequest logs nothing.
    EXPECT_EQ(request.GetLocating("13800138000", info), 0);
    EXPECT_EQ(info.province, "");
    EXPECT_EQ(log.Reasons("HttpClient").size(), 1u);
    EXPECT_TRUE(log.Reasons("ServerRequest").empty());
}

TEST(GetLocating, MobileThroughTheSandboxLocationService) {
    SandboxService sandbox(ServiceSandboxOptions());
    std::string error;
    // On failure, Start fills error with the reason, which the assertion prints.
    ASSERT_TRUE(sandbox.Start(&error)) << error;
    ServerRequest request(ConfigFor(sandbox.BaseUrl(), sandbox.LocationUrl()));
    struct Case {
        const char* number;
        const char* province;
        const char* city;
        const char* corp;
    } cases[] = {
        {"13800138000", "北京", "北京", "中国移动"},
        {"13507550123", "广东", "广东深圳", "中国移动"},
        {"18600201234", "广东", "广东广州", "中国联通"},
        {"13312345678", "", "", ""},  // a segment the service does not know
    };
    for (const Case& c : cases) {
        LocationInfo info;
        EXPECT_EQ(request.GetLocating(c.number, info), 0) << c.number;
        EXPECT_EQ(info.province, c.province) << c.number;
        EXPECT_EQ(info.city, c.city) << c.number;
        EXPECT_EQ(info.corp, c.corp) << c.number;
    }
}

}  // namespace
