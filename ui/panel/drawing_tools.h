#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

#include "cell_grid.h"
#include "cells_change.h"
#include "tool.h"

namespace kestrow {

class Dialogs;
class EditorDocument;

// The designed mouse behaviour: a press paints its cell black with the left button and white
// with the others, and each cell that the drag enters turns to the other of the two; a press
// with its drag is one step.
class PencilTool : public Tool {
  public:
    explicit PencilTool(EditorDocument& document) : document_(document) {}

    QString stepName() const override { return QStringLiteral("Paint"); }
    QString name() const override { return QStringLiteral("Pencil"); }
    void press(int cell, int button) override;
    void dragOver(int cell) override;
    void release(int cell) override;

  private:
    EditorDocument& document_;
    std::optional<CellsChange> stroke_;
};

// A shape between the press and the pointer: shown live while its end is dragged, one step
// when the button is released. The shapes differ only in the function that gives their pixels.
class ShapeTool : public Tool {
  public:
    using PixelsFunction = std::vector<Pixel> (*)(Pixel from, Pixel to);

    ShapeTool(EditorDocument& document, QString name, PixelsFunction pixels);

    QString stepName() const override { return name_; }
    void press(int cell, int button) override;
    void move(int cell) override;
    void release(int cell) override;
    void cancel() override;
    bool cancellable() const override { return change_ && change_->isOpen(); }

  private:
    void draw(Pixel end);

    EditorDocument& document_;
    QString name_;
    PixelsFunction pixels_;
    Pixel start_{0, 0};
    CellColor colour_ = CellColor::Black;
    CellGrid base_;
    std::optional<CellsChange> change_;
};

// Fills the area of the pressed cell's colour, on the press.
class FillTool : public Tool {
  public:
    explicit FillTool(EditorDocument& document) : document_(document) {}

    QString stepName() const override { return QStringLiteral("Fill"); }
    void press(int cell, int button) override;

  private:
    EditorDocument& document_;
};

// Asks for a text on the press and draws it with its top-left corner at the pressed cell.
class TextTool : public Tool {
  public:
    TextTool(EditorDocument& document, Dialogs& dialogs) : document_(document), dialogs_(dialogs) {}

    QString stepName() const override { return QStringLiteral("Text"); }
    void press(int cell, int button) override;

  private:
    EditorDocument& document_;
    Dialogs& dialogs_;
};

// Every tool, made from one table, and the one the user chose; it hands the grid's mouse to
// that tool and lets Esc cancel a drag under way.
class ToolBox : public QObject {
    Q_OBJECT

  public:
    ToolBox(EditorDocument& document, Dialogs& dialogs, QObject* parent = nullptr);
    ~ToolBox() override;

    // The tools' names in the table's order; the first is the Pencil.
    std::vector<QString> names() const;
    int current() const { return current_; }
    // Ends what the tool in use has under way, then changes tool.
    void choose(int index);
    Tool& tool() { return *tools_.at(std::size_t(current_)); }

    void press(int cell, int button);
    void dragOver(int cell) { tool().dragOver(cell); }
    void move(int cell) { tool().move(cell); }
    void release(int cell);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watchEsc(bool watch);

    std::vector<std::unique_ptr<Tool>> tools_;
    int current_ = 0;
    bool watchingEsc_ = false;
};

}  // namespace kestrow
