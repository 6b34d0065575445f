// Prints every declaration of declarations.def as NAME=value, one a line.
#include "tests/platform/declarations/declarations.h"

int main() {
  for (const Declaration& declaration : AllDeclarations())
    std::printf("%s=%s\n", declaration.name.c_str(), declaration.value.c_str());
  return 0;
}
