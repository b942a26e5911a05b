#include "main/app.hpp"

int main() { lumva::run_app(); }
