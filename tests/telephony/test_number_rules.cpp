/*
 * Table-driven gtest suites for the telephony number rules: which strings count as mobile or
 * landline numbers, how MakeDialString turns a number and an area code into an outcome and the
 * text to dial, which area codes IsValidAreaCode accepts after TrimBlanks, and how MakeCallUri and
 * MakeIdentity build SIP destination and identity strings. Each parameterised suite pairs a plain
 * case struct with a PrintTo overload, which gtest finds by argument-dependent lookup, so a
 * failing case is named by its text rather than by the struct's raw bytes.
 */
#include <gtest/gtest.h>

#include "telephony/NumberRules.h"
#include "telephony/SipText.h"

namespace {

// Expected answers of both predicates for one number; a number may be neither, and no case here is
// both.
struct NumberCase {
    const char* number;
    bool mobile;
    bool landline;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << '"' << c.number << '"';
}

class NumberClass : public ::testing::TestWithParam<NumberCase> {};

// Both predicates run on every number, so a string that fits one rule is also shown to fail the
// other.
TEST_P(NumberClass, MobileAndLandlineRules) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(IsMobileNumber(c.number), c.mobile) << c.number;
    EXPECT_EQ(IsLandlineNumber(c.number), c.landline) << c.number;
}

// Traced through the rules: "12812345678" has 11 characters and starts with "1", but its second
// digit 2 is outside 3..8, so it is neither; "00123456789" starts with "0" but its second digit is
// "0", so it is no landline.
INSTANTIATE_TEST_SUITE_P(Numbers, NumberClass,
                         ::testing::Values(
                             // mobile: 11 characters, "1", second digit 3..8
                             NumberCase{"13812345678", true, false}, NumberCase{"18812345678", true, false},
                             NumberCase{"12812345678", false, false}, NumberCase{"19812345678", false, false},
                             NumberCase{"1381234567", false, false}, NumberCase{"138123456789", false, false},
                             // landline with area code: "0", second not "0", 11 or 12 characters
                             NumberCase{"01012345678", false, true}, NumberCase{"075512345678", false, true},
                             NumberCase{"00123456789", false, false}, NumberCase{"0101234567", false, false},
                             NumberCase{"0755123456789", false, false},
                             // local landline: first digit 2..8, 7 or 8 characters
                             NumberCase{"81234567", false, true}, NumberCase{"6123456", false, true},
                             NumberCase{"21234567", false, true}, NumberCase{"91234567", false, false},
                             NumberCase{"11234567", false, false}, NumberCase{"612345", false, false},
                             NumberCase{"", false, false}, NumberCase{"0", false, false}));

// The expected text is empty whenever the outcome is not Ok.
struct DialCase {
    const char* number;
    const char* areaCode;
    DialOutcome outcome;
    const char* text;
};

void PrintTo(const DialCase& c, std::ostream* os) {
    *os << '"' << c.number << "\" with \"" << c.areaCode << '"';
}

class DialStringRule : public ::testing::TestWithParam<DialCase> {};

TEST_P(DialStringRule, MakesTheDialString) {
    const DialCase& c = GetParam();
    DialString result = MakeDialString(c.number, c.areaCode);
    EXPECT_EQ(result.outcome, c.outcome) << c.number;
    EXPECT_EQ(result.text, c.text) << c.number;
}

// A mobile number gains a leading "0" whatever the area code ("13812345678" gives "013812345678");
// a local landline gets the area code in front ("0755" and "81234567" give "075581234567"), or
// AreaCodeMissing when there is none; a landline that already has its area code is dialled
// unchanged and the given code is ignored.
INSTANTIATE_TEST_SUITE_P(Numbers, DialStringRule,
                         ::testing::Values(DialCase{"13812345678", "", DialOutcome::Ok, "013812345678"},
                                           DialCase{"13812345678", "0755", DialOutcome::Ok, "013812345678"},
                                           DialCase{"81234567", "0755", DialOutcome::Ok, "075581234567"},
                                           DialCase{"6123456", "010", DialOutcome::Ok, "0106123456"},
                                           DialCase{"81234567", "", DialOutcome::AreaCodeMissing, ""},
                                           DialCase{"075512345678", "", DialOutcome::Ok, "075512345678"},
                                           DialCase{"01012345678", "0755", DialOutcome::Ok, "01012345678"},
                                           DialCase{"91234567", "0755", DialOutcome::NotDialable, ""},
                                           DialCase{"12812345678", "0755", DialOutcome::NotDialable, ""}));

