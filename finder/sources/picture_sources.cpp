/*
 * Turns a family and a seed number into a finished picture for the 84 x 48 screen.
 * DrawSourcePicture seeds one generator and Draw hands it to the drawer for the family, which
 * paints on a white canvas, turns the canvas into black and white cells and packs them into pages,
 * one for a still picture and several for an animation. What was picked is written into a
 * description along the way. Since the picks share that generator, adding, dropping or moving one
 * changes the picks that follow it for an existing seed. Font and file lists are built on first
 * use and kept, and an empty one throws SourcesMissingError when it is asked for.
 */
#include "picture_sources.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRawFont>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "picture_canvas.h"
#include "source_files.h"

namespace kestrow::sources {

namespace fs = std::filesystem;

namespace {

std::string Text(const QString& s) {
    return s.toStdString();
}

// Lines of words in one face, as large as fits the box, each line centred or set left or
// right; returns the box the ink takes, for a frame or an underline to follow.
QRect DrawWordsIn(const std::vector<Face>& faces, QPainter& painter, const QRect& box,
                  Seeded& random, std::string& description, bool underline) {
    const Face& face = OneOf(random, faces);
    // The height of the box limits the number of lines: up to three from 30 px, up to two from 18
    // px, otherwise one. A caption box of 12 px thus gets one line.
    const int lines = Between(random, 1, box.height() >= 30 ? 3 : box.height() >= 18 ? 2 : 1);
    std::vector<QString> texts;
    for (int i = 0; i < lines; ++i) {
        texts.push_back(SomeWords(random, Between(random, 1, 2)));
    }
    const int align = Between(random, 0, 2);
    // The picked size is capped by the height each line may have, but is at least 7. A box 44 high
    // with three lines caps it at 14.
    int size = std::max(7, std::min(Between(random, 7, 30), box.height() / lines));
    QFont font = FontOf(face, size);
    font.setUnderline(underline);
    // Smaller until every line fits; a line that cannot fit at 7 px loses its last letters.
    for (;; --size) {
        // Height may exceed the box by two pixels in total, since a font's metrics include ascent
        // and descent that many words do not fill. A box of 12 px accepts one line up to 14 px
        // high.
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        bool fits = metrics.height() * lines <= box.height() + 2;
        for (const QString& t : texts) {
            fits = fits && metrics.horizontalAdvance(t) <= box.width();
        }
        // Size 7 ends the loop even when the words do not fit, so it terminates; the letters are
        // cut afterwards.
        if (fits || size <= 7) {
            break;
        }
    }
    // QFontMetrics keeps the font as it was when constructed, so the final size needs a new one.
    const QFontMetrics metrics(font);
    for (QString& t : texts) {
        // At least one letter stays, so a very narrow box can still be exceeded by that letter.
        while (t.size() > 1 && metrics.horizontalAdvance(t) > box.width()) {
            t.chop(1);
        }
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    // At the 7 px floor the font may still be too tall, so the line pitch is capped and lines move
    // closer together rather than spread far beyond the box.
    const int lineHeight = std::min(metrics.height(), box.height() / lines + 2);
    // A block taller than its box gives a negative difference and starts above it: two pixels too
    // many put the top one pixel higher.
    const int top = box.top() + (box.height() - lineHeight * lines) / 2;
    QRect ink;
    for (int i = 0; i < lines; ++i) {
        const int width = metrics.horizontalAdvance(texts[std::size_t(i)]);
        // QRect::right() is the last column inside the rectangle, hence the + 1. For a box over
        // columns 2 to 81 and a text 30 wide, left is 52 and the text ends in column 81.
        const int left = align == 0   ? box.left()
                         : align == 1 ? box.left() + (box.width() - width) / 2
                                      : box.right() + 1 - width;
        const QRect line(left, top + i * lineHeight, width, lineHeight);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, texts[std::size_t(i)]);
        // Uniting with the null QRect that ink starts as gives the line itself, so the first line
        // needs no special case. What is returned is built from advance widths and line heights,
        // not from the pixels set.
        ink = ink.united(line);
    }
    // Written after fitting, so it names the letters that were kept and the size that was used,
    // not the ones first picked.
    description += "\"" + Text(QStringList(texts.begin(), texts.end()).join(" / ")) + "\" in " +
                   Text(face.family) + (face.bold ? " Bold" : "") + (face.italic ? " Italic" : "") +
                   " " + std::to_string(size) + " px";
    if (underline) {
        description += ", underlined";
    }
    return ink;
}

QRect DrawWords(QPainter& painter, const QRect& box, Seeded& random, std::string& description,
                bool underline) {
    return DrawWordsIn(Faces(), painter, box, random, description, underline);
}

// The URW fonts of PostScript's 35, without the symbol and dingbat faces.
const std::vector<Face>& UrwFaces() {
    // Built on the first call and kept for the life of the program; the language makes this
    // initialisation run once even when several threads arrive together.
    static const std::vector<Face> faces = LoadFaces({"fonts-urw-base35"}, [](const fs::path& p) {
        const std::string name = p.filename().string();
        // rfind with position 0 can match only at the start of the name, so the two tests reject
        // names by prefix.
        return p.extension() == ".otf" && name.rfind("StandardSymbols", 0) != 0 &&
               name.rfind("D050000L", 0) != 0;
    });
    // The test stands outside the initialisation, so an empty list throws on every call and not
    // just on the first.
    if (faces.empty()) {
        throw SourcesMissingError("urw-text", "/usr/share/fonts/opentype/urw-base35");
    }
    return faces;
}

// The fonts of the operators' names: Carlito, Caladea, Cantarell and Noto Mono, at the
// weights whose names say regular or bold (Cantarell's thin and light ones would match
// neither).
const std::vector<Face>& NameFaces() {
    static const std::vector<Face> faces =
        LoadFaces({"fonts-crosextra-carlito", "fonts-crosextra-caladea", "fonts-cantarell",
                   "fonts-noto-mono"},
                  [](const fs::path& p) {
                      const std::string name = p.stem().string();
                      // The weight is looked for anywhere in the name, so "Light" also drops a
                      // name containing "ExtraLight", while one with plain "Bold" passes.
                      for (const char* weight : {"Thin", "Light", "ExtraBold"}) {
                          if (name.find(weight) != std::string::npos) {
                              return false;
                          }
                      }
                      return true;
                  });
    if (faces.empty()) {
        throw SourcesMissingError("operator-names", "/usr/share/fonts");
    }
    return faces;
}

// Nests outlines one pixel apart, so the thickness grows inwards and the outer edge stays put. It
// uses the painter's current pen and brush: the brush must be empty, or the inside would be
// filled. With a one-pixel pen, drawRect covers one column and one row more than the QRect's width
// and height, which is why callers pass rectangles one smaller than the area they want.
void Rectangle(QPainter& painter, const QRect& r, int thickness) {
    for (int t = 0; t < thickness; ++t) {
        painter.drawRect(r.adjusted(t, t, -t, -t));
    }
}

// A frame of one of the styles that screens use round their text; returns the room inside.
QRect DrawFrame(QPainter& painter, Seeded& random, std::string& description) {
    // Both are set here because Rectangle and drawRoundedRect take whatever the painter holds.
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    const int margin = Between(random, 0, 3);
    // With margin 0 this is 83 x 47, whose outline reaches column 83 and row 47, the last ones of
    // the canvas. With margin 3 three pixels stay white on every side.
    const QRect outer(margin, margin, kColumns - 2 * margin - 1, kRows - 2 * margin - 1);
    switch (Between(random, 0, 4)) {
        case 0:
            description += "single frame";
            Rectangle(painter, outer, 1);
            // Leaves two blank pixels between the frame and the room on each side. The right and
            // bottom take one less because the outline is drawn one pixel beyond the QRect there.
            return outer.adjusted(3, 3, -2, -2);
        case 1: {
            const int t = Between(random, 2, 4);
            description += "thick frame (" + std::to_string(t) + " px)";
            Rectangle(painter, outer, t);
            // The same two blank pixels, counted from the inner edge of a frame that is t thick.
            return outer.adjusted(t + 2, t + 2, -t - 1, -t - 1);
        }
        case 2: {
            const int gap = Between(random, 1, 3);
            description += "double frame";
            Rectangle(painter, outer, 1);
            // Puts the second outline so that exactly gap blank pixels lie between the two; the
            // room then starts two blank pixels inside the inner one.
            Rectangle(painter, outer.adjusted(gap + 1, gap + 1, -gap - 1, -gap - 1), 1);
            return outer.adjusted(gap + 4, gap + 4, -gap - 3, -gap - 3);
        }
        case 3: {
            const int inset = Between(random, 4, 9);
            description += "inset frame";
            // The inset is halved vertically because the screen has fewer rows than columns. An
            // inset of 9 takes nine columns but four rows from each side, so even with margin 3 a
            // frame of 59 x 33 remains.
            const QRect r = outer.adjusted(inset, inset / 2, -inset, -inset / 2);
            Rectangle(painter, r, Between(random, 1, 2));
            return r.adjusted(3, 3, -2, -2);
        }
        default: {
            description += "rounded frame";
            const int radius = Between(random, 3, 8);
            painter.drawRoundedRect(outer, radius, radius);
            // Half the radius is added at the sides alone, to keep words clear of the curved
            // corners. A radius of 8 puts the room 6 px in from the left and 3 px from the top.
            return outer.adjusted(radius / 2 + 2, 3, -radius / 2 - 2, -2);
        }
    }
}

// The X11 bitmap fonts of Latin-1, decompressed, each at the one size it has.
const std::vector<QRawFont>& BitmapFaces() {
    static const std::vector<QRawFont> faces = [] {
        std::vector<QRawFont> out;
        {
            for (const auto& path :
                 PackageFiles({"xfonts-base", "xfonts-75dpi"}, [](const fs::path& p) {
                     const std::string name = p.filename().string();
                     // The suffix has 17 characters. Asking for a longer name first keeps the
                     // unsigned subtraction from wrapping, and matching the ending in full leaves
                     // out fonts of other encodings.
                     return name.size() > 17 &&
                            name.compare(name.size() - 17, 17, "-ISO8859-1.pcf.gz") == 0;
                 })) {
                // The files are gzipped, and QRawFont is given the plain font data, so
                // decompression comes first.
                const Bytes pcf = ReadMaybeGzipped(path);
                QRawFont font(
                    QByteArray(reinterpret_cast<const char*>(pcf.data()), qsizetype(pcf.size())),
                    12);
                // Data that QRawFont cannot load is skipped without an error, as is a font more
                // than 30 px high. The list can therefore end up empty although files were found.
                if (font.isValid() && font.ascent() + font.descent() <= 30) {
                    out.push_back(font);
                }
            }
        }
        return out;
    }();
    if (faces.empty()) {
        throw SourcesMissingError("bitmap-text", "/usr/share/fonts/X11");
    }
    return faces;
}

// Lines of words in one bitmap font, as they come; a line too wide loses its last letters.
QRect DrawBitmapWords(QPainter& painter, const QRect& box, Seeded& random, std::string& description,
                      bool underline) {
    // The fonts cannot be scaled as DrawWordsIn scales outlines, so here the number of lines is
    // fitted to the height and the text to the width.
    const QRawFont& font = OneOf(random, BitmapFaces());
    const int lineHeight = int(font.ascent() + font.descent());
    // As many lines as fit, limited by a pick of one to three. A room 40 high and a 13 px font
    // hold three, and a pick of two leaves two. A font taller than the box gives 0, raised to one
    // line. The upper bound is at least 1, as std::clamp needs, and max(1, ...) prevents a
    // division by zero.
    const int lines = std::clamp(box.height() / std::max(1, lineHeight), 1, Between(random, 1, 3));
    const int align = Between(random, 0, 2);
    const int top = box.top() + (box.height() - lineHeight * lines) / 2;
    QRect ink;
    QStringList texts;
    painter.setPen(Qt::black);
    for (int i = 0; i < lines; ++i) {
        QString text = SomeWords(random, Between(random, 1, 2));
        QList<quint32> glyphs;
        QList<QPointF> advances;
        // Measures the current text and, as a side effect, refreshes glyphs and advances, which
        // the drawing below relies on.
        const auto width = [&] {
            glyphs = font.glyphIndexesForString(text);
            advances = font.advancesForGlyphIndexes(glyphs);
            qreal w = 0;
            for (const QPointF& a : advances) {
                w += a.x();
            }
            return int(w);
        };
        while (text.size() > 1 && width() > box.width()) {
            text.chop(1);
        }
        // Measured again because the loop stops without calling width() once a single letter is
        // left, which would leave the glyphs of the longer text in place.
        const int w = width();
        const int left = align == 0   ? box.left()
                         : align == 1 ? box.left() + (box.width() - w) / 2
                                      : box.right() + 1 - w;
        // A glyph run takes a position for each glyph, so the advances are summed from the left
        // edge. They are kept as fractions here, while w is cut to a whole number.
        QList<QPointF> positions;
        qreal x = left;
        for (const QPointF& a : advances) {
            positions << QPointF(x, 0);
            x += a.x();
        }
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        // Glyph runs are placed by their baseline, which lies one ascent below the top of the
        // line.
        const int baseline = top + i * lineHeight + int(font.ascent());
        painter.drawGlyphRun(QPointF(0, baseline), run);
        if (underline) {
            // drawLine includes both end points, so the last column is left + w - 1 for a line w
            // pixels long.
            painter.drawLine(left, baseline + 1, left + w - 1, baseline + 1);
        }
        ink = ink.united(QRect(left, top + i * lineHeight, w, lineHeight));
        texts << text;
    }
    description += "\"" + Text(texts.join(" / ")) + "\" in " + Text(font.familyName()) + " " +
                   Text(font.styleName()) + " " + std::to_string(lineHeight) + " px (bitmap)";
    if (underline) {
        description += ", underlined";
    }
    return ink;
}

// Ends the drawing of a still picture: it inverts a copy of the cells if asked, notes that at the
// end of the description, and packs the cells as the one frame.
SourcePicture Finish(const CellGrid& drawn, bool invert, std::string description) {
    CellGrid cells = drawn;
    if (invert) {
        Invert(cells);
        description += ", inverted";
    }
    return {{ToPage(cells)}, std::move(description)};
}

// Lines of words that words sets in the room left by margins of up to four pixels, or in a
// frame where framed says, underlined at a chance of underline, inverted at times: the
// pictures of the text families, which differ in their fonts. The choices are made in this
// order whatever the family, so that a seed draws the same picture as ever.
SourcePicture DrawFramedWords(
    Seeded& random, const std::function<bool()>& framed, double underline,
    const std::function<void(QPainter&, const QRect&, std::string&, bool)>& words) {
    QImage canvas = BlankCanvas();
    std::string description;
    {
        // The painter lives in its own block so that it has finished with the canvas before the
        // canvas is converted. The other drawers do the same.
        QPainter painter(&canvas);
        QRect room(Between(random, 0, 4), Between(random, 0, 4), 0, 0);
        // The QRect starts with no size; moving its right and bottom edges gives it one without
        // moving its corner. Margins of 4 at both sides leave columns 4 to 79, 76 in all.
        room.setRight(kColumns - 1 - Between(random, 0, 4));
        room.setBottom(kRows - 1 - Between(random, 0, 4));
        // framed is called at this point and not earlier because for some families it takes a pick
        // from the generator. A frame replaces the room just picked, yet the four margin picks are
        // spent either way.
        if (framed()) {
            room = DrawFrame(painter, random, description);
            description += ", ";
        }
        // The underline is decided before words runs, since arguments are evaluated before the
        // call.
        words(painter, room, description, Chance(random, underline));
    }
    return Finish(ThresholdCells(canvas), Chance(random, 0.2), description);
}

SourcePicture DrawBitmapText(Seeded& random) {
    return DrawFramedWords(
        random, [&] { return Chance(random, 0.4); }, 0.25,
        [&](QPainter& painter, const QRect& room, std::string& description, bool underlined) {
            DrawBitmapWords(painter, room, random, description, underlined);
        });
}

// framed is settled by the family here, so its lambda takes no pick, unlike the ones for bitmap
// and URW text.
SourcePicture DrawText(Seeded& random, bool framed) {
    return DrawFramedWords(
        random, [framed] { return framed; }, framed ? 0.2 : 0.3,
        [&](QPainter& painter, const QRect& room, std::string& description, bool underlined) {
            DrawWords(painter, room, random, description, underlined);
        });
}

// Icons: the PNG files of a theme, at the sizes that fit a screen of 84 x 48.
const std::vector<fs::path>& IconFiles(Family family) {
    // Guards the map, which is filled one family at a time. The returned reference stays good
    // after the lock is released, because std::map does not move its entries and a list is not
    // changed once stored.
    static std::mutex mutex;
    static std::map<Family, std::vector<fs::path>> files;
    std::lock_guard lock(mutex);
    auto it = files.find(family);
    if (it == files.end()) {
        const bool tango = family == Family::TangoIcons;
        const bool lxde = family == Family::LxdeIcons;
        // Any family other than the two tested gets the Adwaita theme, including Family::Icons,
        // which DrawLogo and DrawFrames ask for.
        const std::string theme = tango  ? "/usr/share/icons/Tango/"
                                  : lxde ? "/usr/share/icons/nuoveXT2/"
                                         : "/usr/share/icons/Adwaita/";
        const auto sized = [&](const fs::path& p) {
            if (p.extension() != ".png" || p.string().rfind(theme, 0) != 0) {
                return false;
            }
            // The size folder must come straight after the theme's folder, whose path ends in a
            // slash. "/usr/share/icons/Tango/32x32/" followed by a name passes. The slash after
            // the size rejects folders whose names merely begin with it.
            for (const char* size : {"16x16/", "22x22/", "24x24/", "32x32/", "48x48/"}) {
                if (p.string().compare(theme.size(), std::strlen(size), size) == 0) {
                    return true;
                }
            }
            return false;
        };
        it = files
                 .emplace(family, PackageFiles({tango  ? "tango-icon-theme"
                                                : lxde ? "lxde-icon-theme"
                                                       : "adwaita-icon-theme"},
                                               sized))
                 .first;
    }
    // An empty list is stored like any other, so later calls throw too, without searching the
    // packages again.
    if (it->second.empty()) {
        throw SourcesMissingError(std::string(FamilyOf(family).name), "/usr/share/icons");
    }
    return it->second;
}

// Scales the image to fill target. Smoothing is on for this one call and then off, whatever it was
// before, so later drawing with the same painter does not inherit it.
void DrawImage(QPainter& painter, const QRect& target, const QImage& image) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

SourcePicture DrawIcons(Seeded& random, Family family) {
    QImage canvas = BlankCanvas();
    std::string description = "icons";
    const int count = Between(random, 1, 3);
    // A lone icon may be up to 44 px, but several are held to 26. Three at 26 with gaps of 8 still
    // need 94 columns: left becomes 0, and the last icon starts at column 68 and is cut by the
    // edge.
    const int size = Between(random, 16, count == 1 ? 44 : 26);
    const bool caption = Chance(random, 0.35);
    const int captionHeight = caption ? 12 : 0;
    {
        QPainter painter(&canvas);
        const int gap = Between(random, 2, 8);
        const int rowWidth = count * size + (count - 1) * gap;
        int left = std::max(0, (kColumns - rowWidth) / 2 + Between(random, -6, 6));
        // The middle of the space above the caption, shifted by up to four rows and clamped to the
        // screen. The outer max keeps the upper bound from going below 0, which std::clamp does
        // not allow: a 44 px icon above a caption gives 48 - 12 - 44 = -8, so top is 0 and the
        // caption is drawn over the icon's lower part.
        const int top = std::clamp((kRows - captionHeight - size) / 2 + Between(random, -4, 4), 0,
                                   std::max(0, kRows - captionHeight - size));
        for (int i = 0; i < count; ++i) {
            const fs::path& path = OneOf(random, IconFiles(family));
            DrawImage(painter, QRect(left, top, size, size), LoadImage(path));
            description += " " + path.filename().string();
            left += size + gap;
        }
        description += " at " + std::to_string(size) + " px";
        if (caption) {
            description += ", caption ";
            // Rows 35 to 46, leaving the last row blank. At 12 px high the box makes DrawWords set
            // a single line.
            DrawWords(painter, QRect(2, kRows - captionHeight - 1, kColumns - 4, captionHeight),
                      random, description, false);
        }
    }
    // ShadedConversion is given the painted canvas and extends the description, so it has to
    // follow the drawing.
    const ConversionOptions options = ShadedConversion(random, canvas, description);
    return Finish(ToCells(canvas, options), Chance(random, 0.15), description);
}

const std::vector<fs::path>& XBitmapFiles() {
    static const std::vector<fs::path> files = PackageFiles({"xbitmaps"}, [](const fs::path& p) {
        // Comparing the parent folder for equality takes files lying directly in it and none from
        // folders below.
        return p.parent_path() == "/usr/include/X11/bitmaps";
    });
    if (files.empty()) {
        throw SourcesMissingError("xbitmaps", "/usr/include/X11/bitmaps");
    }
    return files;
}

SourcePicture DrawXBitmaps(Seeded& random) {
    QImage canvas = BlankCanvas();
    std::string description = "X bitmaps";
    {
        QPainter painter(&canvas);
        // A small pattern fills a shape behind, at times, as window systems fill with them.
        if (Chance(random, 0.35)) {
            // Looks for an image of at most 16 x 16, spending a pick on each try. After 20 misses
            // the picture goes on without a fill.
            for (int tries = 0; tries < 20; ++tries) {
                const fs::path& path = OneOf(random, XBitmapFiles());
                const QImage pattern = LoadImage(path);
                if (pattern.width() <= 16 && pattern.height() <= 16) {
                    // The shape may reach past the canvas, for example from column 30 with a width
                    // of 84; the painter clips it.
                    QRect r(Between(random, 0, 30), Between(random, 0, 16), Between(random, 20, 84),
                            Between(random, 12, 48));
                    painter.setPen(Qt::NoPen);
                    // A brush made from an image repeats it as tiles over the shape. Without a pen
                    // the shape has no outline, just the pattern.
                    painter.setBrush(QBrush(pattern));
                    Chance(random, 0.5) ? painter.drawEllipse(r) : painter.drawRect(r);
                    description += " fill " + path.filename().string();
                    break;
                }
            }
        }
        const int count = Between(random, 1, 2);
        for (int i = 0; i < count; ++i) {
            // Images under 11 px in either direction are passed over, again for at most 20 tries,
            // so fewer bitmaps than count may appear.
            for (int tries = 0; tries < 20; ++tries) {
                const fs::path& path = OneOf(random, XBitmapFiles());
                const QImage bitmap = LoadImage(path);
                if (bitmap.width() < 11 || bitmap.height() < 11) {
                    continue;
                }
                QSize size = bitmap.size();
                // After this step the size fits the canvas, which keeps the ranges for the
                // position from going negative. An image of 128 x 64 shrinks to 84 x 42, and the
                // largest one that may be doubled, 24 x 24, becomes 48 x 48, just the height of
                // the screen.
                if (size.width() > kColumns || size.height() > kRows) {
                    size.scale(kColumns, kRows, Qt::KeepAspectRatio);
                } else if (size.width() <= 24 && size.height() <= 24 && Chance(random, 0.4)) {
                    size *= 2;
                }
                const QPoint at(Between(random, 0, kColumns - size.width()),
                                Between(random, 0, kRows - size.height()));
                painter.drawImage(QRect(at, size), bitmap);
                description += " " + path.filename().string();
                break;
            }
        }
    }
    return Finish(ThresholdCells(canvas), Chance(random, 0.2), description);
}

// Shapes as a phone's logos and screens draw them: outlines, solid fills and grey fills
// whose shading a dithering turns into dots.
SourcePicture DrawShapes(Seeded& random) {
    QImage canvas = BlankCanvas();
    std::string description = "shapes:";
    // Becomes true once a gradient is picked and decides below between a shaded conversion and a
    // plain threshold.
    bool grey = false;
    {
        QPainter painter(&canvas);
        const int count = Between(random, 2, 5);
        for (int i = 0; i < count; ++i) {
            // Starting at -4 and reaching well past the far edges lets shapes be cut off by the
            // screen.
            const QRect r(Between(random, -4, 60), Between(random, -4, 30), Between(random, 10, 50),
                          Between(random, 8, 36));
            // The outlined case uses this pen and empty brush unchanged; the others replace the
            // brush and, half the time, drop the pen.
            QPen pen(Qt::black, Between(random, 1, 3));
            QBrush brush(Qt::NoBrush);
            switch (Between(random, 0, 2)) {
                case 0:
                    description += " outlined";
                    break;
                case 1:
                    brush = QBrush(Qt::black);
                    pen = Chance(random, 0.5) ? QPen(Qt::NoPen) : pen;
                    description += " filled";
                    break;
                default: {
                    // Runs along the top edge or down the left one. With no saturation the colours
                    // are greys, from a value of at most 120 to one of at least 140, so the shade
                    // gets lighter to the right or downwards.
                    QLinearGradient gradient(r.topLeft(),
                                             Chance(random, 0.5) ? r.topRight() : r.bottomLeft());
                    gradient.setColorAt(0, QColor::fromHsv(0, 0, Between(random, 0, 120)));
                    gradient.setColorAt(1, QColor::fromHsv(0, 0, Between(random, 140, 255)));
                    brush = QBrush(gradient);
                    pen = Chance(random, 0.5) ? QPen(Qt::NoPen) : pen;
                    grey = true;
                    description += " shaded";
                    break;
                }
            }
            painter.setPen(pen);
            painter.setBrush(brush);
            switch (Between(random, 0, 5)) {
                case 0:
                    painter.drawRect(r);
                    description += " rectangle";
                    break;
                case 1:
                    painter.drawEllipse(r);
                    description += " ellipse";
                    break;
                case 2:
                    painter.drawRoundedRect(r, Between(random, 2, 8), Between(random, 2, 8));
                    description += " rounded rectangle";
                    break;
                case 3: {
                    // The corners are picked anywhere in r, so edges can cross. By QPainter's
                    // default odd-even rule, areas enclosed twice then stay unfilled.
                    QPolygon polygon;
                    for (int k = Between(random, 3, 6); k > 0; --k) {
                        polygon << QPoint(Between(random, r.left(), r.right()),
                                          Between(random, r.top(), r.bottom()));
                    }
                    painter.drawPolygon(polygon);
                    description += " polygon";
                    break;
                }
                case 4:
                    // Qt counts pie angles in sixteenths of a degree, hence the factor: a span of
                    // 90 degrees is 1440.
                    painter.drawPie(r, 16 * Between(random, 0, 359), 16 * Between(random, 30, 300));
                    description += " pie";
                    break;
                default:
                    // A line needs a pen of its own because the one picked above may be Qt::NoPen,
                    // which would draw nothing. The brush has no effect on it, though a shaded
                    // brush has already set grey.
                    painter.setPen(QPen(Qt::black, Between(random, 1, 4)));
                    painter.drawLine(r.topLeft(), r.bottomRight());
                    description += " line";
                    break;
            }
            description += ",";
        }
        if (Chance(random, 0.3)) {
            description += " word ";
            const int top = Between(random, 0, 32);
            // The farthest box covers columns 30 to 79 and rows 32 to 45, so it lies inside the
            // canvas, and its 14 px allow a single line.
            DrawWords(painter, QRect(Between(random, 0, 30), top, 50, 14), random, description,
                      false);
        }
    }
    // Without a gradient the drawers put down plain black on white, so a threshold loses nothing
    // and takes no picks from the generator.
    const ConversionOptions options = grey ? ShadedConversion(random, canvas, description)
                                           : ConversionOptions{Conversion::Threshold, 128, false};
    return Finish(ToCells(canvas, options), Chance(random, 0.15), description);
}

// The photographs of nature, or the abstract and desktop wallpapers.
const std::vector<fs::path>& PhotoFiles(Family family) {
    // All three lists are built on the first call, whichever family asks, but only the requested
    // one has to hold files.
    static const std::vector<fs::path> photos =
        PackageFiles({"mate-backgrounds"}, [](const fs::path& p) {
            return p.parent_path() == "/usr/share/backgrounds/mate/nature" &&
                   p.extension() == ".jpg";
        });
    static const std::vector<fs::path> wallpapers =
        PackageFiles({"mate-backgrounds"}, [](const fs::path& p) {
            return (p.parent_path() == "/usr/share/backgrounds/mate/abstract" ||
                    p.parent_path() == "/usr/share/backgrounds/mate/desktop") &&
                   (p.extension() == ".jpg" || p.extension() == ".png");
        });
    static const std::vector<fs::path> others =
        PackageFiles({"ukui-wallpapers", "lomiri-wallpapers-20.04"}, [](const fs::path& p) {
            return p.parent_path() == "/usr/share/backgrounds" &&
                   (p.extension() == ".jpg" || p.extension() == ".png");
        });
    const auto& files = family == Family::Wallpapers   ? wallpapers
                        : family == Family::UkuiPhotos ? others
                                                       : photos;
    if (files.empty()) {
        throw SourcesMissingError(std::string(FamilyOf(family).name),
                                  family == Family::UkuiPhotos ? "/usr/share/backgrounds"
                                                               : "/usr/share/backgrounds/mate");
    }
    return files;
}

// A photograph decoded at one of a few widths, kept: a crop of 84 x 48 from it shows a scene
// (the narrowest), a part of one, or a detail (the widest).
const QImage& PhotoAt(const fs::path& path, int width) {
    // The lock is held while decoding, so two threads asking for the same photo do not both decode
    // it. Entries are never removed, which keeps returned references valid, at the price of memory
    // for each file and width used.
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, QImage> photos;
    std::lock_guard lock(mutex);
    const auto key = std::make_pair(path.string(), width);
    auto it = photos.find(key);
    if (it == photos.end()) {
        QImageReader reader(QString::fromStdString(path));
        const QSize full = reader.size();
        if (full.isValid() && full.width() > 0) {
            // The size must be set before read() so that the reader delivers the image already
            // scaled. The height follows the proportions: 1920 x 1200 at width 160 gives 1200 *
            // 160 / 1920 = 100. max keeps a very wide image at least one row high. If the reader
            // cannot tell the size beforehand, the image is kept at full size.
            reader.setScaledSize(QSize(width, std::max(1, full.height() * width / full.width())));
        }
        QImage image = reader.read();
        // Thrown before anything is stored, so a failure is not remembered and a later call tries
        // the file again.
        if (image.isNull()) {
            throw SourceFormatError(path.string(),
                                    "does not decode: " + reader.errorString().toStdString());
        }
        // A wallpaper with transparent parts shows the desktop behind: white here.
        QImage opaque(image.size(), QImage::Format_RGB32);
        // A new QImage has undefined pixels until it is filled.
        opaque.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so the image is finished when
        // it is stored on the next line.
        QPainter(&opaque).drawImage(0, 0, image);
        it = photos.emplace(key, opaque).first;
    }
    return it->second;
}

SourcePicture DrawPhoto(Seeded& random, Family family) {
    QImage canvas = BlankCanvas();
    const fs::path& path = OneOf(random, PhotoFiles(family));
    // Copied into an int because OneOf returns a reference into the temporary vector, which is
    // gone after this statement.
    const int width = OneOf(random, std::vector<int>{96, 160, 256, 400});
    const QImage& photo = PhotoAt(path, width);
    std::string description =
        "photo " + path.filename().string() + " at " + std::to_string(width) + " px";
    // The whole screen, or a part beside a caption.
    const bool caption = Chance(random, 0.3);
    const QRect target =
        caption ? QRect(0, 0, Between(random, 40, 56), kRows) : QRect(0, 0, kColumns, kRows);
    // The source has the size of the target, so pixels are copied one to one and the decoded width
    // alone sets the scale. At width 96 a full-screen crop can start at columns 0 to 12. max(0,
    // ...) keeps the range valid for a photo smaller than the target.
    const QRect source(Between(random, 0, std::max(0, photo.width() - target.width())),
                       Between(random, 0, std::max(0, photo.height() - target.height())),
                       target.width(), target.height());
    {
        QPainter painter(&canvas);
        painter.drawImage(target, photo, source);
        if (caption) {
            description += ", caption ";
            // The caption starts after two blank columns and ends at column 80 whatever the width
            // of the photo: a photo 40 wide leaves columns 42 to 80, one 56 wide leaves 58 to 80.
            // With 44 rows it may have up to three lines.
            DrawWordsIn(family == Family::UkuiPhotos ? UrwFaces() : Faces(), painter,
                        QRect(target.right() + 3, 2, kColumns - target.width() - 5, 44), random,
                        description, false);
        }
    }
    const ConversionOptions options = ShadedConversion(random, canvas, description);
    return Finish(ToCells(canvas, options), false, description);
}

SourcePicture DrawLogo(Seeded& random) {
    QImage canvas = BlankCanvas();
    std::string description = "logo: ";
    {
        QPainter painter(&canvas);
        if (Chance(random, 0.5)) {
            const int size = Between(random, 12, 24);
            const fs::path& path = OneOf(random, IconFiles(Family::Icons));
            // The ranges depend on the size, so the icon lies wholly on the canvas.
            const QRect r(Between(random, 0, kColumns - size), Between(random, 0, kRows - size),
                          size, size);
            DrawImage(painter, r, LoadImage(path));
            description += path.filename().string() + " at " + std::to_string(size) + " px";
            if (Chance(random, 0.3)) {
                painter.setPen(Qt::black);
                // Leaves one blank pixel round the icon. For an icon near the edge some sides of
                // the box fall outside the canvas and are not drawn.
                painter.drawRect(r.adjusted(-2, -2, 1, 1));
                description += ", boxed";
            }
        } else {
            const int w = Between(random, 24, 50);
            const int h = Between(random, 10, 16);
            const QRect box(Between(random, 0, kColumns - w), Between(random, 0, kRows - h), w, h);
            // The box is at most 16 px high, so the word or words stand on one line. The returned
            // rectangle places the frame below.
            const QRect ink = DrawWords(painter, box, random, description, false);
            if (Chance(random, 0.4)) {
                painter.setPen(Qt::black);
                // One blank column at the sides but none above or below, since the height of the
                // line already includes the font's own spacing.
                painter.drawRect(ink.adjusted(-2, -1, 1, 0));
                description += ", boxed";
            }
        }
    }
    return Finish(ThresholdCells(canvas), Chance(random, 0.1), description);
}

// Frames of an animation: the same screen with one thing changing, frame after frame.
SourcePicture DrawFrames(Seeded& random) {
    const int count = Between(random, 2, 8);
    SourcePicture run;
    const int kind = Between(random, 0, 3);
    // Everything is picked before the loop, whichever kind is drawn, so the frames differ only by
    // f. The description names the words and the face for a moving icon too.
    const Face& face = OneOf(random, Faces());
    const QString words = SomeWords(random, Between(random, 1, 3));
    const QFont font = FontOf(face, Between(random, 9, 20));
    const fs::path icon = OneOf(random, IconFiles(Family::Icons));
    const int iconSize = Between(random, 16, 32);
    const int step = Between(random, 2, 10);
    const int barTop = Between(random, 22, 36);
    static const char* kKinds[] = {"scrolling words", "moving icon", "filling bar",
                                   "blinking words"};
    run.description = std::string(kKinds[kind]) + ", " + std::to_string(count) + " frames, \"" +
                      Text(words) + "\" in " + Text(face.family);
    const QImage iconImage = LoadImage(icon);
    for (int f = 0; f < count; ++f) {
        QImage canvas = BlankCanvas();
        {
            QPainter painter(&canvas);
            painter.setFont(font);
            painter.setPen(Qt::black);
            switch (kind) {
                case 0:
                    // The first frame shows the words' first ten columns at the right edge, from
                    // column 74. With a step of 6 the fourth frame starts at 74 - 18 = 56. The
                    // rectangle is 400 wide so that long words run off the screen instead of being
                    // clipped early.
                    painter.drawText(QRect(kColumns - f * step - 10, 0, 400, kRows),
                                     Qt::AlignLeft | Qt::AlignVCenter, words);
                    break;
                case 1:
                    // Starts at the left edge; the largest shift, 7 * 10 = 70, still leaves part
                    // of the icon on the 84 columns.
                    DrawImage(painter, QRect(f * step, (kRows - iconSize) / 2, iconSize, iconSize),
                              iconImage);
                    break;
                case 2: {
                    painter.drawText(QRect(0, 0, kColumns, barTop - 2), Qt::AlignCenter, words);
                    const QRect bar(4, barTop, kColumns - 9, 8);
                    painter.drawRect(bar);
                    // One blank pixel separates the outline from the fill. The bar is 75 wide, so
                    // the fill grows to 72: with four frames it is 18, 36, 54 and 72. Multiplying
                    // before dividing makes the last frame exactly full.
                    painter.fillRect(QRect(bar.left() + 2, bar.top() + 2,
                                           (bar.width() - 3) * (f + 1) / count, bar.height() - 3),
                                     Qt::black);
                    break;
                }
                default:
                    // The words show in even frames. The icon is drawn in every frame, so the odd
                    // ones are not blank, which matters because Shows tests each frame.
                    if (f % 2 == 0) {
                        painter.drawText(QRect(0, 0, kColumns, kRows), Qt::AlignCenter, words);
                    }
                    DrawImage(painter, QRect(2, 2, 16, 16), iconImage);
                    break;
            }
        }
        run.frames.push_back(ToPage(ThresholdCells(canvas)));
    }
    return run;
}

// Words in the URW fonts, set as the text families set them, framed at times.
SourcePicture DrawUrwText(Seeded& random) {
    return DrawFramedWords(
        random, [&] { return Chance(random, 0.4); }, 0.25,
        [&](QPainter& painter, const QRect& room, std::string& description, bool underlined) {
            DrawWordsIn(UrwFaces(), painter, room, random, description, underlined);
        });
}

// An operator's name as a phone shows it in place of its logo: a word or two, large, on one
// line or two, with an icon before it, a bar under it or a box round it at times.
SourcePicture DrawOperatorName(Seeded& random) {
    QImage canvas = BlankCanvas();
    std::string description = "operator name ";
    const bool icon = Chance(random, 0.3);
    {
        QPainter painter(&canvas);
        // Even with the widest margins the box covers columns 6 to 77 and rows 8 to 39, so it is
        // at least 72 x 32 before an icon takes its share.
        QRect box(Between(random, 0, 6), Between(random, 0, 8), 0, 0);
        box.setRight(kColumns - 1 - Between(random, 0, 6));
        box.setBottom(kRows - 1 - Between(random, 0, 8));
        if (icon) {
            const int size = Between(random, 16, std::min(32, box.height()));
            const fs::path& path = OneOf(random, IconFiles(Family::LxdeIcons));
            const QRect at(box.left(), box.top() + (box.height() - size) / 2, size, size);
            DrawImage(painter, at, LoadImage(path));
            // setLeft keeps the right edge, so the box narrows. An icon of 32 px at column 6 and a
            // gap of 5 leave columns 42 to 77 for the name.
            box.setLeft(at.right() + Between(random, 2, 5));
            description += path.filename().string() + " at " + std::to_string(size) + " px, ";
        }
        const Face& face = OneOf(random, NameFaces());
        const bool twoLines = box.height() >= 30 && Chance(random, 0.25);
        std::vector<QString> lines = {SomeWords(random, 1)};
        if (twoLines) {
            lines.push_back(SomeWords(random, 1));
        } else if (Chance(random, 0.3)) {
            // Two newly picked words replace the first one, whose pick has been spent all the
            // same.
            lines.front() = SomeWords(random, 2);
        }
        QFont font = FontOf(face, 9);
        // Tries smaller sizes until the lines fit. If none does, the font is left at 9, the last
        // size set, and the letters are cut below. The description reads the size back from the
        // font for this reason.
        for (int size = Between(random, 12, 32); size >= 9; --size) {
            font.setPixelSize(size);
            const QFontMetrics metrics(font);
            bool fits = metrics.height() * int(lines.size()) <= box.height() + 2;
            for (const QString& t : lines) {
                fits = fits && metrics.horizontalAdvance(t) <= box.width();
            }
            if (fits) {
                break;
            }
        }
        const QFontMetrics metrics(font);
        for (QString& t : lines) {
            while (t.size() > 1 && metrics.horizontalAdvance(t) > box.width()) {
                t.chop(1);
            }
        }
        painter.setFont(font);
        painter.setPen(Qt::black);
        const int lineHeight = metrics.height();
        const int top = box.top() + (box.height() - lineHeight * int(lines.size())) / 2;
        const bool centred = Chance(random, 0.6);
        QRect ink;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int width = metrics.horizontalAdvance(lines[i]);
            // Unlike DrawWordsIn, which picks among three alignments, a name is centred or starts
            // at the left edge of its box.
            const int left = centred ? box.left() + (box.width() - width) / 2 : box.left();
            const QRect line(left, top + int(i) * lineHeight, width, lineHeight);
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
            ink = ink.united(line);
        }
        description += "\"" + Text(QStringList(lines.begin(), lines.end()).join(" / ")) + "\" in " +
                       Text(face.family) + (face.bold ? " Bold" : "") +
                       (face.italic ? " Italic" : "") + " " + std::to_string(font.pixelSize()) +
                       " px";
        switch (Between(random, 0, 3)) {
            case 0:
                // Directly under the name, but no lower than row 45, so that a bar of three pixels
                // still ends on the last row, 47.
                painter.fillRect(QRect(ink.left(), std::min(kRows - 3, ink.bottom() + 1),
                                       ink.width(), Between(random, 1, 3)),
                                 Qt::black);
                description += ", a bar under";
                break;
            case 1: {
                const int radius = Between(random, 0, 6);
                painter.setBrush(Qt::NoBrush);
                // Two blank columns at each side and none above or below the line. A radius of 0
                // gives square corners.
                painter.drawRoundedRect(ink.adjusted(-3, -1, 2, 0), radius, radius);
                description += ", boxed";
                break;
            }
            default:
                break;
        }
    }
    // An icon's colours dithered; black text stays as it is either way.
    const ConversionOptions options = icon ? ShadedConversion(random, canvas, description)
                                           : ConversionOptions{Conversion::Threshold, 128, false};
    return Finish(ToCells(canvas, options), Chance(random, 0.15), description);
}

// Icons in a row, or in a grid as a phone's menu shows them with one of them marked; a
// caption under a row at times.
SourcePicture DrawIconGrid(Seeded& random) {
    QImage canvas = BlankCanvas();
    std::string description = "nuoveXT2 icons";
    const bool grid = Chance(random, 0.4);
    const int columns = grid ? Between(random, 2, 4) : Between(random, 1, 3);
    const int rows = grid ? 2 : 1;
    // Two rows at the largest size and gap need 2 * 20 + 6 = 46 rows and so fit. Four columns can
    // need 4 * 20 + 3 * 6 = 98, more than the screen has.
    const int size = grid ? Between(random, 16, 20) : Between(random, 16, columns == 1 ? 44 : 26);
    const bool caption = !grid && Chance(random, 0.35);
    const int captionHeight = caption ? 12 : 0;
    {
        QPainter painter(&canvas);
        const int gap = Between(random, 2, 6);
        const int width = columns * size + (columns - 1) * gap;
        const int height = rows * size + (rows - 1) * gap;
        // A row or grid that fits is kept wholly on the screen despite the shift. A wider one
        // starts at column 0 and is cut at the right.
        const int left = std::clamp((kColumns - width) / 2 + Between(random, -6, 6), 0,
                                    std::max(0, kColumns - width));
        const int top = std::clamp((kRows - captionHeight - height) / 2 + Between(random, -4, 4), 0,
                                   std::max(0, kRows - captionHeight - height));
        // -1 equals no index in the loop, so it stands for no mark.
        const int marked =
            grid && Chance(random, 0.5) ? Between(random, 0, rows * columns - 1) : -1;
        for (int i = 0; i < rows * columns; ++i) {
            const fs::path& path = OneOf(random, IconFiles(Family::LxdeIcons));
            // Counts along the rows: with three columns, icon 4 is in the second column of the
            // second row.
            const QRect at(left + (i % columns) * (size + gap), top + (i / columns) * (size + gap),
                           size, size);
            DrawImage(painter, at, LoadImage(path));
            if (i == marked) {
                painter.setPen(Qt::black);
                painter.setBrush(Qt::NoBrush);
                // The outline touches the icon's edge with no blank between. It takes one pixel of
                // the gap, which is at least two, so it does not reach the next icon.
                painter.drawRect(at.adjusted(-1, -1, 0, 0));
            }
            description += " " + path.filename().string();
        }
        description += " at " + std::to_string(size) + " px" +
                       (grid ? ", " + std::to_string(columns) + " x 2" : "") +
                       (marked >= 0 ? ", one marked" : "");
        if (caption) {
            description += ", caption ";
            DrawWordsIn(UrwFaces(), painter,
                        QRect(2, kRows - captionHeight - 1, kColumns - 4, captionHeight), random,
                        description, false);
        }
    }
    const ConversionOptions options = ShadedConversion(random, canvas, description);
    return Finish(ToCells(canvas, options), Chance(random, 0.15), description);
}

// Frames of a phone's indicators, one thing changing from frame to frame: the bars of the
// signal, a battery filling, a spinner turning, a clock's minute hand, a counting number.
SourcePicture DrawIndicators(Seeded& random) {
    const int count = Between(random, 2, 8);
    const int kind = Between(random, 0, 4);
    static const char* kKinds[] = {"signal bars", "battery filling", "spinner", "clock", "counter"};
    // As in DrawFrames, the picks are made before the loop and for every kind, used or not, so the
    // frames differ by f alone.
    const int scale = Between(random, 1, 3);
    const Face& face = OneOf(random, UrwFaces());
    const QFont font = FontOf(face, Between(random, 10, 24));
    const int start = Between(random, 0, 59);
    const int step = Between(random, 1, 7);
    const bool outlined = Chance(random, 0.5);
    // Half the indicator's width and height, so that it shows whole wherever it is put.
    const int halfWidth = kind == 3 ? 5 * scale + 7 : kind == 2 ? 5 * scale + 4 : 10 * scale + 2;
    const int halfHeight = kind <= 1 ? 7 * scale + 1 : halfWidth;
    const QPoint centre(Between(random, halfWidth, kColumns - 1 - halfWidth),
                        Between(random, halfHeight, kRows - 1 - halfHeight));
    SourcePicture run;
    run.description = std::string(kKinds[kind]) + ", " + std::to_string(count) + " frames";
    if (kind == 4) {
        run.description += " in " + Text(face.family);
    }
    for (int f = 0; f < count; ++f) {
        QImage canvas = BlankCanvas();
        {
            QPainter painter(&canvas);
            painter.setPen(Qt::black);
            painter.setBrush(Qt::NoBrush);
            switch (kind) {
                case 0: {
                    // Five bars rising to the right, as many filled as the signal is strong.
                    const int level = (f + 1) * 5 / count;
                    const int width = 2 * scale + 1;
                    const int bottom = centre.y() + 6 * scale;
                    for (int b = 0; b < 5; ++b) {
                        // The heights rise evenly, at scale 2 through 5, 9, 13, 17 and 21. Each
                        // bar starts h above bottom, so they share one foot.
                        const int h = (b + 1) * 2 * scale + 1;
                        const QRect bar(centre.x() - 10 * scale + b * (width + scale), bottom - h,
                                        width, h);
                        // Three frames fill 1, 3 and 5 bars, and the last frame fills all five.
                        // With eight frames the first level is 0: without outlines that frame is
                        // blank, and Shows makes DrawSourcePicture draw the whole run again.
                        if (b < level) {
                            painter.fillRect(bar, Qt::black);
                        } else if (outlined) {
                            // drawRect covers one pixel more than the QRect, so one is taken off
                            // to make the outline as large as a filled bar.
                            painter.drawRect(bar.adjusted(0, 0, -1, -1));
                        }
                    }
                    break;
                }
                case 1: {
                    const QRect body(centre.x() - 9 * scale, centre.y() - 4 * scale, 18 * scale,
                                     8 * scale);
                    painter.drawRect(body);
                    // The battery's contact. It begins on the column of the body's right outline,
                    // hence scale + 1 for a contact that stands out by scale, and it is half as
                    // high as the body.
                    painter.fillRect(
                        QRect(body.right() + 1, body.top() + 2 * scale, scale + 1, 4 * scale),
                        Qt::black);
                    // The 3 are the outline's left column and a blank column on each side of the
                    // charge. At scale 2 inner is 33, and four frames fill 8, 16, 24 and 33.
                    const int inner = body.width() - 3;
                    const int filled = inner * (f + 1) / count;
                    painter.fillRect(
                        QRect(body.left() + 2, body.top() + 2, filled, body.height() - 3),
                        Qt::black);
                    break;
                }
                case 2: {
                    // Eight spokes; the one at the frame's place is drawn thick.
                    const double radius = 5.0 * scale + 3;
                    for (int k = 0; k < 8; ++k) {
                        // A frame advances the pattern by one eighth of a turn, clockwise on the
                        // screen because y grows downwards. k == 0 is the thick spoke, so its
                        // direction depends on f alone.
                        const double angle = (k + f) * 3.14159265358979 / 4;
                        const QPointF dir(std::cos(angle), std::sin(angle));
                        painter.setPen(QPen(Qt::black, k == 0 ? scale + 1 : 1));
                        // Without outlined, the odd spokes are left out and four remain, a quarter
                        // turn apart.
                        if (k == 0 || outlined || k % 2 == 0) {
                            // Spokes start at 0.4 of the radius, which leaves the middle open.
                            painter.drawLine(centre + (dir * radius * 0.4).toPoint(),
                                             centre + (dir * radius).toPoint());
                        }
                    }
                    break;
                }
                case 3: {
                    // At scale 3 the radius is 21, which with one pixel for the pen makes the 22
                    // of halfWidth.
                    const int radius = 5 * scale + 6;
                    painter.setPen(QPen(Qt::black, scale > 1 ? 2 : 1));
                    painter.drawEllipse(centre, radius, radius);
                    // An hour is a full circle, so a minute is pi / 30, measured from twelve
                    // o'clock. At 15 the sine is 1 and the hand points right; the cosine is
                    // negated because y grows downwards.
                    const double minute = (start + f * step) * 3.14159265358979 / 30;
                    // Depends on start and not on f, so this shorter hand stands still while the
                    // other one moves.
                    const double hour = start * 3.14159265358979 / 180;
                    painter.drawLine(centre,
                                     centre + QPoint(int(std::sin(minute) * radius * 0.8),
                                                     -int(std::cos(minute) * radius * 0.8)));
                    painter.drawLine(centre, centre + QPoint(int(std::sin(hour) * radius * 0.5),
                                                             -int(std::cos(hour) * radius * 0.5)));
                    break;
                }
                default: {
                    // Shown as minutes and seconds, both padded to two digits. With start 10 and
                    // step 5 the third frame has 670 + 10 = 680 seconds and reads 11:20. Minutes
                    // wrap at 60, so the largest value, 4002, reads 06:42.
                    const int seconds = start * 67 + f * step;
                    const QString text = QString("%1:%2")
                                             .arg(seconds / 60 % 60, 2, 10, QChar('0'))
                                             .arg(seconds % 60, 2, 10, QChar('0'));
                    painter.setFont(font);
                    painter.drawText(QRect(0, 0, kColumns, kRows), Qt::AlignCenter, text);
                    if (outlined) {
                        // Reaches columns 2 to 81 and rows 2 to 45, two pixels in from each edge.
                        painter.drawRect(QRect(2, 2, kColumns - 5, kRows - 5));
                    }
                    break;
                }
            }
        }
        run.frames.push_back(ToPage(ThresholdCells(canvas)));
    }
    return run;
}

// Picks the drawer by family. Photos, Wallpapers and UkuiPhotos share DrawPhoto, which picks its
// files and caption fonts by the family passed on. LxdeIcons goes to DrawIconGrid, not to
// DrawIcons. A family without a case here throws.
SourcePicture Draw(const SourceFamily& family, Seeded& random) {
    switch (family.family) {
        case Family::Text:
            return DrawText(random, false);
        case Family::FramedText:
            return DrawText(random, true);
        case Family::BitmapText:
            return DrawBitmapText(random);
        case Family::Icons:
        case Family::TangoIcons:
            return DrawIcons(random, family.family);
        case Family::XBitmaps:
            return DrawXBitmaps(random);
        case Family::Shapes:
            return DrawShapes(random);
        case Family::Photos:
        case Family::Wallpapers:
            return DrawPhoto(random, family.family);
        case Family::Logo:
            return DrawLogo(random);
        case Family::Frames:
            return DrawFrames(random);
        case Family::UrwText:
            return DrawUrwText(random);
        case Family::OperatorNames:
            return DrawOperatorName(random);
        case Family::LxdeIcons:
            return DrawIconGrid(random);
        case Family::UkuiPhotos:
            return DrawPhoto(random, family.family);
        case Family::Indicators:
            return DrawIndicators(random);
        default:
            throw Error(std::string(family.name) + " is a family of backgrounds, not of pictures");
    }
}

// A screen needs some ink to show anything, and some paper: an icon that is white on white,
// or a photograph that a threshold turns all black, is drawn again.
bool Shows(const SourcePicture& picture) {
    constexpr int kLeastInk = 12;
    for (const PageBytes& page : picture.frames) {
        int ink = 0;
        for (const std::uint8_t byte : page) {
            ink += std::popcount(byte);
        }
        // Both limits apply to each frame, so a single nearly blank or nearly black one rejects an
        // entire animation. On 84 x 48 = 4032 cells, counts from 12 to 4020 pass.
        if (ink < kLeastInk || ink > kCellCount - kLeastInk) {
            return false;
        }
    }
    return true;
}

}  // namespace

SourcePicture DrawSourcePicture(const SourceFamily& family, std::uint64_t seed) {
    // The family's name goes into the seed along with the number, so the picks depend on both.
    Seeded random(SeedFor(family.name, seed));
    SourcePicture picture = Draw(family, random);
    // A redraw goes on with the same generator, so it gets new picks but the result still follows
    // from family and seed alone. After 20 redraws the last picture is returned even if Shows
    // rejects it.
    for (int tries = 0; tries < 20 && !Shows(picture); ++tries) {
        picture = Draw(family, random);
    }
    return picture;
}

}  // namespace kestrow::sources
