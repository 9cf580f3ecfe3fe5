/*
 * Reads and writes address-book files. Reading takes the format from the file name, overrides it
 * with vCard when the content starts with a vCard header, decodes the bytes to UTF-8 through
 * ContactFileParts, then parses cards, keeping all of them or none. Writing renders the cards as
 * text, writes it to a ".part" file beside the target and renames that over the target.
 */
#include "contactfile/ContactFile.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "contactfile/ContactFileParts.h"

namespace ContactFile {

namespace {

// Lower-cases byte by byte through unsigned char, so bytes of UTF-8 sequences pass through
// unharmed.
std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Leading blanks and line breaks are skipped, then the next 11 characters are compared without
// regard to case.
bool BeginsWithVCard(const std::string& utf8) {
    const size_t first = utf8.find_first_not_of(" \t\r\n\f");
    return first != std::string::npos && Lower(utf8.substr(first, 11)) == "begin:vcard";
}

}  // namespace

// "List.CSV" is Csv; "list.vcf", "list.txt" and "csv" are all VCard.
ContactFileFormat FormatOfName(const std::string& path) {
    const std::string lower = Lower(path);
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".csv") == 0 ? ContactFileFormat::Csv
                                                                                : ContactFileFormat::VCard;
}

ContactFileContent Parse(std::string_view bytes, ContactFileFormat named) {
    ContactFileContent content;
    content.format = named;
    // The first line is ASCII in either encoding.
    if (BeginsWithVCard(std::string(bytes.substr(bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0, 64))))
        content.format = ContactFileFormat::VCard;
    std::string text;
    if (!ContactFileParts::DecodeText(bytes, content.format == ContactFileFormat::VCard, text, content.error))
        return content;
    content.ok = content.format == ContactFileFormat::VCard ? ContactFileParts::ReadVCards(text, content)
                                                            : ContactFileParts::ReadCsv(text, content);
    // A refused file returns no cards at all, even those parsed before the fault.
    if (!content.ok) content.cards.clear();
    return content;
}

ContactFileContent Read(const std::string& path) {
    ContactFileContent content;
    // Used only by the error returns; on success Parse sets the format again.
    content.format = FormatOfName(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        content.error = "无法打开文件";
        return content;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        content.error = "无法读取文件";
        return content;
    }
    // The size is checked before the buffer is allocated.
    if (size_t(size) > kMaxFileBytes) {
        content.error = "文件太大（不能超过 32 MB）";
        return content;
    }
    in.seekg(0, std::ios::beg);
    std::string bytes(size_t(size), '\0');
    // An empty file skips the read and goes to Parse with no bytes.
    if (size > 0 && !in.read(bytes.data(), size)) {
        content.error = "无法读取文件";
        return content;
    }
    return Parse(bytes, content.format);
}

bool Write(const std::string& path, const std::vector<ContactCard>& cards, ContactFileFormat format,
           std::string& error) {
    const std::string text = format == ContactFileFormat::Csv ? CsvText(cards) : VCardText(cards);
    // Any existing file of this name is truncated and, on failure, removed.
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(text.data(), std::streamsize(text.size())) || !out.flush()) {
            error = "无法写入文件";
            // Closed before removal, since some systems refuse to remove a file that is still
            // open.
            out.close();
            std::remove(partial.c_str());
            return false;
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        error = "无法写入文件";
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace ContactFile
