#pragma once

#include <QString>
#include <vector>

// Every picture of the program's skin, addressed by its resource number.
// Button images are horizontal strips of `frames` equal frames (normal, hover,
// pressed, disabled); pictures and icons have one frame. The files live under
// the resource prefixes ":/png/", ":/gif/" and ":/icon/", named "<number>.<ext>".
namespace SkinIndex {

enum class Kind { Png, Gif, Icon };

struct Entry {
    int id;
    Kind kind;
    int frameWidth;  // width of one frame in pixels
    int height;
    int frames;        // 4 for button strips, 1 for pictures, icons and GIFs
    const char* what;  // what the picture shows and where it is used
};

// All entries, in resource-number order.
const std::vector<Entry>& All();

// The entry with this number and kind; null when there is none.
const Entry* Find(int id, Kind kind);

// The resource path of a picture: ":/png/177.png", ":/gif/169.gif", ":/icon/128.png".
QString Path(int id, Kind kind);

// The same picture drawn at twice the pixels for high-density screens
// (":/png/177@2x.png"); pictures and icons have one, animations do not.
QString HighDensityPath(const QString& path);

}  // namespace SkinIndex
