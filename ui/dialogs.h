#pragma once

#include <QString>

namespace kestrow {

// The modal boxes and file dialogs that the window's commands show. Commands talk only to this
// interface, so that tests can script the answers instead of blocking on a real dialog.
class Dialogs {
  public:
    // Message box styles: the information icon with an OK button; an OK button alone.
    static constexpr int kInformation = 64;
    static constexpr int kOkOnly = 0;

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
};

}  // namespace kestrow
