// TerminalText: text from outside (a server's reply, a script, a file) made safe to print on a terminal.
//
// Kept as they are: line feed, tab, printable ASCII and every well-formed UTF-8 character from U+00A0 on.
// Replaced by one '?' each: the other C0 controls (carriage return, backspace, bell, ...), DEL, the C1
// controls U+0080..U+009F, every byte that is not part of well-formed UTF-8, and each escape sequence
// whole (ESC with its CSI parameters and final byte, or an OSC/DCS/APC/PM/SOS string up to its BEL or
// ST terminator, or a lone ESC), so that no text can move the cursor, retitle the window, clear the
// screen or hide what was printed before it. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace engine {

std::string TerminalText(std::string_view text);

}  // namespace engine