struct AreaCase {
    const char* text;
    bool valid;
};

void PrintTo(const AreaCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class AreaCodeRule : public ::testing::TestWithParam<AreaCase> {};

// The text is shown in quotes so that blank and whitespace cases are visible in a failure message.
TEST_P(AreaCodeRule, AcceptsOnlyRealAreaCodes) {
    EXPECT_EQ(IsValidAreaCode(GetParam().text), GetParam().valid) << "'" << GetParam().text << "'";
}

// By these cases, surrounding blanks are ignored, three digits pass only for "010" and "02x", four
// digits pass from "03xx" to "09xx", and "0101", "0299", "030" and "009" are refused.
INSTANTIATE_TEST_SUITE_P(
    Codes, AreaCodeRule,
    ::testing::Values(AreaCase{"010", true}, AreaCase{"021", true}, AreaCase{"029", true},
                      AreaCase{"0311", true}, AreaCase{"0755", true}, AreaCase{"0999", true},
                      AreaCase{"  0755\t ", true}, AreaCase{"009", false}, AreaCase{"030", false},
                      AreaCase{"1000", false}, AreaCase{"", false}, AreaCase{"   ", false},
                      AreaCase{"本地区号", false},
                      // digits only, three or four of them
                      AreaCase{"02", false}, AreaCase{"0101", false}, AreaCase{"02a", false},
                      AreaCase{"0 10", false}, AreaCase{"07555", false}, AreaCase{"0299", false}));

// Spaces and tabs are stripped from both ends; an all-blank text becomes empty, which the area
// code rule refuses.
TEST(AreaCodeRule, TrimmedTextIsWhatIsStored) {
    EXPECT_EQ(TrimBlanks(" \t0755  "), "0755");
    EXPECT_EQ(TrimBlanks("   "), "");
}

struct UriCase {
    const char* text;
    const char* uri;
};

void PrintTo(const UriCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class CallUri : public ::testing::TestWithParam<UriCase> {};

// The server's host and port are appended only when the text names no host of its own.
TEST_P(CallUri, BuildsTheDestination) {
    EXPECT_EQ(MakeCallUri(GetParam().text, "sip.example:5068"), GetParam().uri);
}

// Bare digits gain "sip:" and the server; a scheme in any letter case is kept as written; text
// already in angle brackets is returned unchanged; text with its own "@host" keeps that host and
// gains only the scheme.
INSTANTIATE_TEST_SUITE_P(
    Texts, CallUri,
    ::testing::Values(UriCase{"013812345678", "<sip:013812345678@sip.example:5068>"},
                      UriCase{"SIP:0755@sip.example:5068", "<SIP:0755@sip.example:5068>"},
                      UriCase{"sIp:0755", "<sIp:0755@sip.example:5068>"}, UriCase{"<sip:1@h>", "<sip:1@h>"},
                      UriCase{"0755@other", "<sip:0755@other>"}));

// A non-empty display name is quoted in front of the bracketed URI; an empty one yields the bare
// URI without brackets.
TEST(Identity, DisplayNameFormsOfTheAccount) {
    EXPECT_EQ(MakeIdentity("10001", "127.0.0.1:5068", "anonymous"),
              "\"anonymous\" <sip:10001@127.0.0.1:5068>");
    EXPECT_EQ(MakeIdentity("10001", "127.0.0.1:5068", "13812345678"),
              "\"13812345678\" <sip:10001@127.0.0.1:5068>");
    EXPECT_EQ(MakeIdentity("10001", "127.0.0.1:5068", ""), "sip:10001@127.0.0.1:5068");
    // A quote inside the name cannot end the quoted text early.
    EXPECT_EQ(MakeIdentity("1", "h:5068", "a\"b\\"), "\"a\\\"b\\\\\" <sip:1@h:5068>");
}

}  // namespace
