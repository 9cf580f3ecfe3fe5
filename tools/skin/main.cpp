// Paints every picture of the program's skin into the resources folder:
//   quelmi_skin <resources folder>
// writes png/<number>.png, gif/<number>.gif and icon/<number>.png. The
// pictures are committed; run this again only after changing the painter.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "GifWriter.h"
#include "SkinIndex.h"
#include "SkinPainter.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quelmi_skin <resources folder>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const char* sub : {"png", "gif", "icon"}) root.mkpath(QString::fromLatin1(sub));

    int failures = 0;
    for (const SkinIndex::Entry& e : SkinIndex::All()) {
        const QString path = root.filePath(SkinIndex::Path(e.id, e.kind).mid(2));
        if (e.kind == SkinIndex::Kind::Gif) {
            const auto frames = SkinPainter::PaintAnimation(e);
            const QByteArray bytes = GifWriter::Write(QSize(e.frameWidth, e.height), frames);
            QFile file(path);
            if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                ++failures;
            }
            continue;
        }
        const QImage img = SkinPainter::Paint(e);
        if (img.size() != QSize(e.frameWidth * e.frames, e.height)) {
            std::fprintf(stderr, "picture %d has size %dx%d, expected %dx%d\n", e.id, img.width(),
                         img.height(), e.frameWidth * e.frames, e.height);
            ++failures;
            continue;
        }
        if (!img.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    std::printf("%d pictures, %d failures\n", int(SkinIndex::All().size()), failures);
    return failures == 0 ? 0 : 1;
}
