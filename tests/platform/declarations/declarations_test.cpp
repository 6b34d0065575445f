// Our native declarations must carry the values the SDK gives the same names:
// the list in declarations.def must name every identifier and code that
// platform/linux declares, and the windows program that prints the list
// with the SDK's declarations must print what the native build has.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/platform/declarations/declarations.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(DeclarationList, NamesEveryIdentifierAndCodeOfTheNativeHeaders) {
  std::set<std::string> listed;
  for (const Declaration& declaration : AllDeclarations()) listed.insert(declaration.name);

  // What counts as a declaration to check: GUIDs, HRESULT codes, Win32 codes,
  // wave format tags and Layer-3 record values.
  const std::regex patterns[] = {
      std::regex(R"(extern\s+(?:"C"\s+)?const\s+(?:GUID|IID|CLSID)\s+(\w+)\s*;)"),
      std::regex(R"(#define\s+(\w+)\s+\(\(HRESULT\))"),
      std::regex(R"(#define\s+(ERROR_\w+)\s)"),
      std::regex(R"(#define\s+((?:WAVE_FORMAT|MPEGLAYER3)_\w+)\s)"),
  };
  const std::filesystem::path headers = std::filesystem::path(ZARVENT_SOURCE_DIR) / "platform/linux";
  size_t found = 0;
  for (const auto& entry : std::filesystem::directory_iterator(headers)) {
    if (entry.path().extension() != ".h") continue;
    const std::string text = ReadFile(entry.path());
    for (const std::regex& pattern : patterns) {
      for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end; ++match) {
        ++found;
        const std::string name = (*match)[1];
        EXPECT_TRUE(listed.count(name) == 1)
            << name << " (" << entry.path().filename().string()
            << ") is not in tests/platform/declarations/declarations.def";
      }
    }
  }
  // Guards the patterns themselves: the headers do declare these.
  EXPECT_EQ(1u, listed.count("IID_IUnknown"));
  EXPECT_GT(found, listed.size() / 2) << "the patterns no longer find the native declarations";
}

// Runs the command in ZARVENT_WINDOWS_DECLARATIONS (the windows build of
// print_declarations under Wine) and reads its NAME=value lines.
TEST(NativeDeclarations, MatchTheSdk) {
  const char* command = std::getenv("ZARVENT_WINDOWS_DECLARATIONS");
  ASSERT_NE(nullptr, command) << "set ZARVENT_WINDOWS_DECLARATIONS to the windows printer's command";
  FILE* pipe = popen(command, "r");
  ASSERT_NE(nullptr, pipe);
  std::map<std::string, std::string> sdk;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t equals = text.find('=');
    if (equals != std::string::npos) sdk[text.substr(0, equals)] = text.substr(equals + 1);
  }
  ASSERT_EQ(0, pclose(pipe)) << command;

  for (const Declaration& native : AllDeclarations()) {
    const auto it = sdk.find(native.name);
    if (it == sdk.end()) {
      ADD_FAILURE() << native.name << ": not printed by the windows program";
      continue;
    }
    EXPECT_EQ(it->second, native.value) << native.name << ": SDK (left) vs native (right)";
  }
}

}  // namespace
