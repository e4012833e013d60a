#include "pages_window.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <exception>

#include "candidate_model.h"
#include "cell_grid.h"
#include "left_to_right.h"
#include "named_widget.h"
#include "page_wall.h"
#include "pages_placement.h"
#include "score_strip.h"

namespace kestrow {

namespace {

// An offset typed as decimal digits, or as hexadecimal digits after 0x.
std::optional<std::int64_t> parseOffset(const QString& text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qlonglong value = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                ? trimmed.mid(2).toLongLong(&ok, 16)
                                : trimmed.toLongLong(&ok, 10);
    return ok && value >= 0 ? std::optional<std::int64_t>(value) : std::nullopt;
}

// The moves of the wall's first tile: a column, a band and a page, back and forth.
struct Move {
    const char* caption;
    const char* name;
    std::int64_t bytes;
    QKeyCombination keys;
};
const Move kMoves[] = {
    {"\u2212504", "Back one page (504 bytes)", -kPageBytes, Qt::CTRL | Qt::Key_PageUp},
    {"\u221284", "Back one band (84 bytes)", -kBytesPerBand, Qt::CTRL | Qt::Key_Up},
    {"\u22121", "Back one column (1 byte)", -1, Qt::CTRL | Qt::Key_Left},
    {"+1", "Forward one column (1 byte)", 1, Qt::CTRL | Qt::Key_Right},
    {"+84", "Forward one band (84 bytes)", kBytesPerBand, Qt::CTRL | Qt::Key_Down},
    {"+504", "Forward one page (504 bytes)", kPageBytes, Qt::CTRL | Qt::Key_PageDown},
};

}  // namespace

PagesWindow::PagesWindow(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("Pages"));
    setWindowTitle(QStringLiteral("Pages"));
    setAccessibleName(QStringLiteral("Pages"));
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->addWidget(buildCandidates());
    layout_->addWidget(buildPages(), 1);
    settleLayout();

    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    connect(&scan_, &BackgroundScan::progressed, this, &PagesWindow::showProgress);
    connect(&scan_, &BackgroundScan::candidatesFound, this, &PagesWindow::candidatesFound);
    connect(&scan_, &BackgroundScan::finished, this, &PagesWindow::scanFinished);
    connect(&scan_, &BackgroundScan::cancelled, this,
            [this] { scanStopped(QStringLiteral("Scan cancelled")); });
    connect(&scan_, &BackgroundScan::failed, this, [this](const QString& reason) {
        scanStopped(QStringLiteral("The scan failed: ") + reason);
    });
    if (mainWindow_ != nullptr) {
        mainWindow_->installEventFilter(this);
    }
    resize(kWanted.boundedTo(screen()->availableGeometry().size()));
}

void PagesWindow::settleLayout() {
    // The window takes the narrower arrangement's least size as its own, so that it can be
    // made that small, and the wider one wherever it has room for it.
    const auto leastOf = [this](QBoxLayout::Direction direction) {
        layout_->setDirection(direction);
        offsetBar_->setDirection(direction);
        return layout_->totalMinimumSize();
    };
    least_ = leastOf(QBoxLayout::TopToBottom);
    leastBeside_ = leastOf(QBoxLayout::LeftToRight);
    setMinimumSize(least_);
    arrange(size());
}

