#pragma once

#include <QUndoCommand>

#include <cstdint>

#include "document_state.h"

namespace kestrow {

class EditorDocument;

// A step of the document's history. Each has a serial number of its own, so that the history
// list can tell a new step from an old one that happened to be freed at the same address.
// A step has already happened when it is pushed, so its first redo does nothing.
class DocumentStep : public QUndoCommand {
  public:
    DocumentStep(EditorDocument& document, const QString& name, DocumentState before,
                 DocumentState after);

    std::uint64_t serial() const { return serial_; }

    void undo() override;
    void redo() override;

  protected:
    EditorDocument& document_;
    DocumentState before_;
    DocumentState after_;
    bool done_ = true;

  private:
    std::uint64_t serial_;
};

// Update Graphics: besides the state, the image bytes that it overwrote and the ones it
// wrote, by offset.
class PackStep : public DocumentStep {
  public:
    PackStep(EditorDocument& document, const QString& name, ByteValues bytesBefore,
             ByteValues bytesAfter, DocumentState before, DocumentState after);

    void undo() override;
    void redo() override;

  private:
    ByteValues bytesBefore_;
    ByteValues bytesAfter_;
};

}  // namespace kestrow
