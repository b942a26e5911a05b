#pragma once

#include <string>
#include <string_view>

namespace shell {

// `text` as a dialog may show it without hiding anything: NUL and the other control
// characters (C0 but line feed and tab, DEL, C1) and the bidirectional controls become
// marks such as "<U+0000>" and "<U+202E>", so a NUL cannot end the text early and a
// direction override cannot reorder what follows. Marks in plain ASCII show in any
// font, which the control pictures (U+2400 ...) do not. A byte that is not UTF-8
// becomes U+FFFD.
std::string visible_text(std::string_view text);

}  // namespace shell
