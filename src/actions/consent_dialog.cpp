#include "actions/consent_dialog.hpp"

namespace lumva {

// Stand-in until the GTK dialog exists: every question is answered as closed,
// so every action that needs consent is declined and nothing runs unasked.
bool post_consent_dialog(ConsentRequest request) {
  request.sender.send(ConsentAnswer::closed());
  return true;
}

}  // namespace lumva
