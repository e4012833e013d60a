#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUndoStack>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cell_grid.h"
#include "disk_stamp.h"
#include "document_state.h"
#include "flash_image.h"
#include "progress.h"

namespace kestrow {

enum class SearchMode { Manual = 0, Automatic = 1 };

// The editor's state and its verbs, without a widget: the flash image and the file it belongs
// to, the cells, the page address as the user typed it in Dec and the text of Hex, the search
// mode and the anchor of the alternate search, the picture that Load BMP shows, what is not
// yet saved, and the history of steps. Each verb either succeeds and signals what changed, or
// throws a typed failure (DocumentError, FileError, OutOfRangeError, CancelledError) and
// leaves the document as the failure found it; the window decides what the user sees.
//
// One change at a time: while a CellsChange is open, every verb first ends it as its own
// step, so that no step ever holds two changes.
class EditorDocument : public QObject {
    Q_OBJECT

  public:
    explicit EditorDocument(QObject* parent = nullptr);
    ~EditorDocument() override;

    const FlashImage& image() const { return image_; }
    bool isOpen() const { return image_.loaded(); }
    // The file that the image belongs to: the one opened, or the one last saved to.
    const QString& filePath() const { return filePath_; }
    const CellGrid& cells() const { return cells_; }
    const QString& decText() const { return dec_; }
    const QString& hexText() const { return hex_; }
    // The lenient parse of Dec.
    double pageAddress() const { return address_; }
    // The page address when it is a whole number whose page lies inside the image.
    std::optional<std::int64_t> pageInsideImage() const;
    // The page that the cells were last decoded from, while it lies inside the image; none
    // before a page was shown, or after the last showing failed.
    std::optional<std::int64_t> shownPageInsideImage() const;
    std::optional<SearchMode> searchMode() const { return searchMode_; }
    std::int64_t anchor() const { return anchor_; }
    // The top-left corner of the picture that Load BMP last loaded; null before.
    const QImage& picture() const { return picture_; }
    // Whether the cells changed since a page was last shown in them or they were last packed.
    bool cellsChanged() const { return cellsChanged_; }
    // Whether closing now would lose work: cells not packed, or packed bytes not saved.
    bool hasUnsavedWork() const { return cellsChanged_ || image_.hasUnsavedBytes(); }
    // A load or a save is under way.
    bool busy() const { return busy_; }
    // The steps, to show; only the document's verbs move through them or add to them.
    const QUndoStack& history() const { return history_; }

    // The fields as the user edits them; no step of the history. A change of Dec or Hex first
    // ends the open CellsChange, so that no step holds it and undoing a stroke keeps it.
    void setSearchMode(SearchMode mode);
    void setDecText(const QString& text);
    // Hex becomes the hexadecimal mirror of Dec's number, empty when it has none.
    void mirrorDec();

    // Reads the flash file named exactly so; the cells and the fields stay, the history starts
    // anew. The image stays as it was on failure.
    void open(const QString& path, const ProgressCallback& progress = {});
    // What Save takes along besides the image: nothing, or first the cells, packed into the
    // page that they were last shown from when they changed since.
    enum class CellsOnSave { Leave, PackShownPage };
    // Writes the image to target, which then is the document's file. A pack that the save takes
    // along becomes a step only once the file is written: a save that fails or is cancelled
    // leaves the image, the cells and the history as they were.
    void save(const QString& target, const ProgressCallback& progress = {},
              CellsOnSave cells = CellsOnSave::Leave);
    // Whether target is the document's file and another program has changed, replaced or
    // rewritten it since it was opened or saved. A file that has gone counts as unchanged.
    bool changedOnDisk(const QString& target) const;

