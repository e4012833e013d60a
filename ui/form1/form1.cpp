#include "form1.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPushButton>
#include <QRadioButton>

#include "caption_button.h"
#include "cell_grid_view.h"
#include "design_font.h"
#include "dialogs/dialogs.h"
#include "document_error.h"
#include "errors.h"
#include "focus_chain.h"
#include "info_texts.h"
#include "panel/drawing_tools.h"
#include "panel/editor_panel.h"
#include "panel/panel_keys.h"
#include "panel/panel_scroll.h"
#include "twips.h"
#include "window_scroll.h"

namespace kestrow {

namespace {

#include "resources/icon16.xpm"
#include "resources/icon32.xpm"
#include "resources/image1.xpm"
#include "resources/image3.xpm"

// The window's pictures are compiled in, as XPM, which Qt reads without looking through its
// image-format plugins: at start-up that look costs more than building the window's
// controls. Each is decoded once a run and then shared.
QPixmap designPicture(const char* const* xpm) {
    const QString key = QStringLiteral("kestrow-design-") + QString::number(quintptr(xpm));
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap::fromImage(QImage(xpm));
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

template <typename Widget>
Widget* place(Widget* widget, const char* name, QRect twips) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(twips);
    return widget;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect twips) {
    return place(new CaptionButton(caption, parent), name, twips);
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, QRect twips) {
    auto* l = place(new QLabel(caption, parent), name, twips);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLabel* picture(QWidget* parent, const char* name, const char* const* xpm, QRect twips) {
    auto* l = place(new QLabel(parent), name, twips);
    l->setPixmap(designPicture(xpm));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

void colour(QWidget* widget, QColor background, QColor text) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
    // Buttons of every kind paint their background in the button role; this one is a plain
    // coloured area.
    widget->setBackgroundRole(QPalette::Window);
    widget->setForegroundRole(QPalette::WindowText);
    widget->setAutoFillBackground(true);
}

// A plain QWidget window reaches screen readers as a filler; Form1 is the program's main window
// and is announced as a frame, named by its caption.
QAccessibleInterface* accessibleForm(const QString& className, QObject* object) {
    if (className == QLatin1String("kestrow::Form1") && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

Form1::Form1(Dialogs& dialogs, QWidget* parent, Panel panel)
    : QWidget(parent),
      dialogs_(dialogs),
      guard_([this](const std::exception& failure) { showFailure(failure); }),
      tools_(std::make_unique<ToolBox>(document_, dialogs)) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleForm);
        return true;
    }();
    (void)factoryInstalled;
    buildDesign();
    connectHandlers();
    connectDocument();
    Form1_Load();
    // Beside the designed area, in the grey that the maximised window leaves; Tab reaches it
    // after the designed controls. The window's restored size is worked out from the panel's,
    // so the panel is built before the window is first shown.
    PanelScroll* panelArea = nullptr;
    if (panel == Panel::With) {
        panel_ = new EditorPanel(document_, dialogs_, *tools_, *Label1, guard_, this);
        panelArea = new PanelScroll(panel_, this);
        setAcceptDrops(true);
    }
    connectMouse();
    content_ = qobject_cast<WindowContent*>(
        ScrollWindowContent(*this, panelArea, FromTwips(11900))->widget());
    if (panel_ != nullptr) {
        ChainPanelAfter(*Command11, *panel_);
        new PanelKeys(*this, *Label1, *panel_, [this] { return document_.changing(); });
    }
}

// The panel and the tools speak to the document: they go before it.
Form1::~Form1() {
    delete panel_;
    tools_.reset();
}

void Form1::buildDesign() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kestrow by Pemberlo"));
    QIcon icon;
    icon.addPixmap(designPicture(icon32_xpm));
    icon.addPixmap(designPicture(icon16_xpm));
    setWindowIcon(icon);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(grey);
    setAutoFillBackground(true);
    // The design's standard font; where it is missing, the platform picks its nearest sans serif.
    setFont(DesignFont(8));

    // Labels and pictures first: later siblings are drawn above earlier ones, and buttons,
    // fields, the frame and the picture area cover the labels that run under them.
    Image1 = picture(this, "Image1", image1_xpm, TwipsRect(120, 6600, 570, 480));
    Label6 = label(this, "Label6", QStringLiteral("v4ntrel patched is valid for automatic search"),
                   TwipsRect(720, 6600, 1935, 495));
    Label6->setWordWrap(true);
    colour(Label6, QColor(0x00, 0x00, 0xFF), QColor(0xFF, 0xFF, 0xFF));
    Label5 =
        label(this, "Label5", QStringLiteral("Select here first"), TwipsRect(840, 7080, 1215, 255));
    Image3 = picture(this, "Image3", image3_xpm, TwipsRect(4080, 6840, 840, 615));
    Image3->setScaledContents(true);
    const QFont bold = DesignFont(12, QFont::Bold);
    Label2 = label(this, "Label2", QStringLiteral("Hex "), TwipsRect(4920, 6840, 2655, 255));
    Label2->setFont(bold);
    Label3 = label(this, "Label3", QStringLiteral("Dec "), TwipsRect(4920, 7200, 2655, 255));
    Label3->setFont(bold);
    Label4 = label(this, "Label4", QStringLiteral("Pls. enter address here and"),
                   TwipsRect(5040, 7680, 3495, 255));
    // The labels' texts show whole in the part of each label that no control covers: Hex and Dec
    // left of their fields, Label4 left of the go button.
    FitText(Label2, TwipsRect(4920, 6840, 5520 - 4920, 255).size());
    FitText(Label3, TwipsRect(4920, 7200, 5520 - 4920, 255).size());
    FitText(Label4, TwipsRect(5040, 7680, 7080 - 5040, 255).size());
    FitText(Label5, Label5->size());
    FitText(Label6, Label6->size());
    Label1 = new CellGridView(document_.cells(), this);
    Label1->setObjectName(QStringLiteral("Label1"));

