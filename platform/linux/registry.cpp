// The registry of the native build: one in-memory tree under
// HKEY_CLASSES_ROOT behind one lock. Names compare case-insensitively, as on
// Windows. An HKEY is a heap object naming a key; a key deleted while a handle
// is open answers ERROR_KEY_DELETED through it.
#include "platform/linux/registry.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

// Keeps registry keys as a tree of shared nodes and serves the Win32-style calls from it. Calls
// that touch the tree or the handles hold the one mutex, split the path if there is one, and let
// Walk or Resolve turn the handle into a node before reading or changing it. Handles live in a set
// beside the tree, so an unknown or closed one is refused by lookup without being dereferenced.
// Deleting marks nodes as well as unlinking them, because an open handle shares ownership of its
// node and must be able to tell that the key is gone.
struct NoCaseLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      // Folding both sides makes "Clsid" and "CLSID" one map key; the spelling inserted first is
      // the one kept.
      const wint_t ca = std::towlower(a[i]), cb = std::towlower(b[i]);
      if (ca != cb) return ca < cb;
    }
    // After an equal common prefix the shorter name sorts first, so "ab" comes before "abc".
    return a.size() < b.size();
  }
};

struct Value {
  DWORD dwType;
  std::vector<BYTE> vData;
};

struct Node {
  bool bDeleted = false;
  std::map<std::wstring, std::shared_ptr<Node>, NoCaseLess> children;
  std::map<std::wstring, Value, NoCaseLess> values;  // "" is the default value
};

struct Registry {
  std::mutex mutex;
  std::shared_ptr<Node> root = std::make_shared<Node>();
  // Handles given out and not yet closed; membership is what makes an HKEY valid.
  // HKEY_CLASSES_ROOT is not in here.
  std::set<HKEY> handles;
};

Registry& Reg() {
  // Never freed, so a call from a static destructor at shutdown still finds a live mutex and tree.
  static Registry* registry = new Registry;
  return *registry;
}

// Marks the whole subtree before dropping its links: a handle open on a grandchild keeps that node
// alive and learns of the deletion only from its flag. Unlinking the node itself is left to the
// caller.
void MarkDeleted(Node& node) {
  node.bDeleted = true;
  for (auto& child : node.children) MarkDeleted(*child.second);
  node.children.clear();
  node.values.clear();
}

// Splits "a\b\c"; an empty part (leading, doubled or trailing backslash) is
// not a key name.
bool SplitPath(LPCWSTR lpSubKey, std::vector<std::wstring>* pParts) {
  if (!lpSubKey || !*lpSubKey) return true;
  std::wstring part;
  for (const WCHAR* p = lpSubKey;; ++p) {
    // The terminator ends a part just as a backslash does: "a\b" gives two parts, while "a\"
    // reaches the terminator with an empty part and fails.
    if (*p == L'\\' || *p == 0) {
      if (part.empty()) return false;
      pParts->push_back(part);
      part.clear();
      if (*p == 0) return true;
    } else {
      part += *p;
    }
  }
}

}  // namespace

// What an HKEY points to.
struct NativeRegistryKey {
  std::shared_ptr<Node> pNode;
};

namespace {

// The node behind a handle, or a Win32 error. Called with the lock held.
LONG Resolve(Registry& reg, HKEY hKey, std::shared_ptr<Node>* pNode) {
  // The root is a fixed number rather than an object, so it must be handled before hKey is
  // dereferenced.
  if (hKey == HKEY_CLASSES_ROOT) {
    *pNode = reg.root;
    return ERROR_SUCCESS;
  }
  if (!reg.handles.count(hKey)) return ERROR_INVALID_HANDLE;
  if (hKey->pNode->bDeleted) return ERROR_KEY_DELETED;
  *pNode = hKey->pNode;
  return ERROR_SUCCESS;
}

// Called with the lock held; *phkResult is written only on success.
LONG NewHandle(Registry& reg, const std::shared_ptr<Node>& pNode, HKEY* phkResult) {
  auto* pKey = new (std::nothrow) NativeRegistryKey{pNode};
  if (!pKey) return ERROR_OUTOFMEMORY;
  reg.handles.insert(pKey);
  *phkResult = pKey;
  return ERROR_SUCCESS;
}

// Walks from hKey along the parts; with bCreate, makes the missing keys.
LONG Walk(Registry& reg, HKEY hKey, const std::vector<std::wstring>& parts, bool bCreate,
          std::shared_ptr<Node>* pNode, bool* pbCreated) {
  std::shared_ptr<Node> pAt;
  LONG lr = Resolve(reg, hKey, &pAt);
  if (lr != ERROR_SUCCESS) return lr;
  for (const std::wstring& part : parts) {
    auto it = pAt->children.find(part);
    if (it == pAt->children.end()) {
      if (!bCreate) return ERROR_FILE_NOT_FOUND;
      // Creating "a\b\c" in an empty tree makes three nodes, one on each pass.
      it = pAt->children.emplace(part, std::make_shared<Node>()).first;
      if (pbCreated) *pbCreated = true;
    }
    pAt = it->second;
  }
  *pNode = pAt;
  return ERROR_SUCCESS;
}

std::wstring ValueName(LPCWSTR lpValueName) { return lpValueName ? lpValueName : L""; }

}  // namespace

