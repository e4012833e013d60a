#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "cell_grid.h"
#include "picture_placement.h"

namespace kestrow {

// Shows how far a long load or save has come, and lets the user cancel it.
class ProgressIndicator {
  public:
    virtual ~ProgressIndicator() = default;
    // done of total bytes; false once the user has cancelled. Lets the window repaint meanwhile
    // without handing it the user's input, so no other command can start in the middle.
    virtual bool report(std::int64_t done, std::int64_t total) = 0;
};

// A text to draw on the cells, in a font family at a size in pixels.
struct TextRequest {
    QString text;
    QString family;
    int pixelSize = 8;
};

// The modal boxes and file dialogs that the window's commands show. Commands talk only to this
// interface, so that tests can script the answers instead of blocking on a real dialog.
class Dialogs {
  public:
    // Message box styles: the information icon with an OK button; an OK button alone.
    static constexpr int kInformation = 64;
    static constexpr int kOkOnly = 0;

    enum class SaveChoice { Save, Discard, Cancel };

    virtual ~Dialogs() = default;

    // Shows text under title and waits until the user closes the box. style is kInformation or
    // any other value for a plain box with an OK button alone.
    virtual void messageBox(const QString& text, const QString& title, int style) = 0;

    // filter has the form "description|pattern[|description|pattern...]". An empty result
    // means that the user cancelled.
    virtual QString openFileName(const QString& filter) = 0;

    // Asks for a file to write, proposing proposed, and asks before an existing file is
    // replaced. An empty result means that the user cancelled.
    virtual QString saveFileName(const QString& filter, const QString& proposed) = 0;

    // Asks what to do with work that would otherwise be lost: save it, drop it, or go back.
    virtual SaveChoice askToSave(const QString& question) = 0;

    // Asks whether to let go of work that cannot be saved, offering Discard and Cancel only:
    // true for Discard.
    virtual bool askToDiscard(const QString& question) = 0;

    // Asks a question that a yes answers; no, Esc or closing the box answer false.
    virtual bool confirm(const QString& question) = 0;

    // Starts showing the progress of a long operation, described by label; it ends when the
    // indicator is destroyed. Shown only if the operation takes long enough to need it.
    virtual std::unique_ptr<ProgressIndicator> progress(const QString& label) = 0;

    // Asks for a text to draw, its font family and its size; none when the user cancels.
    virtual std::optional<TextRequest> askText() = 0;

    // The import dialog on a picture: the cells that the user chose, or none for Cancel.
    virtual std::optional<CellGrid> importPicture(const ImportSource& source) = 0;
};

}  // namespace kestrow