    Frame1 = place(new QFrame(this), "Frame1", TwipsRect(3000, 6600, 975, 615));
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Command8 = button(Frame1, "Command8", QStringLiteral("Save"), TwipsRect(120, 240, 735, 375));
    Command1 = button(this, "Command1", QStringLiteral("Open"), TwipsRect(3120, 6600, 735, 255));
    Command1->setEnabled(false);
    Option1[1] = place(new QRadioButton(QStringLiteral("Option1 - automatic"), this), "Option1(1)",
                       TwipsRect(240, 7320, 2535, 375));
    Option1[0] = place(new QRadioButton(QStringLiteral("Option2  - manual search"), this),
                       "Option1(0)", TwipsRect(240, 7680, 2535, 495));
    for (QRadioButton* option : Option1) {
        colour(option, QColor(0, 0, 0), QColor(0xFF, 0xFF, 0x00));
    }
    Command11 = button(this, "Command11", QStringLiteral("alternate search"),
                       TwipsRect(3000, 7320, 975, 615));
    Command11->setEnabled(false);
    Command10 = button(this, "Command10", QStringLiteral("How?"), TwipsRect(4080, 7560, 735, 255));
    Command9 = button(this, "Command9", QStringLiteral("About"), TwipsRect(4080, 7800, 735, 255));
    Text2 = place(new QLineEdit(this), "Text2", TwipsRect(5520, 6720, 2655, 375));
    Text2->setEnabled(false);
    Text2->setAccessibleName(QStringLiteral("Hex"));
    Text1 = place(new QLineEdit(this), "Text1", TwipsRect(5520, 7200, 2655, 375));
    Text1->setAccessibleName(QStringLiteral("Dec"));
    Text1->installEventFilter(this);
    Command2 = button(this, "Command2", QStringLiteral("go"), TwipsRect(7080, 7680, 975, 375));
    Command3 = button(this, "Command3", QStringLiteral("<<===="), TwipsRect(8280, 6720, 1455, 375));
    Command6 =
        button(this, "Command6", QStringLiteral("Load BMP"), TwipsRect(8280, 7200, 1455, 375));
    Command6->setToolTip(QStringLiteral("pls use 84X48 bitmap"));
    Command7 = button(this, "Command7", QStringLiteral("Update Graphics"),
                      TwipsRect(8280, 7680, 1455, 375));
    Command4 = button(this, "Command4", QStringLiteral("====>>"), TwipsRect(9960, 6720, 1335, 375));
    Picture1 = place(new QLabel(this), "Picture1", TwipsRect(9960, 7200, 1335, 855));
    Picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->setFocusPolicy(Qt::TabFocus);
    Command5 =
        button(this, "Command5", QStringLiteral("Command5"), TwipsRect(4320, 6360, 1095, 375));
    Command5->hide();

    QWidget* const tabOrder[] = {Command1,   Text1,      Command2,  Text2,    Command3, Command4,
                                 Option1[0], Option1[1], Command5,  Command6, Picture1, Command7,
                                 Command8,   Command9,   Command10, Command11};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    }
    Text1->setFocus();
}

void Form1::connectHandlers() {
    const std::pair<QPushButton*, void (Form1::*)()> clicks[] = {
        {Command1, &Form1::Command1_Click},   {Command2, &Form1::Command2_Click},
        {Command3, &Form1::Command3_Click},   {Command4, &Form1::Command4_Click},
        {Command5, &Form1::Command5_Click},   {Command6, &Form1::Command6_Click},
        {Command7, &Form1::Command7_Click},   {Command8, &Form1::Command8_Click},
        {Command9, &Form1::Command9_Click},   {Command10, &Form1::Command10_Click},
        {Command11, &Form1::Command11_Click},
    };
    for (const auto& [button, handler] : clicks) {
        connectGuarded(button, &QPushButton::clicked, this, guard_,
                       [this, handler = handler] { (this->*handler)(); });
    }
    for (int index = 0; index < 2; ++index) {
        connectGuarded(Option1[index], &QRadioButton::clicked, this, guard_,
                       [this, index] { Option1_Click(index); });
    }
    // Pasted text is the user's too: the document holds what Dec shows.
    connectGuarded(Text1, &QLineEdit::textChanged, this, guard_,
                   [this](const QString& text) { document_.setDecText(text); });
}