extern "C" {

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, void*,
                     HKEY* phkResult, DWORD* lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  Registry& reg = Reg();
  std::lock_guard<std::mutex> lock(reg.mutex);
  std::vector<std::wstring> parts;
  if (!SplitPath(lpSubKey, &parts)) return ERROR_BAD_PATHNAME;
  std::shared_ptr<Node> pNode;
  bool bCreated = false;
  LONG lr = Walk(reg, hKey, parts, true, &pNode, &bCreated);
  if (lr == ERROR_SUCCESS) lr = NewHandle(reg, pNode, phkResult);
  // One newly made part is enough to report REG_CREATED_NEW_KEY; only a path that existed in full
  // counts as opened.
  if (lr == ERROR_SUCCESS && lpdwDisposition)
    *lpdwDisposition = bCreated ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return lr;
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, HKEY* phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  Registry& reg = Reg();
  std::lock_guard<std::mutex> lock(reg.mutex);
  std::vector<std::wstring> parts;
  if (!SplitPath(lpSubKey, &parts)) return ERROR_BAD_PATHNAME;
  std::shared_ptr<Node> pNode;
  LONG lr = Walk(reg, hKey, parts, false, &pNode, nullptr);
  return lr == ERROR_SUCCESS ? NewHandle(reg, pNode, phkResult) : lr;
}

// Stores the bytes as given: a REG_SZ keeps its terminator only if the
// caller counted it, as on Windows.
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  Registry& reg = Reg();
  std::lock_guard<std::mutex> lock(reg.mutex);
  std::shared_ptr<Node> pNode;
  LONG lr = Resolve(reg, hKey, &pNode);
  if (lr != ERROR_SUCCESS) return lr;
  pNode->values[ValueName(lpValueName)] = Value{dwType, std::vector<BYTE>(lpData, lpData + cbData)};
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD*, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  Registry& reg = Reg();
  std::lock_guard<std::mutex> lock(reg.mutex);
  std::shared_ptr<Node> pNode;
  LONG lr = Resolve(reg, hKey, &pNode);
  if (lr != ERROR_SUCCESS) return lr;
  auto it = pNode->values.find(ValueName(lpValueName));
  if (it == pNode->values.end()) return ERROR_FILE_NOT_FOUND;
  const Value& value = it->second;
  const DWORD cb = DWORD(value.vData.size());
  if (lpType) *lpType = value.dwType;
  if (!lpcbData) return ERROR_SUCCESS;
  // The room is read before the size overwrites it. For a 10-byte value and 4 bytes of room the
  // caller gets ERROR_MORE_DATA, 10 in *lpcbData and an untouched buffer.
  const DWORD cbRoom = *lpcbData;
  *lpcbData = cb;
  if (!lpData) return ERROR_SUCCESS;
  if (cbRoom < cb) return ERROR_MORE_DATA;
  if (cb) std::memcpy(lpData, value.vData.data(), cb);
  return ERROR_SUCCESS;
}

// With no subkey, empties the key itself but keeps it.
LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  Registry& reg = Reg();
  std::lock_guard<std::mutex> lock(reg.mutex);
  std::vector<std::wstring> parts;
  if (!SplitPath(lpSubKey, &parts)) return ERROR_BAD_PATHNAME;
  std::shared_ptr<Node> pNode;
  if (parts.empty()) {
    LONG lr = Resolve(reg, hKey, &pNode);
    if (lr != ERROR_SUCCESS) return lr;
    // The key itself is not marked, so handles on it keep working while those below it answer
    // ERROR_KEY_DELETED.
    for (auto& child : pNode->children) MarkDeleted(*child.second);
    pNode->children.clear();
    pNode->values.clear();
    return ERROR_SUCCESS;
  }
  const std::wstring leaf = parts.back();
  // The walk stops at the parent, because the leaf has to be erased from its parent's map.
  parts.pop_back();
  LONG lr = Walk(reg, hKey, parts, false, &pNode, nullptr);
  if (lr != ERROR_SUCCESS) return lr;
  auto it = pNode->children.find(leaf);
  if (it == pNode->children.end()) return ERROR_FILE_NOT_FOUND;
  MarkDeleted(*it->second);
  pNode->children.erase(it);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
  if (hKey == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
  Registry& reg = Reg();
  std::lock_guard<std::mutex> lock(reg.mutex);
  // Leaving the set first makes a second close answer ERROR_INVALID_HANDLE instead of deleting
  // twice.
  if (!reg.handles.erase(hKey)) return ERROR_INVALID_HANDLE;
  delete hKey;
  return ERROR_SUCCESS;
}

void NativeRegistryClear() {
  Registry& reg = Reg();
  std::lock_guard<std::mutex> lock(reg.mutex);
  // Even a handle opened on the root without a subkey now answers ERROR_KEY_DELETED. Handles stay
  // registered and still have to be closed.
  MarkDeleted(*reg.root);
  reg.root = std::make_shared<Node>();
}

}  // extern "C"
