#pragma once

#include <string>
#include <string_view>

// Percent-encoding of a query value (RFC 3986): letters, digits and "-._~" pass
// unchanged, every other byte becomes "%" and two upper-case hexadecimal digits.
std::string PercentEncode(std::string_view value);

// Builds "key=value&key=value..." in the order the parameters are added; each
// value is percent-encoded.
class UrlQuery {
public:
    UrlQuery& Add(std::string_view key, std::string_view value);
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};
