#include <gtest/gtest.h>

#include <sstream>
#include <utility>

#include "StorageTestEnv.h"
#include "app/Gbk.h"
#include "contactfile/ContactFile.h"

namespace {

using Numbers = std::vector<std::string>;

std::string Fixture(const std::string& name) {
    return std::string(CONTACT_FIXTURES) + "/" + name;
}

std::string Describe(const std::vector<ContactCard>& cards) {
    std::ostringstream out;
    for (const ContactCard& card : cards) {
        out << "[" << card.name << ":";
        for (const std::string& number : card.numbers) out << " " << number;
        out << "]";
    }
    return out.str();
}

struct NumberCase {
    const char* text;
    const char* expected;
};

class NormaliseNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NormaliseNumberTest, KeepsDigitsOnlyWithoutChinasCountryCode) {
    EXPECT_EQ(ContactCards::NormaliseNumber(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseNumberTest,
    testing::Values(
        NumberCase{"138 1234 5678", "13812345678"}, NumberCase{"+86 138-1234-5678", "13812345678"},
        NumberCase{"+8613812345678", "13812345678"}, NumberCase{"008613812345678", "13812345678"},
        NumberCase{"8613812345678", "13812345678"},
        // +86 before a landline: the area code gets its trunk 0 back, once.
        NumberCase{"+86 10 6552 9988", "01065529988"}, NumberCase{"+86 (0)755 8888 1234", "075588881234"},
        NumberCase{"(010) 6552-9988", "01065529988"}, NumberCase{"0086 21 6666 7777", "02166667777"},
        // The code stays before anything shorter than a whole national number.
        NumberCase{"008677", "008677"}, NumberCase{"+86 77", "008677"}, NumberCase{"+86 95588", "008695588"},
        NumberCase{"0086 1065", "00861065"}, NumberCase{"tel:+1-555-010-9999;ext=12", "0015550109999"},
        NumberCase{"１３８１２３４５６７８", "13812345678"}, NumberCase{"10086,1", "10086"},
        NumberCase{"95588#", "95588"}, NumberCase{"12", ""}, NumberCase{"1234567890123456", ""},
        NumberCase{"138abc", ""}, NumberCase{"1+38", ""}, NumberCase{"", ""}));

struct ReadCase {
    const char* file;
    ContactFileFormat format;
    const char* cards;  // Describe() of what the file holds
};

class ReadFileTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadFileTest, ReadsEveryCardWithItsNumbers) {
    const ContactFileContent content = ContactFile::Read(Fixture(GetParam().file));
    ASSERT_TRUE(content.ok) << content.error;
    EXPECT_EQ(content.format, GetParam().format);
    EXPECT_EQ(Describe(content.cards), GetParam().cards);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ReadFileTest,
    testing::Values(
        // Folded lines, grouped TEL, +86/0086/dashes/brackets, the preferred number first,
        // repeats dropped, six numbers cut to five, a card without numbers kept (and later skipped).
        ReadCase{"phone_v30.vcf", ContactFileFormat::VCard,
                 "[张三: 13812345678 01065529988 075588881234][欧阳娜娜: 13900001111 13900002222]"
                 "[John Smith: 13700000001 13700000002 13700000003 13700000004 13700000005][没有号码:]"},
        // LF line ends, tel: URIs with PREF=1, an escaped comma, a fold inside a character,
        // lower-case property names.
        ReadCase{"phone_v40.vcf", ContactFileFormat::VCard,
                 "[李四, 销售部: 18600003333 02166667777 0015550109999][王五: 18600004444]"},
        // Quoted-printable with a soft line break, bare TEL types, base64 picture lines.
        ReadCase{"phone_v21.vcf", ContactFileFormat::VCard, "[赵六小: 15000005555 02087654321]"},
        // BOM, quoted fields with commas, doubled quotes and line breaks, two numbers in
        // one cell, a blank row, a row without numbers.
        ReadCase{"contacts_utf8.csv", ContactFileFormat::Csv,
                 "[张三: 13812345678 01065529988][王,小明: 13600006666 13600007777]"
                 "[引号\"名: 13500008888][只有名字:]"},
        ReadCase{"contacts_gbk.csv", ContactFileFormat::Csv,
                 "[周杰: 13300001234 057187654321][吴晓丽: 13300005678]"},
        ReadCase{"contacts_tab.csv", ContactFileFormat::Csv, "[Alice Wong: 13100001111]"}));

struct RefusalCase {
    const char* file;
    const char* reason;  // what the refusal says
};

class RefusedFileTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedFileTest, IsRefusedWholeWithAReason) {
    const ContactFileContent content = ContactFile::Read(Fixture(GetParam().file));
    EXPECT_FALSE(content.ok);
    EXPECT_TRUE(content.cards.empty()) << Describe(content.cards);
    EXPECT_EQ(content.error, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, RefusedFileTest,
    testing::Values(RefusalCase{"bad_no_end.vcf", "第6行：名片没有结束（缺少 END:VCARD）"},
                    RefusalCase{"bad_truncated.vcf", "第6行：名片没有结束（缺少 END:VCARD）"},
                    RefusalCase{"bad_stray.vcf", "第5行：不是 vCard 名片的内容"},
                    RefusalCase{"bad_junk.vcf", "文件含有二进制内容，不是通讯录文件"},
                    RefusalCase{"bad_empty.vcf", "文件中没有联系人名片"},
                    RefusalCase{"bad_no_name.csv", "第一行应是表头，含“姓名”列和至少一个“电话”或“手机”列"},
                    RefusalCase{"bad_quote.csv", "第2行：引号没有闭合"},
                    RefusalCase{"bad_encoding.csv", "文件的文字编码无法识别（应为 UTF-8 或 GBK）"},
                    RefusalCase{"no_such_file.vcf", "无法打开文件"}));

TEST(ContactFileTest, ContentDecidesVCardWhateverTheName) {
    const ContactFileContent content =
        ContactFile::Parse("BEGIN:VCARD\nFN:甲\nTEL:13100002222\nEND:VCARD\n", ContactFileFormat::Csv);
    ASSERT_TRUE(content.ok) << content.error;
    EXPECT_EQ(content.format, ContactFileFormat::VCard);
    EXPECT_EQ(Describe(content.cards), "[甲: 13100002222]");
}

// Each card of a vCard file is read in its own encoding: one GBK card among
// UTF-8 ones spoils none of them, whichever comes first.
TEST(ContactFileTest, EachVCardIsReadInItsOwnEncoding) {
    const auto card = [](const std::string& name, const char* number) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nTEL:" + number + "\r\nEND:VCARD\r\n";
    };
    const std::string utf8 = card("张三", "13100001111") + card("欧阳娜娜", "13100002222");
    const std::string gbk = card(Gbk::FromUtf8("李四"), "13100003333");
    const std::string wang = card("王五", "13100004444");
    // Cards both encodings read go with the majority of the others: 郑权 in GBK is
    // also valid UTF-8 ("֣Ȩ"), as 张三 in UTF-8 is valid GBK.
    const std::string zheng = card(Gbk::FromUtf8("郑权"), "13100006666");
    const std::string gbkOnly = card(Gbk::FromUtf8("欧阳娜娜"), "13100008888");
    const std::pair<std::string, std::vector<std::string>> files[] = {
        {utf8 + gbk, {"张三", "欧阳娜娜", "李四"}},
        {gbk + utf8, {"李四", "张三", "欧阳娜娜"}},
        {wang + gbk + utf8, {"王五", "李四", "张三", "欧阳娜娜"}},
        {gbk + zheng + gbkOnly, {"李四", "郑权", "欧阳娜娜"}}};
    for (const auto& [text, names] : files) {
        const ContactFileContent content = ContactFile::Parse(text, ContactFileFormat::VCard);
        ASSERT_TRUE(content.ok) << content.error;
        std::vector<std::string> read;
        for (const ContactCard& one : content.cards) read.push_back(one.name);
        EXPECT_EQ(read, names);
    }
    // A card in neither encoding refuses the file, naming where it begins.
    const ContactFileContent refused =
        ContactFile::Parse(utf8 + card("\x81\x20\xFF", "13100005555"), ContactFileFormat::VCard);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "第11行：名片的文字编码无法识别（应为 UTF-8 或 GBK）");
}