void Form1::connectDocument() {
    connect(&document_, &EditorDocument::cellChanged, Label1, &CellGridView::repaintCell);
    connect(&document_, &EditorDocument::cellsReplaced, Label1, &CellGridView::repaintAll);
    connect(&document_, &EditorDocument::fieldsChanged, this, &Form1::showFields);
    connect(&document_, &EditorDocument::pictureChanged, this, &Form1::showPicture);
    connect(&document_, &EditorDocument::fileChanged, this, &Form1::showFileCaption);
}

void Form1::showFields() {
    // Fields that keep their text are left alone, so that they need no repaint.
    if (Text1->text() != document_.decText()) {
        Text1->setText(document_.decText());
    }
    if (Text2->text() != document_.hexText()) {
        Text2->setText(document_.hexText());
    }
}

void Form1::showPicture() {
    if (document_.picture().isNull()) {
        Picture1->clear();
    } else {
        Picture1->setPixmap(QPixmap::fromImage(document_.picture()));
    }
}

void Form1::connectMouse() {
    connectGuarded(Label1, &CellGridView::mouseDown, this, guard_,
                   [this](int cell, int code) { Label1_MouseDown(cell, code); });
    connectGuarded(Label1, &CellGridView::dragOver, this, guard_,
                   [this](int cell) { Label1_DragOver(cell); });
    connectGuarded(Label1, &CellGridView::mouseMove, this, guard_,
                   [this](int cell) { Label1_MouseMove(cell); });
    connectGuarded(Label1, &CellGridView::mouseUp, this, guard_,
                   [this](int cell) { tools_->release(cell); });
}

void Form1::Form1_Load() {
    titlePrefix_ = QStringLiteral("Kestrow 1.02 by Pemberlo - ");
    setWindowTitle(QStringLiteral("Kestrow 1.02 by Pemberlo  "));

    // Each cell is a copy of the template placed on the lattice from the template's origin.
    // The step and the band height are fixed; only the origin follows the template.
    const int step = CellGridView::kCellTwips;
    std::vector<QPoint> places(kCellCount + 1);
    int n = 1;
    int bandTop = label1TemplateTwips_.y();
    for (int band = 0; band < kBands; ++band) {
        int x = label1TemplateTwips_.x();
        for (int column = 0; column < kColumns; ++column) {
            int y = bandTop;
            for (int row = 0; row < kRowsPerBand; ++row) {
                places[std::size_t(n)] = QPoint(FromTwips(x), FromTwips(y));
                y += step;
                ++n;
            }
            x += step;
        }
        bandTop += 8 * step;
    }
    Label1->setCellPlaces(places);
}

void Form1::OpenAtStartUp(const QString& file, SearchMode mode) {
    guard_.run([&] {
        // As a click on the option and a press of Open would: the option chosen, Open and the
        // alternate search enabled, then the file opened as if the dialog had returned it.
        Option1[int(mode)]->setChecked(true);
        Option1_Click(int(mode));
        if (file.isEmpty()) {
            return;
        }
        Command11->setEnabled(true);
        openFlashFile(file);
    });
}

void Form1::setPanelShown(bool shown) {
    content_->setPanelShown(shown);
}

void Form1::showFailure(const std::exception& failure) {
    if (dynamic_cast<const OutOfRangeError*>(&failure) != nullptr) {
        showPageFailure();
    } else {
        message(QString::fromLocal8Bit(failure.what()));
    }
}

void Form1::showPageFailure() {
    message(document_.isOpen() ? QStringLiteral("the page address is outside the flash file")
                               : QStringLiteral("no flash file is open"));
}

void Form1::message(const QString& text, const QString& title, int style) {
    dialogs_.messageBox(text, title, style);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Text1) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        // Only keys that produce a character are key presses of the field; arrows, Home,
        // modifiers and function keys pass untouched.
        QString key = static_cast<QKeyEvent*>(event)->text();
        if (key.isEmpty()) {
            return false;
        }
        guard_.run([&] { Text1_KeyPress(key); });
        return key.isEmpty();
    }
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        guard_.run([&] { Text1_KeyUp(); });
    }
    return false;
}

void Form1::closeEvent(QCloseEvent* event) {
    bool close = false;
    if (!document_.busy()) {
        guard_.run([&] { close = settleUnsavedWork(QStringLiteral("closing")); });
    }
    if (close) {
        event->accept();
    } else {
        event->ignore();
    }
}

void Form1::Label1_MouseDown(int index, int button) {
    tools_->press(index, button);
}

void Form1::Label1_DragOver(int index) {
    tools_->dragOver(index);
}

void Form1::Label1_MouseMove(int index) {
    tools_->move(index);
}

void Form1::Command9_Click() {
    message(AboutText(), QStringLiteral("Pinoy di ba?"), 64);
}

void Form1::Command10_Click() {
    message(HelpText(), QStringLiteral("Pinoy di ba?"), 64);
}

}  // namespace kestrow
