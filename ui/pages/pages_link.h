#pragma once

class QPushButton;

namespace kestrow {

class EditorDocument;
class SlotGuard;

// Makes button open its window's Pages window, once a file is open: the Pages window follows
// the document's image and shown page, and a page chosen in it is shown as Dec and "go" would
// show it. Failures go through guard.
void LinkPagesWindow(EditorDocument& document, QPushButton& button, const SlotGuard& guard);

}  // namespace kestrow