TEST(ContactFileTest, LongNamesAreCutToTheNameFieldOnACharacterBoundary) {
    // 20 bytes of code page 936: ten ideographs, or nine and two letters.
    const ContactCard wide = ContactCards::Make("一二三四五六七八九十百千", {"13100002222"});
    EXPECT_EQ(wide.name, "一二三四五六七八九十");
    const ContactCard mixed = ContactCards::Make(" a\tb 一二三四五六七八九十 ", {});
    EXPECT_EQ(mixed.name, "a b 一二三四五六七八");
    EXPECT_EQ(ContactCards::Make("", {"021-6666 7777"}).name, "02166667777");
}

TEST(ContactFileTest, VCardIsVersion3WithCrlfAndFoldedAt75Octets) {
    std::string longName = "逗号,分号;";
    for (int i = 0; i < 30; ++i) longName += "长";
    const std::string text =
        ContactFile::VCardText({{longName, {"13100002222", "02166667777"}}, {"Bob", {"13100003333"}}});
    EXPECT_EQ(text.rfind("BEGIN:VCARD\r\nVERSION:3.0\r\n", 0), 0u);
    size_t start = 0;
    int lines = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends with CRLF";
        EXPECT_LE(end - start, 75u) << text.substr(start, end - start);
        EXPECT_EQ(text.find('\n', start), end + 1) << "no bare LF";
        start = end + 2;
        // A continuation line never starts inside a UTF-8 sequence.
        if (start + 1 < text.size() && text[start] == ' ') {
            EXPECT_NE(static_cast<unsigned char>(text[start + 1]) & 0xC0, 0x80);
        }
        ++lines;
    }
    EXPECT_EQ(lines, 15);  // FN and N of the long name take two lines each
    EXPECT_NE(text.find("FN:逗号\\,分号\\;长"), std::string::npos);
    EXPECT_NE(text.find("TEL;TYPE=CELL,PREF:13100002222\r\n"), std::string::npos);
    EXPECT_NE(text.find("TEL;TYPE=VOICE:02166667777\r\n"), std::string::npos);
}