    // go: the cells from the page at Dec's number, rounded byte by byte as the design does.
    void showPage();
    // What typing offset into Dec and pressing go does, as one step "Show page N".
    void showPageAt(std::int64_t offset);
    // The paging buttons: Dec moves by one page (direction -1 or 1), then go.
    void stepPage(int direction);
    // Update Graphics: the cells packed into the page at Dec's number.
    void pack();
    // The cells packed into the page that they were last shown from, when they changed since.
    void packShownPage();
    // Throws what packShownPage would refuse with, and changes nothing.
    void checkShownPagePackable() const;
    // The automatic search, run once a file is opened: the page that it shows is where the
    // history starts.
    void search();
    // The alternate search: steps the anchor back and shows the page of the address there.
    void alternateSearch();
    // Load BMP: picture fills the cells; its corner of boxSize is kept to show.
    void loadBmp(const QImage& picture, QSize boxSize);
    // A change of the cells made in one go, as one step.
    void apply(const QString& step, const std::function<void(CellGrid&)>& change);

    void undo();
    void redo();
    // Goes to the state after the first index steps.
    void goToStep(int index);

    // Ends the open CellsChange, if any, as its own step.
    void endOpenChange();
    bool changing() const { return change_.has_value(); }

  signals:
    // One cell changed during a stroke.
    void cellChanged(int cell);
    // Any number of cells changed.
    void cellsReplaced();
    // Dec or Hex changed.
    void fieldsChanged();
    void searchModeChanged();
    void pictureChanged();
    // Another file is the document's file, or the first one is opened.
    void fileChanged();
    // What is unsaved may have changed: cells, bytes, the file.
    void workChanged();
    // A file was opened: the image holds other bytes, perhaps at another place in memory.
    void imageReplaced();
    // count bytes of the image from offset were written, by a pack or by its undo or redo.
    void bytesStored(std::int64_t offset, std::int64_t count);
    void busyChanged(bool busy);

  private:
    friend class CellsChange;
    // The steps put back what they hold through restoreState and restoreBytes, which no view
    // reaches: a view that did would skip endOpenChange and leave a stroke half in a step.
    friend class DocumentStep;
    friend class PackStep;

    // A pack written into the image but not yet recorded: what it overwrote and wrote, and the
    // state before it.
    struct Pack {
        ByteValues before;
        ByteValues after;
        DocumentState stateBefore;
    };

    DocumentState state() const;
    // Goes from the state from to the state state. The fields are put back only where the two
    // differ in them: a step that never touched Dec leaves what the user has typed since.
    void restoreState(const DocumentState& state, const DocumentState& from);
    void restoreBytes(const ByteValues& bytes);
    std::uint64_t openChange(const QString& step);
    bool isOpenChange(std::uint64_t id) const { return change_ && change_->id == id; }
    void setCellInChange(int cell, CellColor color);
    void showCellsInChange(const CellGrid& cells);
    void endChange(std::uint64_t id);
    void cancelChange(std::uint64_t id);
    // Records what changed since before as one step named step, if anything did.
    void record(const QString& step, const DocumentState& before);
    // Runs a verb that changes the state as one step, also when it fails part way: the cells
    // painted before a failing byte are a change that the history can take back.
    template <typename Verb>
    void asStep(const std::function<QString()>& name, Verb&& verb);
    void setFields(const QString& dec, const QString& hex);
    void markCellsChanged();
    void decodePage();
    void showPageOfAddressAt(std::int64_t offset);
    void packAt(double address, const QString& step);
    Pack writePack(double address);
    // Records a written pack as its step, if it changed anything.
    void recordPack(Pack pack, const QString& step);
    // Puts back what a written pack changed, before it is recorded.
    void takeBack(const Pack& pack);
    template <typename Work>
    void whileBusy(Work&& work);
    void takeStamp(const QString& path);

    FlashImage image_;
    QString filePath_;
    std::string stampPath_;
    std::optional<DiskStamp> stamp_;
    CellGrid cells_;
    QString dec_;
    QString hex_;
    double address_ = 0;
    std::optional<SearchMode> searchMode_;
    // The 1-based position of the last signature found, lowered by each alternate search;
    // 0 until an automatic search finds one.
    std::int64_t anchor_ = 0;
    QImage picture_;
    std::optional<std::int64_t> shownPage_;
    bool cellsChanged_ = false;
    bool busy_ = false;
    QUndoStack history_;

    struct OpenChange {
        std::uint64_t id;
        QString step;
        DocumentState before;
    };
    std::optional<OpenChange> change_;
    std::uint64_t nextChangeId_ = 1;
};

}  // namespace kestrow
