// Paints every picture of the program's skin into the resources folder:
//   quelmi_skin <resources folder>
// writes png/<number>.png (and png/<number>@2x.png for high-density screens),
// gif/<number>.gif and icon/<number>.png (and its @2x). The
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
        // Each picture once as drawn for ordinary screens and once at twice the
        // pixels ("<number>@2x.png") for high-density ones.
        for (int scale : {1, 2}) {
            SkinPainter::SetScale(scale);
            const QImage img = SkinPainter::Paint(e);
            SkinPainter::SetScale(1);
            const QSize expected(e.frameWidth * e.frames * scale, e.height * scale);
            if (img.size() != expected) {
                std::fprintf(stderr, "picture %d has size %dx%d, expected %dx%d\n", e.id, img.width(),
                             img.height(), expected.width(), expected.height());
                ++failures;
                continue;
            }
            const QString target = scale == 1 ? path : SkinIndex::HighDensityPath(path);
            if (!img.convertToFormat(QImage::Format_ARGB32).save(target, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
                ++failures;
            }
        }
    }
    std::printf("%d pictures, %d failures\n", int(SkinIndex::All().size()), failures);
    return failures == 0 ? 0 : 1;
}
