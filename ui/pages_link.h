#pragma once

class QPushButton;

namespace kestrow {

class Form1;

// Makes button open the form's Pages window, once a file is open: the window follows the
// form's image and shown page, and a page chosen in it is shown as Dec and "go" would.
void LinkPagesWindow(Form1& form, QPushButton& button);

}  // namespace kestrow
