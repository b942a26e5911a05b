#include "app/app.hpp"

int main() { lumva::run_app(); }
