// Renders the committed raster pictures from their SVG drawings.
// Usage: render-assets <assets folder>  (reads images-src/ and images/, writes images/)
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

namespace {

struct Job {
    const char *source; // relative to the assets folder
    const char *target;
    int width; // in pixels
    int height;
    bool opaque; // JPEG and the ticket stamp need a white ground
};

constexpr Job kJobs[] = {
    {"images/default.svg", "images/default.png", 300, 300, false},
    {"images-src/logo.svg", "images/logo.png", 512, 512, false},
    {"images-src/wpp.svg", "images/wpp.jpg", 720, 720, true},
    {"images-src/cash.svg", "images/cash.png", 256, 256, false},
    // The mobile-money tiles carry the operator's name: wider than high, so
    // that the lettering stays readable at the tiles' 30 to 60 pixels.
    {"images-src/wave.svg", "images/wave.png", 520, 200, false},
    {"images-src/omt.svg", "images/omt.png", 540, 200, false},
    {"images-src/visa.svg", "images/visa.png", 256, 256, false},
    {"images-src/round.svg", "images/round.png", 200, 200, true},
};

bool render(const QDir &assets, const Job &job, QTextStream &err)
{
    const QString source = assets.filePath(QLatin1String(job.source));
    const QString target = assets.filePath(QLatin1String(job.target));
    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        err << "cannot read " << source << '\n';
        return false;
    }
    QImage image(job.width, job.height, job.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(job.opaque ? QColor(Qt::white) : QColor(Qt::transparent));
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.render(&painter);
    }
    const bool jpeg = target.endsWith(QLatin1String(".jpg"));
    if (!image.save(target, jpeg ? "JPG" : "PNG", jpeg ? 88 : -1)) {
        err << "cannot write " << target << '\n';
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        err << "usage: render-assets <assets folder>\n";
        return 2;
    }
    const QDir assets(args.at(1));
    bool ok = true;
    for (const Job &job : kJobs) {
        ok = render(assets, job, err) && ok;
    }
    return ok ? 0 : 1;
}