TEST(ContactFileTest, WrittenFilesReadBackToTheSameCards) {
    StorageTestEnv env;
    const std::vector<ContactCard> cards = {
        {"张三", {"13812345678", "01065529988"}},
        {"王,小明 \"老王\"; 二",
         {"13600006666", "13600007777", "13600008888", "13600009999", "057187654321"}},
        {"一二三四五六七八九十", {"13100002222"}},
        {"John Smith", {"0015550109999"}},
        {"短号", {"008677", "0086123456"}}};
    for (const ContactFileFormat format : {ContactFileFormat::VCard, ContactFileFormat::Csv}) {
        const std::string path = env.PathOf(format == ContactFileFormat::Csv ? "out.csv" : "out.vcf");
        std::string error;
        ASSERT_TRUE(ContactFile::Write(path, cards, format, error)) << error;
        const ContactFileContent back = ContactFile::Read(path);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.format, format);
        EXPECT_EQ(Describe(back.cards), Describe(cards));
    }
    const std::string csv = ReadFile(env.PathOf("out.csv"));
    EXPECT_EQ(
        csv.rfind("\xEF\xBB\xBF姓名,电话1,电话2,电话3,电话4,电话5\r\n张三,13812345678,01065529988,,,\r\n", 0),
        0u)
        << csv;
}

// Names a spreadsheet would run as formulas are written as text and read back intact.
TEST(ContactFileTest, CsvCellsThatLookLikeFormulasAreWrittenAsText) {
    StorageTestEnv env;
    const std::vector<ContactCard> cards = {
        {"=HYPERLINK(\"x\")", {"13100002222"}}, {"+张三", {"13100003333"}}, {"-1+1", {"13100004444"}},
        {"@SUM(A1)", {"13100005555"}},          {"a=b", {"13100006666"}},   {"'=引号", {"13100007777"}}};
    const std::string path = env.PathOf("formulas.csv");
    std::string error;
    ASSERT_TRUE(ContactFile::Write(path, cards, ContactFileFormat::Csv, error)) << error;
    const std::string csv = ReadFile(path);
    for (const char* row :
         {"\r\n\"'=HYPERLINK(\"\"x\"\")\",13100002222,", "\r\n'+张三,13100003333,", "\r\n'-1+1,13100004444,",
          "\r\n'@SUM(A1),13100005555,", "\r\na=b,13100006666,", "\r\n''=引号,13100007777,"})
        EXPECT_NE(csv.find(row), std::string::npos) << row << " in " << csv;
    const ContactFileContent back = ContactFile::Read(path);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(Describe(back.cards), Describe(cards));
}

TEST(ContactFileTest, AFailedWriteLeavesNoFile) {
    StorageTestEnv env;
    const std::string path = env.PathOf("missing/folder/out.vcf");
    std::string error;
    EXPECT_FALSE(ContactFile::Write(path, {{"甲", {"13100002222"}}}, ContactFileFormat::VCard, error));
    EXPECT_EQ(error, "无法写入文件");
    EXPECT_TRUE(ReadFile(path).empty());
    EXPECT_TRUE(ReadFile(path + ".part").empty());
}

}  // namespace
