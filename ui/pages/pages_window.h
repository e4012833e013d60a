#pragma once

#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "background_scan.h"
#include "scan_update.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QProgressBar;
class QPushButton;

namespace kestrow {

class CandidateModel;
class PageWall;
class ScoreStrip;

// The whole image as pictures: the best candidates of a scan that runs on a thread of its
// own, and a wall of every page from an offset that the user moves by a column, a band or a
// page. A tool window beside the main window, closed with it. It knows only the image's
// bytes and the page the editor shows, and tells which page the user chose.
class PagesWindow : public QWidget {
    Q_OBJECT

  public:
    // How many candidates the list holds.
    static constexpr std::size_t kCandidates = 20;
    // How many a scan keeps: more than the list shows, so that when a change takes some away,
    // the next best are at hand.
    static constexpr std::size_t kKept = 2 * kCandidates;
    // How many buckets of scores the strip keeps at most, whatever the image's size.
    static constexpr std::int64_t kStripBuckets = 4096;
    // The size the window would have, where the screen has room.
    static constexpr QSize kWanted{1120, 680};

    explicit PagesWindow(QWidget* mainWindow);
    ~PagesWindow() override;

    // The widths at which the main window shows its content at ease and its designed
    // controls. The Pages window opens beside the main window where the screen has room; else
    // the main window makes room for it, keeping the first of these widths that leaves the
    // Pages window its least, and has back its place when the Pages window closes.
    void setMainWidths(std::function<std::pair<int, int>()> widths);
    // The least size of the window: the candidates above the pages.
    QSize leastSize() const { return least_; }

    // The image in memory, after an Open; it must outlive the window or be replaced first.
    // Read on this window's thread only: the scan reads a copy, taken a piece at a time, so
    // every later write to these bytes is to be told through imageBytesChanged.
    void setImage(std::span<const std::uint8_t> bytes);
    // Bytes of the image changed, by a pack or its undo: their pictures are drawn again and
    // the pages around them scored again, at once or, during a scan, as soon as it has found
    // what it finds.
    void imageBytesChanged(std::int64_t offset, std::int64_t count);
    // The page that the editor shows, when it shows a whole page of the image.
    void setShownPage(std::optional<std::int64_t> offset);

    bool scanning() const { return scan_.running(); }
    // The bytes held for the scan's copy of the image: none once it has ended.
    std::size_t scanCopyBytes() const { return scan_.copySize(); }

    PageWall& wall() { return *wall_; }
    CandidateModel& candidateModel() { return *candidates_; }

  signals:
    // The user chose a page, with a double-click or Enter on a candidate or a tile.
    void pageChosen(std::int64_t offset);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildCandidates();
    QWidget* buildPages();
    // Works out the least sizes of both arrangements, the candidates beside the pages and
    // above them, and takes the one that the size holds.
    void settleLayout();
    void arrange(QSize size);
    void place();
    void startScan();
    void showResult(const std::vector<ScanCandidate>& candidates, std::vector<float> profile);
    void showProgress(std::int64_t done, std::int64_t total);
    // What the scan hands back, brought up to date with the changes since it began; a failure
    // to do that is shown as the scan's.
    void candidatesFound(const std::vector<ScanCandidate>& candidates) noexcept;
    void applyChangesInScan();
    void scanFinished(const BackgroundScan::Result& result) noexcept;
    void resultLost(const std::exception& e) noexcept;
    void scanStopped(const QString& status);
    void offsetEdited(const QString& text);
    void showBase(std::int64_t base);
    void moveBase(std::int64_t bytes);
    void showWallInStrip();
    void candidateChosen(const QModelIndex& index);
    void candidateSelected(const QModelIndex& index);
    std::int64_t stripBucket() const;
    // The bucket that a change updates the strip's scores in: none while there are none.
    std::int64_t updatedBucket() const;

    QWidget* mainWindow_;
    std::span<const std::uint8_t> image_;
    BackgroundScan scan_;
    // The image changed since the last scan began, while the window was hidden.
    bool scanStale_ = true;
    // What the last whole scan found, kept up to date with every change since: its candidates
    // as soon as they are found, its strip when the scan ends. None before, or after a scan
    // was cancelled before it found the candidates.
    std::optional<ScanResult> scanned_;
    // The bytes that changed since the scan under way began: what it found is brought up to
    // date with them.
    struct Change {
        std::int64_t offset;
        std::int64_t count;
        friend bool operator==(const Change&, const Change&) = default;
    };
    std::vector<Change> changedInScan_;
    bool placed_ = false;
    std::function<std::pair<int, int>()> mainWidths_;
    // The main window as it was before it made room for this one.
    struct MainBefore {
        bool maximized;
        QPoint framePlace;
        QSize size;
    };
    std::optional<MainBefore> mainGaveWay_;
    QBoxLayout* layout_ = nullptr;
    QBoxLayout* offsetBar_ = nullptr;
    QSize least_;
    QSize leastBeside_;
    // The page that the editor shows, when it lies inside the image.
    std::optional<std::int64_t> shownPage_;

    CandidateModel* candidates_ = nullptr;
    QListView* candidateList_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* rescan_ = nullptr;
    QLineEdit* offset_ = nullptr;
    ScoreStrip* strip_ = nullptr;
    PageWall* wall_ = nullptr;
};

}  // namespace kestrow
