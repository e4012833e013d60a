// Pictures into the cells: a photo read, fitted and dithered against a plain full-size decode
// of the same file, and each conversion of an 84 x 48 picture against the plain threshold.

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <random>

#include "cell_grid.h"
#include "grey_conversion.h"
#include "picture_placement.h"
#include "qimage_picture.h"
#include "ratio_report.h"

namespace {

// Names the photo without creating it; MakePhoto writes it. The process id keeps two runs at the
// same time from sharing a file.
const QString& PhotoPath() {
    static const QString path =
        QString::fromStdString((std::filesystem::temp_directory_path() /
                                ("kestrow-picture-bench-" + std::to_string(::getpid()) + ".jpg"))
                                   .string());
    return path;
}

// A 4000 x 3000 photo-like JPEG at quality 90: soft gradients, some hundred shapes with
// edges, and a little sensor noise, so that it compresses about as a photo does (some
// 1.5 bits a pixel).
void MakePhoto() {
    // In this format a pixel is one 32-bit QRgb, which is what allows the scan lines to be written
    // through a QRgb pointer below.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    // The fixed seed gives repeated runs of one build the same shapes and noise, so their times
    // can be compared.
    std::mt19937 random(5);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            // The products are divided last, so each channel climbs smoothly and stays in range:
            // at x = 3999 red is 1019745 / 4000, which is 254.
            line[x] = qRgb(x * 255 / 4000, y * 255 / 3000, (x + y) * 255 / 7000);
        }
    }
    {
        // The block ends the painter before the pixels are written directly again.
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 120; ++i) {
            painter.setBrush(QColor::fromRgb(QRgb(random() | 0xFF000000u)));
            painter.setPen(Qt::NoPen);
            const auto at = [&](unsigned range) { return double(random() % range); };
            // The radii run from 40 to 439 across and from 40 to 339 down. A centre near the
            // border lets part of the shape fall outside, where it is clipped.
            painter.drawEllipse(QPointF(at(4000), at(3000)), 40 + at(400), 40 + at(300));
        }
    }
    // A second pass, after the shapes, so that they carry noise as well as the gradient.
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            // From -3 to 3, the same for all three channels of a pixel, so it changes the
            // brightness far more than the hue.
            const int noise = int(random() % 7) - 3;
            const QRgb c = line[x];
            // qRgb keeps the low eight bits of a channel, so without the clamp a 0 with noise of
            // -3 would turn into 253, a bright speck in a dark area.
            line[x] =
                qRgb(std::clamp(qRed(c) + noise, 0, 255), std::clamp(qGreen(c) + noise, 0, 255),
                     std::clamp(qBlue(c) + noise, 0, 255));
        }
    }
    photo.save(PhotoPath(), "JPEG", 90);
}

// Times the whole way from file to cells, with the file opened and read anew in each iteration.
void ImportPhoto(benchmark::State& state) {
    for (auto _ : state) {
        QString error;
        const kestrow::ImportSource source = kestrow::ReadImportSource(PhotoPath(), &error);
        const QImage placed = kestrow::PlacePicture(source, kestrow::Placement::Fit);
        kestrow::CellGrid cells;
        kestrow::ConvertPicture(cells, kestrow::QImagePicture(placed),
                                {kestrow::Conversion::FloydSteinberg, 128, false});
        benchmark::DoNotOptimize(cells);
    }
}

void DecodeWholePhoto(benchmark::State& state) {
    for (auto _ : state) {
        QImageReader reader(PhotoPath());
        // 0 lifts Qt's limit on the memory of a decoded image; this photo takes 4000 x 3000 x 4
        // bytes, 48 MB.
        reader.setAllocationLimit(0);
        benchmark::DoNotOptimize(reader.read());
    }
}

const QImage& GreyRamp() {
    static const QImage ramp = [] {
        QImage image(kestrow::kColumns, kestrow::kRows, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The level wraps past 255: column 83 of row 47 gives 249 + 94 = 343, which
                // becomes 87. Neighbours differ by 2 or 3 elsewhere, so the picture holds many
                // greys for the conversions to work on.
                const int level = (x * 3 + y * 2) % 256;
                image.setPixel(x, y, qRgb(level, level, level));
            }
        }
        return image;
    }();
    return ramp;
}

// Every conversion of the same picture in turn in each iteration, so that whatever else the
// machine does falls on all alike; each reported as a counter, in seconds a call.
void ConvertSideBySide(benchmark::State& state) {
    const kestrow::QImagePicture picture(GreyRamp());
    kestrow::CellGrid cells;
    // Makes the timed call for one method. The method is captured by value because the parameter
    // is gone once convert returns; picture and cells are captured by reference and outlive the
    // timing below.
    const auto convert = [&](kestrow::Conversion method) {
        return [&picture, &cells, method] {
            kestrow::ConvertPicture(cells, picture, {method, 128, false});
            benchmark::DoNotOptimize(cells);
        };
    };
    // The names given here form the second half of the names main compares, as in
    // "ConvertSideBySide:Threshold"; rename both together.
    kestrow::bench::TimeInTurn(state,
                               {{"ExactBlack", convert(kestrow::Conversion::ExactBlack)},
                                {"Threshold", convert(kestrow::Conversion::Threshold)},
                                {"FloydSteinberg", convert(kestrow::Conversion::FloydSteinberg)},
                                {"Atkinson", convert(kestrow::Conversion::Atkinson)},
                                {"Bayer", convert(kestrow::Conversion::OrderedBayer8)}});
}

BENCHMARK(ImportPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeWholePhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertSideBySide)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before the application object is built, which is when Qt picks its platform. A
    // value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    // Written before any benchmark starts, so that drawing and compressing the photo is in no
    // measured time.
    MakePhoto();
    const std::string threshold = "ConvertSideBySide:Threshold";
    const int result = kestrow::bench::RunWithRatios(
        argc, argv,
        {
            {"import-photo", "ImportPhoto", "DecodeWholePhoto", 0.35},
            {"dither-exact-black", "ConvertSideBySide:ExactBlack", threshold, 2.0},
            {"dither-floyd-steinberg", "ConvertSideBySide:FloydSteinberg", threshold, 2.0},
            {"dither-atkinson", "ConvertSideBySide:Atkinson", threshold, 2.0},
            {"dither-bayer", "ConvertSideBySide:Bayer", threshold, 2.0},
        });
    // The result is held back until the photo, which both photo benchmarks read, has been removed.
    std::filesystem::remove(PhotoPath().toStdString());
    return result;
}
