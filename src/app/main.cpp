#include <cstdio>

#include "app/app.hpp"
#include "core/service_url.hpp"

int main() {
  if (auto problem = lumva::configuration_problem()) {
    std::fprintf(stderr, "lumva: %s\n", problem->c_str());
    return 2;
  }
  lumva::run_app();
}
