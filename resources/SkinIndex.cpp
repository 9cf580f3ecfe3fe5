/*
 * Holds a fixed table of the skin's pictures and turns resource numbers into resource paths. Each
 * entry gives a number, a kind, a frame width, a height, a frame count and a description. All
 * builds the table once, Find searches it for a number and kind, and Path maps a number and kind
 * to a file under that kind's prefix. HighDensityPath turns such a path into the name of its
 * double-resolution variant. None of these functions opens or checks the resource files
 * themselves.
 */
#include "SkinIndex.h"

namespace SkinIndex {

// The table is a function-local static. It is built on the first call (such initialisation is
// thread-safe in C++11 and later) and never changed, so references and pointers into it stay valid
// for the rest of the program. Entries are listed by ascending number, but the numbers are not
// contiguous: key "7" has number 7, while the other digit keys run from 181 to 190 without 188.
const std::vector<Entry>& All() {
    static const std::vector<Entry> entries = {
        {7, Kind::Png, 145, 60, 4, "dial pad key \"7\""},
        {128, Kind::Icon, 64, 64, 1, "program icon: white handset on a purple rounded square"},
        {169, Kind::Gif, 100, 100, 1, "login animation: ring of purple dots turning (12 frames)"},
        {170, Kind::Png, 870, 89, 1, "main window header band, purple"},
        {177, Kind::Png, 92, 89, 4, "main tab \"拨号\": handset icon and caption"},
        {178, Kind::Png, 92, 89, 4, "main tab \"联系人\": person icon and caption"},
        {179, Kind::Png, 92, 89, 4, "main tab \"设置\": gear icon and caption"},
        {180, Kind::Png, 92, 89, 4, "main tab \"充值\": coin icon and caption"},
        {181, Kind::Png, 145, 60, 4, "dial pad key \"0\""},
        {182, Kind::Png, 145, 60, 4, "dial pad key \"1\""},
        {183, Kind::Png, 145, 60, 4, "dial pad key \"2\""},
        {184, Kind::Png, 145, 60, 4, "dial pad key \"3\""},
        {185, Kind::Png, 145, 60, 4, "dial pad key \"4\""},
        {186, Kind::Png, 145, 60, 4, "dial pad key \"5\""},
        {187, Kind::Png, 145, 60, 4, "dial pad key \"6\""},
        {189, Kind::Png, 145, 60, 4, "dial pad key \"8\""},
        {190, Kind::Png, 145, 60, 4, "dial pad key \"9\""},
        {191, Kind::Png, 145, 60, 4, "dial pad key \"添加\": person with plus"},
        {192, Kind::Png, 145, 60, 4, "dial pad key \"退格\": backspace arrow"},
        {194, Kind::Png, 24, 24, 4, "close button for purple title bands: white cross"},
        {195, Kind::Png, 24, 24, 4, "minimise button for purple title bands: white bar"},
        {197, Kind::Png, 55, 40, 4, "\"添加联系人\" button: person with plus"},
        {203, Kind::Png, 434, 115, 1, "page header picture (about, update, contact details)"},
        {205, Kind::Png, 22, 22, 4, "list hover icon \"详细信息\": person card"},
        {206, Kind::Png, 22, 22, 4, "list hover icon \"添加到联系人\": person with plus"},
        {208, Kind::Png, 40, 40, 4, "caller-ID display switch-on button: grey caller card"},
        {209, Kind::Png, 40, 40, 1, "caller-ID display not available: pale caller card"},
        {210, Kind::Png, 40, 40, 4, "caller-ID display switch-off button: purple caller card"},
        {211, Kind::Png, 47, 47, 1, "customer-service avatar and \"关于Quelmi\" icon: Quelmi logo"},
        {212, Kind::Png, 47, 47, 1, "contact avatar: person on a lilac disc"},
        {213, Kind::Png, 58, 22, 4, "\"升级为VIP\" button: gold pill"},
        {216, Kind::Png, 28, 28, 1, "settings icon \"账户详情\": account card"},
        {217, Kind::Png, 28, 28, 1, "settings icon \"本地区号\": map pin"},
        {218, Kind::Png, 28, 28, 1, "settings icon \"找回密码\": magnifier over a key"},
        {219, Kind::Png, 28, 28, 1, "settings icon \"修改密码\": padlock"},
        {220, Kind::Png, 28, 28, 1, "settings icon \"标准资费\": price sheet"},
        {221, Kind::Png, 28, 28, 1, "settings icon \"检查更新\": circular arrows"},
        {223, Kind::Png, 50, 50, 1, "account avatar in the main window header"},
        {225, Kind::Png, 56, 22, 4,
         "\"刷新\" button background with a refresh arrow (caption drawn by the button)"},
        {226, Kind::Png, 28, 28, 4, "clear button: cross on a grey disc"},
        {230, Kind::Png, 32, 32, 4, "call icon: white handset on a green disc"},
        {231, Kind::Png, 60, 40, 4, "speaker button \"静音\""},
        {232, Kind::Png, 60, 40, 4, "unmute button \"取消静音\": crossed speaker"},
        {233, Kind::Png, 60, 40, 4, "microphone button"},
        {234, Kind::Gif, 100, 100, 1, "update check animation: turning arrows (8 frames)"},
        {236, Kind::Png, 32, 32, 4, "delete icon: white bin on a red disc"},
        {242, Kind::Png, 58, 54, 1, "avatar frame in the main window header"},
    };
    return entries;
}

// Linear scan that must match both number and kind, so a number listed under another kind gives
// null. Find(169, Kind::Gif) returns the login animation, while Find(169, Kind::Png) returns
// nullptr. The returned pointer addresses the static table and is never freed by the caller.
const Entry* Find(int id, Kind kind) {
    for (const Entry& e : All()) {
        if (e.id == id && e.kind == kind) return &e;
    }
    return nullptr;
}

// Gif and Icon return early, while Png breaks out to the shared return, which also catches any
// value outside the three kinds. Icons are PNG files as well, only under another prefix: Path(128,
// Kind::Icon) gives ":/icon/128.png".
QString Path(int id, Kind kind) {
    switch (kind) {
        case Kind::Gif:
            return QStringLiteral(":/gif/%1.gif").arg(id);
        case Kind::Icon:
            return QStringLiteral(":/icon/%1.png").arg(id);
        case Kind::Png:
            break;
    }
    return QStringLiteral(":/png/%1.png").arg(id);
}

// Inserts "@2x" before the extension. For ":/png/177.png" the last dot is at 9 and the last slash
// at 5, giving ":/png/177" + "@2x" + ".png". A dot that is missing (index -1) or lies before the
// last slash is not a file extension, so "@2x" goes at the very end instead. The path is only
// rewritten; whether such a file exists is not checked.
QString HighDensityPath(const QString& path) {
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= path.lastIndexOf(QLatin1Char('/'))) return path + QStringLiteral("@2x");
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

}  // namespace SkinIndex
