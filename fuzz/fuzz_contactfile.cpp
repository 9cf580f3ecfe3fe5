// Address-book files: any bytes, read as vCard and as CSV, must be refused with
// a reason or give cards whose numbers are 3-15 digits, at most five per card,
// and whose names fit the name field; what is written must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/Gbk.h"
#include "contactfile/ContactFile.h"

namespace {

void Check(const ContactFileContent& content) {
    if (!content.ok) {
        if (content.error.empty() || !content.cards.empty()) abort();
        return;
    }
    for (const ContactCard& card : content.cards) {
        if (card.numbers.size() > ContactCards::kMaxNumbers) abort();
        if (Gbk::ByteLength(card.name) > ContactCards::kMaxNameBytes) abort();
        for (const std::string& number : card.numbers) {
            if (number.size() < 3 || number.size() > 15) abort();
            if (number.find_first_not_of("0123456789") != std::string::npos) abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const ContactFileFormat format : {ContactFileFormat::VCard, ContactFileFormat::Csv}) {
        const ContactFileContent content = ContactFile::Parse(bytes, format);
        Check(content);
        if (!content.ok) continue;
        // Cards with numbers survive a write and a read unchanged.
        std::vector<ContactCard> cards;
        for (const ContactCard& card : content.cards) {
            if (!card.numbers.empty()) cards.push_back(card);
        }
        if (cards.empty()) continue;
        for (const ContactFileFormat out : {ContactFileFormat::VCard, ContactFileFormat::Csv}) {
            const std::string text =
                out == ContactFileFormat::Csv ? ContactFile::CsvText(cards) : ContactFile::VCardText(cards);
            const ContactFileContent back = ContactFile::Parse(text, out);
            if (!back.ok || back.cards.size() != cards.size()) abort();
            for (size_t i = 0; i < cards.size(); ++i) {
                if (back.cards[i].numbers != cards[i].numbers) abort();
            }
        }
    }
    return 0;
}