void PagesWindow::arrange(QSize size) {
    const bool beside =
        size.width() >= leastBeside_.width() && size.height() >= leastBeside_.height();
    const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (layout_->direction() != direction) {
        layout_->setDirection(direction);
        // Stacked, the list gives the wall the room; beside it, the list runs the height.
        layout_->setStretch(0, beside ? 0 : 1);
        layout_->setStretch(1, beside ? 1 : 2);
    }
    // The moves stand after the Offset field beside the list, under it when stacked.
    offsetBar_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void PagesWindow::resizeEvent(QResizeEvent* event) {
    arrange(size());
    QWidget::resizeEvent(event);
}

void PagesWindow::setMainWidths(std::function<std::pair<int, int>()> widths) {
    mainWidths_ = std::move(widths);
}

PagesWindow::~PagesWindow() {
    // QWidget's destructor hides the window, which moves the focus and so makes its controls
    // signal, when this window is no more than a QWidget: nothing may reach it then.
    for (QObject* child : findChildren<QObject*>()) {
        disconnect(child, nullptr, this, nullptr);
    }
    if (mainWindow_ != nullptr) {
        mainWindow_->removeEventFilter(this);
    }
}

QWidget* PagesWindow::buildCandidates() {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Best candidates"), box);
    layout->addWidget(title);
    candidates_ = new CandidateModel(this);
    candidateList_ = Named(new QListView(box), QStringLiteral("Best candidates"));
    title->setBuddy(candidateList_);
    candidateList_->setModel(candidates_);
    candidateList_->setIconSize(QSize(kColumns, kRows) * CandidateModel::kThumbnailScale);
    candidateList_->setUniformItemSizes(true);
    candidateList_->setSpacing(2);
    candidateList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    candidateList_->setMinimumWidth(
        kColumns * CandidateModel::kThumbnailScale +
        candidateList_->fontMetrics().horizontalAdvance(
            CandidateModel::TextOf(20, {2'000'000'000, 1.0}).section(u'\n', 1, 1)) +
        48);
    layout->addWidget(candidateList_, 1);
    connect(candidateList_, &QListView::activated, this, &PagesWindow::candidateChosen);
    connect(candidateList_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &PagesWindow::candidateSelected);

    progress_ = Named(new QProgressBar(box), QStringLiteral("Scan progress"));
    progress_->setRange(0, 1000);
    layout->addWidget(progress_);
    auto* row = new QHBoxLayout;
    status_ = Named(new QLabel(box), QStringLiteral("Scan status"));
    status_->setTextFormat(Qt::PlainText);
    row->addWidget(status_, 1);
    cancel_ = Named(new QPushButton(QStringLiteral("Cancel"), box), QStringLiteral("Cancel"));
    cancel_->setAutoDefault(false);
    cancel_->setEnabled(false);
    connect(cancel_, &QPushButton::clicked, &scan_, &BackgroundScan::cancel);
    row->addWidget(cancel_);
    rescan_ =
        Named(new QPushButton(QStringLiteral("Scan again"), box), QStringLiteral("Scan again"));
    rescan_->setAutoDefault(false);
    rescan_->setEnabled(false);
    connect(rescan_, &QPushButton::clicked, this, &PagesWindow::startScan);
    row->addWidget(rescan_);
    layout->addLayout(row);
    return box;
}

QWidget* PagesWindow::buildPages() {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    offsetBar_ = new QBoxLayout(QBoxLayout::LeftToRight);
    auto* row = new QHBoxLayout;
    auto* moves = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Offset"), box);
    row->addWidget(label);
    offset_ = Named(new QLineEdit(QStringLiteral("0"), box), QStringLiteral("Offset"));
    offset_->setToolTip(QStringLiteral("The offset of the first page, in decimal or as 0x hex"));
    offset_->setMaximumWidth(140);
    label->setBuddy(offset_);
    row->addWidget(offset_);
    for (const Move& m : kMoves) {
        const QString name = QString::fromUtf8(m.name);
        // A sign and digits read as they stand in a right-to-left layout too.
        auto* button = Named(new QPushButton(LeftToRight(QString::fromUtf8(m.caption)), box), name);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        // As narrow as the caption, so that the six fit a narrow window.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) +
                                button->fontMetrics().averageCharWidth() * 2);
        button->setToolTip(LeftToRight(name + QStringLiteral(" (") +
                                       QKeySequence(m.keys).toString(QKeySequence::NativeText) +
                                       u')'));
        const std::int64_t bytes = m.bytes;
        connect(button, &QPushButton::clicked, this, [this, bytes] { moveBase(bytes); });
        auto* shortcut = new QShortcut(QKeySequence(m.keys), this);
        connect(shortcut, &QShortcut::activated, this, [this, bytes] { moveBase(bytes); });
        moves->addWidget(button);
    }
    row->addStretch();
    moves->addStretch();
    // Side by side, the moves follow the field and the rest of the row is left empty.
    offsetBar_->addLayout(row, 0);
    offsetBar_->addLayout(moves, 1);
    layout->addLayout(offsetBar_);

    strip_ = new ScoreStrip(box);
    layout->addWidget(strip_);
    wall_ = new PageWall(box);
    layout->addWidget(wall_, 1);

    connect(offset_, &QLineEdit::textEdited, this, &PagesWindow::offsetEdited);
    // Leaving the field writes the wall's offset in its plain form: "  12  " as "12", "-0"
    // as "0".
    connect(offset_, &QLineEdit::editingFinished, this,
            [this] { offset_->setText(QString::number(wall_->base())); });
    connect(wall_, &PageWall::baseChanged, this, &PagesWindow::showBase);
    connect(wall_, &PageWall::tileChosen, this, &PagesWindow::pageChosen);
    connect(wall_, &PageWall::viewChanged, this, &PagesWindow::showWallInStrip);
    connect(strip_, &ScoreStrip::offsetClicked, wall_, &PageWall::goToOffset);
    return box;
}

void PagesWindow::setImage(std::span<const std::uint8_t> bytes) {
    scan_.cancel();
    image_ = bytes;
    candidates_->setImage(bytes);
    wall_->setImage(bytes);
    strip_->setProfile({}, stripBucket(), std::int64_t(bytes.size()));
    progress_->setValue(0);
    status_->clear();
    scanStale_ = true;
    scanned_.reset();
    changedInScan_.clear();
    if (isVisible()) {
        startScan();
    }
}

void PagesWindow::imageBytesChanged(std::int64_t offset, std::int64_t count) {
    candidates_->bytesChanged(offset, count);
    wall_->bytesChanged(offset, count);
    // A scan under way may have copied the bytes before the change: what it finds is brought
    // up to date when it arrives. A pack repeated at one place is one change.
    if (scan_.running()) {
        const Change change{offset, count};
        if (changedInScan_.empty() || changedInScan_.back() != change) {
            changedInScan_.push_back(change);
        }
    }
    // Only the pages around the change are scored again, at once: a few pages, where the
    // whole image would take a while. A scan that was cancelled stays cancelled, and one not
    // begun will read the bytes as they are.
    if (scanned_) {
        UpdateScan(image_, offset, count, kKept, updatedBucket(), *scanned_);
        showResult(scanned_->candidates, scanned_->profile);
    }
}

void PagesWindow::applyChangesInScan() {
    for (const Change& change : changedInScan_) {
        UpdateScan(image_, change.offset, change.count, kKept, updatedBucket(), *scanned_);
    }
}

std::int64_t PagesWindow::updatedBucket() const {
    // Before the strip's scores arrive, or where a cancel kept them from arriving, the strip
    // stays unscored: scores around a change alone would show zero everywhere else.
    return scanned_->profile.empty() ? 0 : stripBucket();
}

void PagesWindow::showResult(const std::vector<ScanCandidate>& candidates,
                             std::vector<float> profile) {
    candidates_->setCandidates(
        {candidates.begin(),
         candidates.begin() + std::ptrdiff_t(std::min(candidates.size(), kCandidates))});
    strip_->setProfile(std::move(profile), stripBucket(), std::int64_t(image_.size()));
}

void PagesWindow::setShownPage(std::optional<std::int64_t> offset) {
    shownPage_ = offset;
    wall_->setMarked(offset);
}

std::int64_t PagesWindow::stripBucket() const {
    return std::max<std::int64_t>(
        1, (std::int64_t(image_.size()) + kStripBuckets - 1) / kStripBuckets);
}

void PagesWindow::startScan() {
    scanStale_ = false;
    scanned_.reset();
    changedInScan_.clear();
    status_->setText(QStringLiteral("Scanning\u2026"));
    progress_->setValue(0);
    cancel_->setEnabled(true);
    rescan_->setEnabled(false);
    try {
        scan_.start(image_, kKept, stripBucket());
    } catch (const std::exception& e) {
        // No room for the copy that the scan reads, or no thread to scan it on.
        scanStopped(QStringLiteral("The scan failed: ") + QString::fromLocal8Bit(e.what()));
    }
}

void PagesWindow::showProgress(std::int64_t done, std::int64_t total) {
    progress_->setValue(total > 0 ? int(done * 1000 / total) : 1000);
}

void PagesWindow::candidatesFound(const std::vector<ScanCandidate>& candidates) noexcept {
    // From here on every change updates the candidates at once; the strip's scores follow
    // with the end of the scan.
    try {
        scanned_ = ScanResult{candidates, {}};
        applyChangesInScan();
        showResult(scanned_->candidates, scanned_->profile);
    } catch (const std::exception& e) {
        resultLost(e);
    }
}

void PagesWindow::scanFinished(const BackgroundScan::Result& result) noexcept {
    // The candidates are those found, as every change since has updated them; the scores
    // along the image were read from the copy, and the changes are brought into them too.
    try {
        if (!scanned_) {
            scanned_ = ScanResult{result.candidates, {}};
        }
        scanned_->profile = result.profile;
        applyChangesInScan();
        changedInScan_.clear();
        showResult(scanned_->candidates, scanned_->profile);
        const std::vector<ScanCandidate>& found = scanned_->candidates;
        progress_->setValue(1000);
        cancel_->setEnabled(false);
        rescan_->setEnabled(true);
        status_->setText(found.empty() ? QStringLiteral("No page looks like a picture")
                                       : QStringLiteral("Scan done"));
    } catch (const std::exception& e) {
        resultLost(e);
    }
}

void PagesWindow::resultLost(const std::exception& e) noexcept {
    // What the scan found could not be brought up to date with the changes since: it is
    // dropped rather than shown as if it were, and the scan may be run again.
    try {
        scan_.cancel();
        scanned_.reset();
        scanStopped(QStringLiteral("The scan failed: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // Telling it took memory that there is not; the scan has stopped all the same.
    }
}

void PagesWindow::scanStopped(const QString& status) {
    // Changes since the scan began are in the candidates where it found them; there is no
    // other result to bring them into.
    changedInScan_.clear();
    cancel_->setEnabled(false);
    rescan_->setEnabled(true);
    status_->setText(status);
}

void PagesWindow::offsetEdited(const QString& text) {
    // Redrawn at every key; a text that is no offset yet waits for more keys, and the field
    // shows the wall's offset again when the user leaves it.
    if (const auto offset = parseOffset(text)) {
        const QSignalBlocker quiet(wall_);
        wall_->setBase(*offset);
        showWallInStrip();
    }
}

void PagesWindow::showWallInStrip() {
    const auto [first, last] = wall_->visibleTiles();
    strip_->setShown(wall_->offsetOfTile(first), wall_->offsetOfTile(last) + kPageBytes - 1);
}

void PagesWindow::showBase(std::int64_t base) {
    if (parseOffset(offset_->text()) != base) {
        offset_->setText(QString::number(base));
    }
}

void PagesWindow::moveBase(std::int64_t bytes) {
    wall_->setBase(wall_->base() + bytes);
}

void PagesWindow::candidateChosen(const QModelIndex& index) {
    if (index.isValid()) {
        emit pageChosen(index.data(CandidateModel::kOffsetRole).toLongLong());
    }
}

void PagesWindow::candidateSelected(const QModelIndex& index) {
    // The wall takes the candidate's phase, so that its page is a tile and the moves start
    // from it.
    if (index.isValid()) {
        const std::int64_t offset = index.data(CandidateModel::kOffsetRole).toLongLong();
        wall_->setBase(offset % kPageBytes);
        wall_->goToOffset(offset);
    }
}

void PagesWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!placed_ && mainWindow_ != nullptr) {
        placed_ = true;
        place();
        // The wall opens on the page that the editor shows, in its phase, so that its tile is
        // there to see and the moves start from it.
        if (shownPage_) {
            wall_->setBase(*shownPage_ % kPageBytes);
            wall_->goToOffset(*shownPage_);
        }
    }
    if (scanStale_) {
        startScan();
    }
}

void PagesWindow::place() {
    const QScreen* screen = mainWindow_->screen();
    if (screen == nullptr) {
        return;
    }
    // Window frames as the main window's: the Pages window is placed by its frame.
    const QRect mainFrame = mainWindow_->frameGeometry();
    const QRect mainInside = mainWindow_->geometry();
    const QMargins frame(mainInside.left() - mainFrame.left(), mainInside.top() - mainFrame.top(),
                         mainFrame.right() - mainInside.right(),
                         mainFrame.bottom() - mainInside.bottom());
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    PagesRoom room{screen->availableGeometry(), mainFrame,        0, 0, least_ + frameSize,
                   kWanted + frameSize,         layoutDirection()};
    if (mainWidths_) {
        const auto [atEase, designed] = mainWidths_();
        room.mainAtEase = atEase + frameSize.width();
        room.mainDesigned = designed + frameSize.width();
    }
    const PagesPlace place = PlacePages(room);
    if (place.main) {
        // The main window gives up a strip of the screen while this window is open.
        if (!mainGaveWay_) {
            mainGaveWay_ =
                MainBefore{mainWindow_->isMaximized(), mainWindow_->pos(), mainWindow_->size()};
        }
        mainWindow_->showNormal();
        mainWindow_->setGeometry(place.main->marginsRemoved(frame));
    }
    setGeometry(place.pages.marginsRemoved(frame));
}

void PagesWindow::hideEvent(QHideEvent* event) {
    // Nobody sees the scan while the window is closed: it runs again when the window opens. A
    // hide by the window system, as when the main window is minimised, lets it run on.
    if (!event->spontaneous()) {
        if (scan_.running()) {
            scan_.cancel();
            scanStale_ = true;
        }
        // Opened again, it takes its place again from the screen as it then is, and the main
        // window has back the room that it gave.
        placed_ = false;
        if (mainGaveWay_ && mainWindow_ != nullptr && mainWindow_->isVisible()) {
            if (mainGaveWay_->maximized) {
                mainWindow_->showMaximized();
            } else {
                mainWindow_->resize(mainGaveWay_->size);
                mainWindow_->move(mainGaveWay_->framePlace);
            }
        }
        mainGaveWay_.reset();
    }
    QWidget::hideEvent(event);
}

bool PagesWindow::eventFilter(QObject* watched, QEvent* event) {
    // The main window closing takes this one with it; a hide of its own, such as when it is
    // minimised, leaves the window manager to hide this one.
    if (watched == mainWindow_ && event->type() == QEvent::Hide && !event->spontaneous()) {
        close();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestrow
