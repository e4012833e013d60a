/*
 * Each step keeps the whole state from before and after, and passes restoreState the one to put
 * back and the one being left. QUndoStack::push calls redo at once, which done_, true from the
 * start, turns into nothing until an undo clears it.
 */
#include "document_step.h"

#include "editor_document.h"

namespace kestrow {

namespace {

std::uint64_t nextSerial() {
    static std::uint64_t serial = 0;
    return ++serial;
}

}  // namespace

DocumentStep::DocumentStep(EditorDocument& document, const QString& name, DocumentState before,
                           DocumentState after)
    : QUndoCommand(name),
      document_(document),
      before_(std::move(before)),
      after_(std::move(after)),
      serial_(nextSerial()) {}

void DocumentStep::undo() {
    document_.restoreState(before_, after_);
    done_ = false;
}

void DocumentStep::redo() {
    if (done_) {
        return;
    }
    document_.restoreState(after_, before_);
    done_ = true;
}

PackStep::PackStep(EditorDocument& document, const QString& name, ByteValues bytesBefore,
                   ByteValues bytesAfter, DocumentState before, DocumentState after)
    : DocumentStep(document, name, std::move(before), std::move(after)),
      bytesBefore_(std::move(bytesBefore)),
      bytesAfter_(std::move(bytesAfter)) {}

void PackStep::undo() {
    // Bytes first, so the image is already back when the state's signals go out.
    document_.restoreBytes(bytesBefore_);
    DocumentStep::undo();
}

void PackStep::redo() {
    // The base's own check would come too late: push would already have stored the bytes again.
    if (done_) {
        return;
    }
    document_.restoreBytes(bytesAfter_);
    DocumentStep::redo();
}

}  // namespace kestrow
