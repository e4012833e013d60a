#include "editor_document.h"

#include <cmath>

#include "bitmap_import.h"
#include "document_error.h"
#include "document_step.h"
#include "errors.h"
#include "number_text.h"
#include "page_codec.h"
#include "qimage_picture.h"
#include "qt_text.h"
#include "slideshow_locator.h"

namespace kestrow {

namespace {

// The hexadecimal mirror of a decimal address; empty when the address has no 32-bit form.
QString hexMirror(const QString& decimal) {
    const auto whole = WholeNumber(ParseNumber(decimal.toStdString()));
    return whole ? QString::fromStdString(HexText(*whole)) : QString();
}

// The page address as a byte offset when it is a whole number, not merely near one.
std::optional<std::int64_t> exactlyWhole(double address) {
    const auto whole = WholeNumber(address);
    if (!whole || double(*whole) != address) {
        return std::nullopt;
    }
    return *whole;
}

}  // namespace

EditorDocument::EditorDocument(QObject* parent) : QObject(parent) {}

// The steps refer to the document: they go first.
EditorDocument::~EditorDocument() {
    change_.reset();
    history_.clear();
}

std::optional<std::int64_t> EditorDocument::pageInsideImage() const {
    const auto whole = exactlyWhole(address_);
    if (!whole || !image_.loaded() || *whole < 0 || *whole + kPageBytes > image_.length()) {
        return std::nullopt;
    }
    return whole;
}

std::optional<std::int64_t> EditorDocument::shownPageInsideImage() const {
    if (!shownPage_ || !image_.loaded() || *shownPage_ < 0 ||
        *shownPage_ + kPageBytes > image_.length()) {
        return std::nullopt;
    }
    return shownPage_;
}

DocumentState EditorDocument::state() const {
    return {PackedCells(cells_), dec_, hex_, cellsChanged_, anchor_, picture_, shownPage_};
}

void EditorDocument::setSearchMode(SearchMode mode) {
    if (searchMode_ != mode) {
        searchMode_ = mode;
        emit searchModeChanged();
    }
}

void EditorDocument::setFields(const QString& dec, const QString& hex) {
    if (dec == dec_ && hex == hex_) {
        return;
    }
    dec_ = dec;
    hex_ = hex;
    address_ = ParseNumber(dec_.toStdString());
    emit fieldsChanged();
    emit workChanged();
}

void EditorDocument::setDecText(const QString& text) {
    if (text != dec_) {
        endOpenChange();
        setFields(text, hex_);
    }
}

void EditorDocument::mirrorDec() {
    if (const QString hex = hexMirror(dec_); hex != hex_) {
        endOpenChange();
        setFields(dec_, hex);
    }
}

void EditorDocument::markCellsChanged() {
    if (!std::exchange(cellsChanged_, true)) {
        emit workChanged();
    }
}

// --- One change at a time ---------------------------------------------------------------

std::uint64_t EditorDocument::openChange(const QString& step) {
    endOpenChange();
    change_ = OpenChange{nextChangeId_++, step, state()};
    return change_->id;
}

void EditorDocument::setCellInChange(int cell, CellColor color) {
    if (cells_.color(cell) == color) {
        return;
    }
    cells_.setColor(cell, color);
    emit cellChanged(cell);
    markCellsChanged();
}

void EditorDocument::showCellsInChange(const CellGrid& cells) {
    if (cells == cells_) {
        return;
    }
    cells_ = cells;
    emit cellsReplaced();
    markCellsChanged();
}

void EditorDocument::endChange(std::uint64_t id) {
    if (!isOpenChange(id)) {
        return;
    }
    OpenChange change = std::move(*change_);
    change_.reset();
    // A stroke that ends on the cells it began with, such as a shape dragged back to nothing,
    // changed nothing since the page was shown or packed.
    if (PackedCells(cells_) == change.before.cells) {
        cellsChanged_ = change.before.cellsChanged;
    }
    record(change.step, change.before);
}

void EditorDocument::cancelChange(std::uint64_t id) {
    if (!isOpenChange(id)) {
        return;
    }
    const DocumentState before = std::move(change_->before);
    change_.reset();
    restoreState(before, state());
}

void EditorDocument::endOpenChange() {
    if (change_) {
        endChange(change_->id);
    }
}

void EditorDocument::record(const QString& step, const DocumentState& before) {
    // A verb that changed nothing is no step. Whether the cells are packed and the page they
    // came from count too: a step that left them out would, undone and redone, bring back an
    // older answer to what is unsaved.
    if (DocumentState after = state(); after != before) {
        history_.push(new DocumentStep(*this, step, before, std::move(after)));
    }
    emit workChanged();
}

template <typename Verb>
void EditorDocument::asStep(const std::function<QString()>& name, Verb&& verb) {
    endOpenChange();
    const DocumentState before = state();
    try {
        verb();
    } catch (...) {
        record(name(), before);
        throw;
    }
    record(name(), before);
}

void EditorDocument::restoreState(const DocumentState& state, const DocumentState& from) {
    if (const CellGrid cells = state.cells.unpack(); cells != cells_) {
        cells_ = cells;
        emit cellsReplaced();
    }
    anchor_ = state.anchor;
    shownPage_ = state.shownPage;
    if (picture_ != state.picture) {
        picture_ = state.picture;
        emit pictureChanged();
    }
    cellsChanged_ = state.cellsChanged;
    if (state.dec != from.dec || state.hex != from.hex) {
        setFields(state.dec, state.hex);
    }
    emit workChanged();
}

void EditorDocument::restoreBytes(const ByteValues& bytes) {
    for (const auto& [offset, value] : bytes) {
        image_.storeByte(offset, value);
    }
    if (!bytes.empty()) {
        emit bytesStored(bytes.front().first, bytes.back().first - bytes.front().first + 1);
    }
    emit workChanged();
}

void EditorDocument::undo() {
    endOpenChange();
    history_.undo();
}

void EditorDocument::redo() {
    endOpenChange();
    history_.redo();
}

void EditorDocument::goToStep(int index) {
    endOpenChange();
    history_.setIndex(index);
}

void EditorDocument::apply(const QString& step, const std::function<void(CellGrid&)>& change) {
    asStep([&] { return step; },
           [&] {
               CellGrid cells = cells_;
               change(cells);
               if (cells != cells_) {
                   cells_ = cells;
                   emit cellsReplaced();
                   markCellsChanged();
               }
           });
}

// --- Files ------------------------------------------------------------------------------

template <typename Work>
void EditorDocument::whileBusy(Work&& work) {
    busy_ = true;
    emit busyChanged(true);
    struct NotBusyOnExit {
        EditorDocument* document;
        ~NotBusyOnExit() {
            document->busy_ = false;
            emit document->busyChanged(false);
        }
    } notBusy{this};
    work();
}

void EditorDocument::takeStamp(const QString& path) {
    filePath_ = path;
    stampPath_ = ResolvedPath(ToPath(path));
    stamp_ = DiskStampOf(stampPath_);
}

void EditorDocument::open(const QString& path, const ProgressCallback& progress) {
    endOpenChange();
    whileBusy([&] { image_.loadExactly(ToPath(path), progress); });
    takeStamp(path);
    // A new image: the steps of the old one would write into it.
    history_.clear();
    emit imageReplaced();
    emit fileChanged();
    emit workChanged();
}

void EditorDocument::save(const QString& target, const ProgressCallback& progress,
                          CellsOnSave cells) {
    endOpenChange();
    if (!image_.loaded()) {
        throw DocumentError(DocumentError::Kind::NoFileOpen);
    }
    std::optional<Pack> pack;
    if (cells == CellsOnSave::PackShownPage && cellsChanged_) {
        checkShownPagePackable();
        pack = writePack(double(*shownPage_));
    }
    try {
        whileBusy([&] { image_.save(ToPath(target), progress); });
    } catch (...) {
        if (pack) {
            takeBack(*pack);
        }
        throw;
    }
    if (pack) {
        recordPack(std::move(*pack), QStringLiteral("Pack page at %1").arg(*shownPage_));
    }
    takeStamp(target);
    emit fileChanged();
    emit workChanged();
}

bool EditorDocument::changedOnDisk(const QString& target) const {
    if (!image_.loaded() || ResolvedPath(ToPath(target)) != stampPath_) {
        return false;
    }
    const auto now = DiskStampOf(stampPath_);
    return now && now != stamp_;
}

// --- Pages ------------------------------------------------------------------------------

void EditorDocument::decodePage() {
    // The cells painted before a failing byte show too.
    struct RepaintOnExit {
        EditorDocument* document;
        ~RepaintOnExit() { emit document->cellsReplaced(); }
    } repaint{this};
    shownPage_.reset();
    DecodePage(image_, address_, cells_);
    shownPage_ = exactlyWhole(address_);
    cellsChanged_ = false;
}

void EditorDocument::showPage() {
    asStep([&] { return QStringLiteral("Show page ") + dec_; }, [&] { decodePage(); });
}

void EditorDocument::showPageAt(std::int64_t offset) {
    asStep([&] { return QStringLiteral("Show page ") + dec_; },
           [&] {
               const QString dec = QString::fromStdString(DecimalText(offset));
               setFields(dec, hexMirror(dec));
               decodePage();
           });
}

void EditorDocument::stepPage(int direction) {
    asStep([&] { return QStringLiteral("Show page ") + dec_; },
           [&] {
               const double step = double(direction * kPageBytes);
               const double next = address_ + step;
               // A number so large that a page's step is lost in its rounding has no page anywhere
               // near it: its text is kept, however long, rather than rewritten as the digits of
               // the rounded double.
               if (!std::isfinite(next) || next - address_ != step) {
                   throw DocumentError(DocumentError::Kind::PageOutside);
               }
               const QString dec = QString::fromStdString(DecimalText(next));
               setFields(dec, hexMirror(dec));
               decodePage();
           });
}

EditorDocument::Pack EditorDocument::writePack(double address) {
    Pack pack{{}, {}, state()};
    const auto start = WholeNumber(address);
    if (start && image_.loaded()) {
        for (std::int64_t offset = *start; offset < std::int64_t(*start) + kPageBytes; ++offset) {
            if (offset >= 0 && offset < image_.length()) {
                pack.before.emplace_back(offset, image_.byteAt(offset));
            }
        }
    }
    EncodePage(image_, address, cells_);
    cellsChanged_ = false;
    shownPage_ = exactlyWhole(address);
    for (const auto& [offset, value] : pack.before) {
        pack.after.emplace_back(offset, image_.byteAt(offset));
    }
    return pack;
}

void EditorDocument::recordPack(Pack pack, const QString& step) {
    if (pack.after == pack.before) {
        // The same bytes: what changed, if anything, is that the cells now count as packed.
        record(step, pack.stateBefore);
        return;
    }
    const std::int64_t first = pack.after.front().first;
    const std::int64_t count = pack.after.back().first - first + 1;
    history_.push(new PackStep(*this, step, std::move(pack.before), std::move(pack.after),
                               std::move(pack.stateBefore), state()));
    emit bytesStored(first, count);
    emit workChanged();
}

void EditorDocument::takeBack(const Pack& pack) {
    for (const auto& [offset, value] : pack.before) {
        image_.storeByte(offset, value);
    }
    cellsChanged_ = pack.stateBefore.cellsChanged;
    shownPage_ = pack.stateBefore.shownPage;
    // Whatever read the image while the pack stood in it reads it again.
    if (pack.after != pack.before) {
        const std::int64_t first = pack.before.front().first;
        emit bytesStored(first, pack.before.back().first - first + 1);
    }
    emit workChanged();
}

void EditorDocument::packAt(double address, const QString& step) {
    endOpenChange();
    recordPack(writePack(address), step);
}

void EditorDocument::pack() {
    endOpenChange();
    // The decode rounds each byte's position and the pack only the start: at a fraction the
    // two disagree, and the pack would rewrite bytes that nobody edited.
    if (std::isfinite(address_) && !exactlyWhole(address_) && WholeNumber(address_)) {
        throw DocumentError(DocumentError::Kind::AddressNotWhole);
    }
    packAt(address_, QStringLiteral("Pack page at ") + dec_);
}

void EditorDocument::checkShownPagePackable() const {
    if (!cellsChanged_) {
        return;
    }
    if (!image_.loaded()) {
        throw DocumentError(DocumentError::Kind::NoFileOpen);
    }
    if (!shownPage_ || *shownPage_ < 0 || *shownPage_ + kPageBytes > image_.length()) {
        throw DocumentError(DocumentError::Kind::NoPageShown);
    }
}

void EditorDocument::packShownPage() {
    endOpenChange();
    if (!cellsChanged_) {
        return;
    }
    checkShownPagePackable();
    packAt(double(*shownPage_), QStringLiteral("Pack page at %1").arg(*shownPage_));
}

// --- Searches and pictures --------------------------------------------------------------

void EditorDocument::showPageOfAddressAt(std::int64_t offset) {
    const std::string address = AddressTextAt(image_, offset);
    setFields(QString::fromStdString(DecimalText(PageAddressOf(address))),
              QString::fromStdString(address));
    decodePage();
}

void EditorDocument::search() {
    endOpenChange();
    struct HistoryStartsHere {
        QUndoStack& history;
        ~HistoryStartsHere() { history.clear(); }
    } startHere{history_};
    const auto signature = FindSignature(image_.bytes());
    if (!signature) {
        throw DocumentError(DocumentError::Kind::SlideshowNotFound);
    }
    anchor_ = *signature + 1;
    try {
        showPageOfAddressAt(anchor_ - 1 - kAddressBeforeSignature);
    } catch (const Error&) {
        // The address would lie before the start of the image, or its page outside it.
        throw DocumentError(DocumentError::Kind::SlideshowUnreachable);
    }
}

void EditorDocument::alternateSearch() {
    endOpenChange();
    const DocumentState before = state();
    const auto step = [&] { return QStringLiteral("Show page ") + dec_; };
    anchor_ -= kAlternateStep;
    try {
        showPageOfAddressAt(anchor_ + 1);
    } catch (const std::exception&) {
        // The anchor stays lowered, so that the next press reads further back. A press that
        // could not read an address shows nothing new and is no step of its own; one whose
        // page could not be shown has written the fields and painted what it could.
        if (dec_ != before.dec || hex_ != before.hex || PackedCells(cells_) != before.cells) {
            record(step(), before);
        } else {
            emit workChanged();
        }
        throw DocumentError(DocumentError::Kind::SlideshowUnreachable);
    }
    record(step(), before);
}

void EditorDocument::loadBmp(const QImage& picture, QSize boxSize) {
    asStep([] { return QStringLiteral("Load BMP"); },
           [&] {
               // Only the top-left corner fits in the picture area, and only that is kept.
               picture_ = picture.copy(QRect(QPoint(0, 0), boxSize) & picture.rect());
               emit pictureChanged();
               ImportBitmap(cells_, QImagePicture(picture));
               emit cellsReplaced();
               markCellsChanged();
           });
}

}  // namespace kestrow
