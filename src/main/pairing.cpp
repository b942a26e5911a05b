#include "main/pairing.hpp"

namespace lumva {

// Pairing is not built yet.
void start_pairing(const AppHandle&, bool) {}

}  // namespace lumva
