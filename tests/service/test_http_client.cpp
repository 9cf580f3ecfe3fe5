// HttpClient::Post against a raw server: the request it sends, the reply text, and
// transport failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "RawHttpServer.h"
#include "ServiceTestSupport.h"
#include "service/HttpClient.h"

namespace {

// Passing unsigned char to tolower avoids undefined behaviour for bytes above 127.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(HttpClient, CrlfLines) {
    struct Case {
        const char* body;
        const char* text;
    } cases[] = {{"", ""},
                 {"x", "x\r\n"},
                 {"a\nb", "a\r\nb\r\n"},
                 {"a\r\nb\r\n", "a\r\nb\r\n"},
                 {"\n\n", "\r\n\r\n"},
                 {"{\"result\":0}\n", "{\"result\":0}\r\n"}};
    // Each bare LF becomes CRLF, an existing CRLF is kept, and non-empty text without a final
    // newline gains one; "x" becomes "x\r\n".
    for (const Case& c : cases) EXPECT_EQ(HttpClient::AsCrlfLines(c.body), c.text) << c.body;
}

TEST(HttpClient, SendsEmptyPostWithTheTwoHeaders) {
    RawHttpServer server;
    ASSERT_TRUE(server.Start());
    server.SetReply(RawHttpServer::Json("{\"result\":0}\n"));
    LogCapture log;
    // The reply is converted by AsCrlfLines, so the trailing LF comes back as CRLF.
    EXPECT_EQ(HttpClient().Post(server.Url() + "mobile/Has_Register?number=1&sign=ab"), "{\"result\":0}\r\n");
    ASSERT_EQ(server.RequestCount(), 1u);
    std::string request = server.Requests()[0];
    EXPECT_EQ(request.rfind("POST /mobile/Has_Register?number=1&sign=ab HTTP/1.1\r\n", 0), 0u) << request;
    std::string lower = Lower(request);
    EXPECT_NE(lower.find("\r\ncontent-type:application/x-www-form-urlencoded\r\n"), std::string::npos)
        << request;
    // The Accept line is matched with exactly three spaces after the colon.
    EXPECT_NE(lower.find("\r\naccept:   */*\r\n"), std::string::npos) << request;
    EXPECT_NE(lower.find("\r\ncontent-length: 0\r\n"), std::string::npos) << request;
    // Content-Length 0 means the request must end at the blank line after the headers.
    EXPECT_EQ(request.substr(request.size() - 4), "\r\n\r\n");  // no body
    EXPECT_TRUE(log.Records().empty());
}

TEST(HttpClient, ReturnsBodyOfAnyStatusAndDoesNotFollowRedirects) {
    struct Case {
        std::string response;
        std::string text;
    } cases[] = {
        {RawHttpServer::Response(500, "Internal Server Error", "text/html",
                                 "<html>\n<body>500 Internal Server Error</body>\n</html>"),
         "<html>\r\n<body>500 Internal Server Error</body>\r\n</html>\r\n"},
        {RawHttpServer::Response(302, "Found", "text/html", "moved\n", "Location: /elsewhere\r\n"),
         "moved\r\n"},
        {RawHttpServer::Response(404, "Not Found", "text/plain", ""), ""},
    };
    for (const Case& c : cases) {
        RawHttpServer server;
        ASSERT_TRUE(server.Start());
        server.SetReply(c.response);
        LogCapture log;
        // Post returns the converted body whatever the status; an empty 404 body gives empty text.
        EXPECT_EQ(HttpClient().Post(server.Url() + "a?b=1"), c.text);
        // Exactly one request shows that the relative Location header of the 302 was not followed.
        EXPECT_EQ(server.RequestCount(), 1u);  // nothing followed, nothing retried
        EXPECT_TRUE(log.Records().empty());
    }
}

TEST(HttpClient, TransportFailureReturnsAndLogsTheErrorText) {
    RawHttpServer silent;
    ASSERT_TRUE(silent.Start());
    silent.SetMode(RawHttpServer::Mode::Silent);
    RawHttpServer closing;
    ASSERT_TRUE(closing.Start());
    closing.SetMode(RawHttpServer::Mode::Close);
    const std::string urls[] = {
        "http://127.0.0.1:" + std::to_string(RawHttpServer::ClosedPort()) + "/x",  // connection refused
        silent.Url() + "x",                                                        // accepts, never answers
        closing.Url() + "x",                                                       // closes at once
    };
    for (const std::string& url : urls) {
        LogCapture log;
        // Each URL fails in a different way: refused, never answered, or closed at once.
        std::string text = HttpClient(HttpClient::Timeouts{2000, 1500}).Post(url);
        // A failure returns the error text, at most 255 characters long, and logs it once under
        // HttpClient with the identical reason.
        EXPECT_FALSE(text.empty()) << url;
        EXPECT_LE(text.size(), 255u);
        std::vector<LogRecord> records = log.Records();
        ASSERT_EQ(records.size(), 1u) << url;
        EXPECT_EQ(records[0].module, "HttpClient");
        EXPECT_EQ(records[0].reason, text);
    }
}

}  // namespace
